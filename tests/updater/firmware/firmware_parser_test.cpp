// The firmware file parser on bytes alone: which inputs give an image (with or without a header)
// and which are refused, for what reason and with which message.

#include "updater/firmware/firmware_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/updater/firmware/firmware_file_fixtures.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {
namespace {

using testing::Bytes;
using testing::HeaderFile;
using testing::PlainFile;
using testing::Put16;
using Reason = FirmwareRefusal::Reason;

TEST(ParseFirmwareFile, BytesGiveAnImageOrARefusal) {
    Bytes spoiltHeader = HeaderFile(100);
    spoiltHeader[500] ^= 1;
    Bytes spoiltBody = HeaderFile(100);
    spoiltBody[1024 + 50] ^= 1;
    // The header check covers only headerLength - 2 bytes: a change past them goes unseen.
    Bytes changedPastShortHeader = HeaderFile(100, 500);
    changedPastShortHeader[600] ^= 1;
    Bytes shortWithMarker(600);
    Put16(shortWithMarker, 68, 0x0200);
    Bytes markerAtTheEnd(70);
    Put16(markerAtTheEnd, 68, 0x0200);
    Bytes halfAMarker(69);  // the marker's low byte 0x00 and nothing after it
    // A body of 70000 bytes is checked over its first 4464 bytes (the count is 16 bits); its
    // check byte over all 70000 bytes would differ.
    const Bytes longBody = HeaderFile(70000);
    Bytes longBodyFullSum = longBody;
    uint8_t fullSum = 0xAA;
    for (std::size_t i = 1024; i < longBody.size(); ++i) fullSum += longBody[i];
    longBodyFullSum[1023] = fullSum;
    ASSERT_NE(longBodyFullSum[1023], longBody[1023]);
    Bytes oversizeHeaderFile = HeaderFile(102400 - 1024);

    struct Case {
        std::string what;
        Bytes file;
        std::optional<Reason> refused;  // none: loads
        bool header = false;
    };
    std::vector<Case> cases = {
        {"empty", {}, Reason::Size},
        {"one byte", PlainFile(1), std::nullopt},
        {"half a marker", halfAMarker, std::nullopt},
        {"one byte short of the area", PlainFile(102399), std::nullopt},
        {"as large as the area", PlainFile(102400), Reason::Size},
        {"a header file as large as the area", oversizeHeaderFile, Reason::Size},
        {"header and body", HeaderFile(100), std::nullopt, true},
        {"header length 2 checks nothing", HeaderFile(100, 2), std::nullopt, true},
        {"a change past a short header's length", changedPastShortHeader, std::nullopt, true},
        {"header only", HeaderFile(0), std::nullopt, true},
        {"70000-byte body", longBody, std::nullopt, true},
        {"70000-byte body summed in full", longBodyFullSum, Reason::Damaged},
        {"spoilt header", spoiltHeader, Reason::Damaged},
        {"spoilt body", spoiltBody, Reason::Damaged},
        {"shorter than a header, with the marker", shortWithMarker, Reason::Damaged},
        {"the marker in the last two bytes", markerAtTheEnd, Reason::Damaged},
    };
    // Header lengths that would sum outside the header are refused even when the check byte is
    // the one that a wrapped or overlong count would have produced.
    for (const uint16_t headerLength : {0, 1, 1025, 0xFFFF}) {
        Bytes file = HeaderFile(70000);  // long enough for every count
        Put16(file, 70, headerLength);
        file[1022] = ComputeChecksum(file.data(), static_cast<uint16_t>(headerLength - 2));
        cases.push_back(
            {"header length " + std::to_string(headerLength), file, Reason::HeaderLength});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FirmwareParseResult parsed = ParseFirmwareFile(c.file);
        if (c.refused) {
            const auto* refusal = std::get_if<FirmwareRefusal>(&parsed);
            ASSERT_NE(refusal, nullptr);
            EXPECT_EQ(refusal->reason, *c.refused);
            if (*c.refused == Reason::HeaderLength) {
                // Its own words, with the length it gives, not those of a damaged file.
                const uint16_t length = static_cast<uint16_t>(c.file[70] | (c.file[71] << 8));
                EXPECT_EQ(refusal->text, "Check failed, the file's header gives its length as " +
                                             std::to_string(length) +
                                             " bytes; a header is 2 to 1024 bytes long.!!!\n "
                                             "\nPlease select other firmware files...");
            } else if (*c.refused == Reason::Size) {
                // The fixed text first, then what is wrong with the size.
                std::string reason = "The file is empty.";
                if (!c.file.empty()) {
                    reason = "The file has " + std::to_string(c.file.size()) +
                             " bytes; a firmware file has at most 102399.";
                }
                std::string expected(kTextOpenFileFailed);
                expected.append("\n").append(reason);
                EXPECT_EQ(refusal->text, expected);
            } else {
                EXPECT_EQ(refusal->text, kTextCheckFailed);
            }
            EXPECT_EQ(refusal->icon,
                      *c.refused == Reason::Size ? MessageIcon::None : MessageIcon::Warning);
            continue;
        }
        const auto* contents = std::get_if<FirmwareFileContents>(&parsed);
        ASSERT_NE(contents, nullptr);
        const std::size_t offset = c.header ? 1024 : 0;
        // The image and header are the input's own bytes, split where the header ends.
        EXPECT_EQ(contents->image.data(), c.file.data() + offset);
        EXPECT_EQ(contents->image.size(), c.file.size() - offset);
        EXPECT_EQ(contents->headerBytes.data(), c.header ? c.file.data() : nullptr);
        EXPECT_EQ(contents->headerBytes.size(), offset);
        ASSERT_EQ(contents->header.has_value(), c.header);
        if (c.header) {
            EXPECT_EQ(contents->header->firmwareVersion, kHeaderMarker);
            EXPECT_EQ(contents->header->headerLength, GetU16(c.file.data() + 70));
            EXPECT_EQ(contents->header->bodyCheck, c.file[1023]);
        }
    }
}

}  // namespace
}  // namespace irtouch
