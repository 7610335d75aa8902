/*
 * Turns the attribute texts of one USB entry into its instance ID. MakeUsbDeviceEntry parses the
 * hex fields first and marks the whole entry unreadable if a needed one fails, then joins prefix,
 * interface number, backslash and instance part. UsbHidInstancePart applies the same serial test,
 * so both kinds of device fall back to a name under one rule.
 */
#include "platform/linux/usb_instance_id.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace irtouch {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<uint16_t> HexAttribute(const std::optional<std::string>& text, size_t digits) {
    if (!text) return std::nullopt;
    return ParseUsbHexAttribute(*text, digits);
}

}  // namespace

std::optional<uint16_t> ParseUsbHexAttribute(std::string_view text, size_t digits) {
    // from_chars would stop at a bad character and keep the digits before it, so every character
    // is checked first; four digits at most keep the value within 16 bits.
    if (text.size() != digits || digits > 4 || !std::all_of(text.begin(), text.end(), IsHexDigit))
        return std::nullopt;
    uint16_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

bool IsUsableSerial(std::string_view serial) {
    if (serial.empty()) return false;
    return std::all_of(serial.begin(), serial.end(),
                       [](char c) { return c > ' ' && c <= '~' && c != '\\'; });
}

DeviceEntry MakeUsbDeviceEntry(std::string_view name, const UsbAttributeTexts& texts) {
    DeviceEntry entry;
    const bool isInterface = name.find(':') != std::string_view::npos;
    const auto vendorId = HexAttribute(texts.idVendor, 4);
    const auto productId = HexAttribute(texts.idProduct, 4);
    std::optional<uint16_t> interfaceNumber;
    if (isInterface) interfaceNumber = HexAttribute(texts.bInterfaceNumber, 2);
    if (!vendorId || !productId || (isInterface && !interfaceNumber)) {
        entry.idReadable = false;
        return entry;
    }

    entry.instanceId = UsbIdentityPrefix(*vendorId, *productId);
    if (isInterface) {
        char text[16];
        std::snprintf(text, sizeof text, "&MI_%02X", *interfaceNumber);
        entry.instanceId += text;
    }
    entry.instanceId += '\\';
    if (texts.serial && IsUsableSerial(*texts.serial)) {
        entry.instanceId += *texts.serial;
    } else {
        entry.instanceId += name;
    }
    return entry;
}

// The result is a view of one of the arguments, so it must not outlive their text.
std::string_view UsbHidInstancePart(std::optional<std::string_view> uniq, std::string_view name) {
    return uniq && IsUsableSerial(*uniq) ? *uniq : name;
}

}  // namespace irtouch
