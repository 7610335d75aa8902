/*
 * Converts between the raw header bytes and a struct of numbers, and prints that struct as text.
 * One visitor pairs each struct member with its table entry, and parsing, writing and the
 * compile-time check all run through it. The single-value functions do the byte work, taking
 * offset and width from the table. A new field therefore needs an id, a table entry, a member and
 * a visit here, and the build stops if the totals or sizes disagree.
 */
#include "updater/firmware/firmware_header.h"

#include <cstdio>
#include <type_traits>

#include "platform/byte_order.h"

namespace irtouch {

namespace {

// Which member of FirmwareHeader holds which field of the table: the one mapping that reading and
// writing a header share. `visit` receives the field, the member and the value's index.
template <class Header, class Visit>
constexpr void ForEachField(Header& h, Visit&& visit) {
    using Id = HeaderFieldId;
    // Header may be const or not, so the same list serves writing from a struct and reading into
    // one. Single values pass index 0.
    visit(Id::FirmwareVersion, h.firmwareVersion, 0);
    visit(Id::HeaderLength, h.headerLength, 0);
    visit(Id::ProductModel, h.productModel, 0);
    visit(Id::UsbPid, h.usbPid, 0);
    visit(Id::UsbVid, h.usbVid, 0);
    visit(Id::FlashStart, h.flashStart, 0);
    visit(Id::FlashLength, h.flashLength, 0);
    visit(Id::FlashPageLength, h.flashPageLength, 0);
    visit(Id::AppStart, h.appStart, 0);
    visit(Id::AppLength, h.appLength, 0);
    visit(Id::ProductType, h.productType, 0);
    visit(Id::ProductSeries, h.productSeries, 0);
    visit(Id::ProductInterface, h.productInterface, 0);
    // Each array element counts as its own value, so this one field makes six visits.
    for (std::size_t i = 0; i < h.compileTime.size(); ++i)
        visit(Id::CompileTime, h.compileTime[i], i);
    visit(Id::HeaderCheck, h.headerCheck, 0);
    visit(Id::BodyCheck, h.bodyCheck, 0);
}

// Every value of the table has a member of its own size, so no field is read into a member too
// narrow for it and none is left out.
constexpr bool MembersMatchTable() {
    // With the present table this adds up to 21: fifteen single values and six for the compile
    // time.
    std::size_t values = 0;
    for (const HeaderField& f : kFirmwareHeaderFields) values += f.count;
    FirmwareHeader h;
    bool match = true;
    std::size_t visited = 0;
    ForEachField(h, [&](HeaderFieldId id, auto& member, std::size_t index) {
        const HeaderField& f = FieldOf(id);
        // Sizes must be equal, not merely large enough: a 4-byte member for the 2-byte USB id
        // would fail the build.
        if (sizeof(member) != f.size || index >= f.count) match = false;
        ++visited;
    });
    return match && visited == values;
}
static_assert(MembersMatchTable());

}  // namespace

uint32_t ReadHeaderField(HeaderBytes header, HeaderFieldId id, std::size_t index) {
    const HeaderField& f = FieldOf(id);
    // Value 2 of the compile time lies at 264 + 4 * 2 = 272. The index is not checked here, so
    // callers must keep it below the field's count.
    const uint8_t* at = header.data() + f.offset + f.size * index;
    switch (f.size) {
        case 1: return *at;
        case 2: return GetU16(at);
        // Only 4-byte fields get here, because the table's own check admits no sizes but 1, 2 and
        // 4.
        default: return GetU32(at);
    }
}

void WriteHeaderField(MutableHeaderBytes header, HeaderFieldId id, uint32_t value,
                      std::size_t index) {
    const HeaderField& f = FieldOf(id);
    uint8_t* at = header.data() + f.offset + f.size * index;
    switch (f.size) {
        // The cast keeps the low byte: 0x1234 is stored as 0x34.
        case 1: *at = static_cast<uint8_t>(value); break;
        case 2: PutU16(at, static_cast<uint16_t>(value)); break;
        default: PutU32(at, value); break;
    }
}

// Does not look at the marker, so any 1024 bytes give numbers; callers test firmwareVersion before
// relying on the rest.
FirmwareHeader ParseFirmwareHeader(HeaderBytes header) {
    FirmwareHeader fields;
    ForEachField(fields, [&](HeaderFieldId id, auto& member, std::size_t index) {
        // The cast cannot lose bits, since the static_assert above ties each member's size to its
        // field's size.
        member = static_cast<std::remove_reference_t<decltype(member)>>(
            ReadHeaderField(header, id, index));
    });
    return fields;
}

// Both check bytes are stored as given in the struct, not computed, so the caller must set them
// beforehand.
void WriteFirmwareHeader(const FirmwareHeader& fields, MutableHeaderBytes header) {
    ForEachField(fields, [&](HeaderFieldId id, const auto& member, std::size_t index) {
        WriteHeaderField(header, id, member, index);
    });
}

std::string FirmwareInfoText(const FirmwareHeader& h) {
    // The compile time's numbers are printed as signed, as a "%d" conversion of them does.
    const auto s = [](uint32_t v) { return static_cast<int>(static_cast<int32_t>(v)); };
    char text[1024];
    // The 16-bit members are cast because they would otherwise be promoted to int, while %X
    // expects unsigned. snprintf stays within the buffer and ends it with a zero, which the
    // conversion to std::string on return relies on.
    std::snprintf(text, sizeof text,
                  "Firmware Info:\n\nFirmware USB_VID: 0x%04X\nFirmware USB_PID: 0x%04X\n"
                  "Firmware Ver: 0x%04x\nCompile time: %02d-%02d-%02d %02d:%02d:%02d\n\n"
                  "Prodcut Type: 0x%02X\nProdcut Series: 0x%02X\nProdcut Model: 0x%02X\n"
                  "Prodcut Interface: 0x%02X\n\nMCU FLASH Start: 0x%08x\nMCU FLASH Length: 0x%08x\n"
                  "MCU FLASH Page Length: 0x%08x\nMCU APP Start: 0x%08x\nMCU APP Length: 0x%08x\n",
                  static_cast<unsigned>(h.usbVid), static_cast<unsigned>(h.usbPid),
                  static_cast<unsigned>(h.firmwareVersion), s(h.compileTime[0]),
                  s(h.compileTime[1]), s(h.compileTime[2]), s(h.compileTime[3]),
                  s(h.compileTime[4]), s(h.compileTime[5]), h.productType, h.productSeries,
                  h.productModel, h.productInterface, h.flashStart, h.flashLength,
                  h.flashPageLength, h.appStart, h.appLength);
    return text;
}

}  // namespace irtouch
