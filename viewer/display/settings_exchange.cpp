#include "viewer/display/settings_exchange.h"

#include <cctype>

#include "viewer/acquisition/viewer_controls.h"

namespace irtouch {

namespace {

// An unsigned decimal number, blanks around it allowed and nothing else; false for an empty
// text, a sign, any other character, or a number too large for 32 bits.
bool ParseUnsigned(const std::string& text, uint32_t& value) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin == end) return false;
    uint64_t v = 0;
    for (size_t i = begin; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        if (v > UINT32_MAX) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool ExchangeByte(const std::string& text, int control, uint8_t& value, ExchangeResult& result) {
    uint32_t v = 0;
    if (!ParseUnsigned(text, v) || v > 255) {
        result = {false, control, kMessageByteRange};
        return false;
    }
    value = static_cast<uint8_t>(v);
    return true;
}

}  // namespace

std::string RangeMessage(uint32_t low, uint32_t high) {
    std::string text = kMessageRangeTemplate;
    text.replace(text.find("%1"), 2, std::to_string(low));
    text.replace(text.find("%2"), 2, std::to_string(high));
    return text;
}

ExchangeResult ExchangeFromControls(const SettingsControls& controls, BoundValues& values) {
    ExchangeResult result;
    // The check boxes are read straight from their controls and cannot fail; the combo's index
    // is taken as it is, no selection included.
    values.percentIndex = controls.percentIndex;
    if (!ExchangeByte(controls.absdiffText, IDC_ABSDIFF_VALUE, values.absdiffValue, result) ||
        !ExchangeByte(controls.absText, IDC_ABS_VALUE, values.absValue, result) ||
        !ExchangeByte(controls.xoText, IDC_XO, values.xo, result) ||
        !ExchangeByte(controls.yoText, IDC_YO, values.yo, result))
        return result;

    uint32_t limit = 0;
    if (!ParseUnsigned(controls.limitText, limit)) return {false, IDC_AUTO_STOP_LIMIT, kMessagePositiveInteger};
    if (limit > kAutoStopLimitMax)
        return {false, IDC_AUTO_STOP_LIMIT, RangeMessage(0, kAutoStopLimitMax)};
    values.autoStopLimit = limit;
    return result;
}

}  // namespace irtouch
