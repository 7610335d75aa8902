/*
 * Takes a chosen or dropped path to a loaded image: the name is tested, the file is read into a
 * temporary buffer, the parser judges the bytes, and the accepted header and body are copied into
 * the context. The image area, its length in the state, the path and the ready flag are shared
 * through the context. Functions that fail show their own message, so callers need only the
 * returned bool. The id check works on the header already in the image area and therefore belongs
 * after a load.
 */
#include "updater/firmware/firmware_file.h"

#include <algorithm>
#include <memory>
#include <new>

#include "updater/firmware/firmware_file_reader.h"
#include "updater/firmware/firmware_parser.h"
#include "updater/firmware/firmware_texts.h"

namespace irtouch {

namespace {

void Fail(UpdaterContext& context, std::string_view text, MessageIcon icon = MessageIcon::None) {
    context.messages.Show(text, kCaptionBad, icon);
}

// A refused file leaves an empty image. One refused for its size also drops the whole plan,
// while a damaged one only loses its length, as the updater has always done.
void Refuse(UpdaterContext& context, const FirmwareRefusal& refusal) {
    if (refusal.reason == FirmwareRefusal::Reason::Size)
        context.state.ClearPlan();
    else
        context.state.m_imageLength = 0;
    Fail(context, refusal.text, refusal.icon);
}

}  // namespace

FileNameBuffer MakeFileNameBuffer(std::string_view name) {
    FileNameBuffer buffer{};
    // At most 1023 bytes are copied, so the last byte stays zero. A 1500-byte name loses its
    // ending here and is then normally refused by the suffix test.
    std::copy_n(name.begin(), std::min(name.size(), buffer.size() - 1), buffer.begin());
    return buffer;
}

bool IsFirmwareFileName(const FileNameBuffer& buffer) {
    // Scans back from the end, so only the zero filling is dropped; a zero inside the name remains
    // part of it.
    std::size_t end = buffer.size();
    while (end > 0 && buffer[end - 1] == '\0') --end;
    if (end == 0) return false;
    const std::string_view name(buffer.data(), end);
    const auto endsWith = [&](std::string_view suffix) {
        // Without this test a name shorter than the suffix would wrap the subtraction below and
        // make substr throw.
        if (name.size() < suffix.size()) return false;
        const std::string_view tail = name.substr(name.size() - suffix.size());
        return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
            // Only the name's letter is lowered, so the suffixes passed in must be lower case.
            // "A.ROM" matches ".rom".
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    };
    // The second test is needed: the last four characters of "x.tprom" are "prom", not ".rom".
    return endsWith(".rom") || endsWith(".tprom");
}

bool LoadFirmwareImage(UpdaterContext& context, std::vector<uint8_t>& fileBytes) {
    fileBytes.clear();
    UpdaterState& state = context.state;
    if (state.m_filePath.empty()) {
        state.ClearPlan();
        Fail(context, kTextPathUnavailable);
        context.SetFilePath(std::string(kTextPathPrompt));
        return false;
    }

    // The nothrow form gives null instead of an exception, so running out of memory ends in a
    // message like other failures.
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kMaxFirmwareFileSize]);
    if (!work) {
        Fail(context, kTextNoMemory);
        return false;
    }
    context.image.Clear();

    // A file that cannot be opened or read fails the load with an empty image and says which
    // file and why. The image length goes with the image.
    const FirmwareFileRead read =
        ReadFirmwareFile(state.m_filePath, std::span(work.get(), kMaxFirmwareFileSize));
    switch (read.outcome) {
        case FirmwareFileRead::Outcome::Unreadable:
            state.m_imageLength = 0;
            Fail(context, read.error);
            return false;
        case FirmwareFileRead::Outcome::OutOfRange:
            Refuse(context, FirmwareSizeRefusal(read.size));
            return false;
        case FirmwareFileRead::Outcome::Read:
            break;
    }
    // The Read outcome guarantees a size from 1 to the buffer's length, so the cast loses nothing
    // and the span stays inside the buffer.
    const std::span<const uint8_t> bytes(work.get(), static_cast<std::size_t>(read.size));
    if (!LoadFirmwareBytes(context, bytes)) return false;
    // Copied only after the parser has accepted the bytes, so the caller's vector stays empty on
    // refusal, and before the work buffer is freed on return.
    fileBytes.assign(bytes.begin(), bytes.end());
    return true;
}

bool LoadFirmwareImage(UpdaterContext& context) {
    std::vector<uint8_t> unused;
    return LoadFirmwareImage(context, unused);
}

bool LoadFirmwareBytes(UpdaterContext& context, std::span<const uint8_t> fileBytes) {
    // Needed for callers that bring their own bytes and may still have an earlier image loaded.
    context.image.Clear();
    const FirmwareParseResult parsed = ParseFirmwareFile(fileBytes);
    if (const auto* refusal = std::get_if<FirmwareRefusal>(&parsed)) {
        Refuse(context, *refusal);
        return false;
    }
    const auto& contents = std::get<FirmwareFileContents>(parsed);
    std::copy(contents.headerBytes.begin(), contents.headerBytes.end(),
              context.image.header.begin());
    std::copy(contents.image.begin(), contents.image.end(), context.image.area.begin());
    context.state.m_imageLength = static_cast<uint32_t>(contents.image.size());
    if (contents.header)
        context.messages.Show(FirmwareInfoText(*contents.header), kCaptionGood,
                              MessageIcon::Information);
    return true;
}

bool HeaderMatchesIds(const FirmwareHeader& header, uint16_t vendorId, uint16_t productId) {
    if (header.firmwareVersion == 0) return true;
    // A version that is neither 0 nor the marker fails even when both ids fit: 0x0100 is refused.
    return header.firmwareVersion == kHeaderMarker && header.usbVid == vendorId &&
           header.usbPid == productId;
}

bool CheckImageMatchesDevice(UpdaterContext& context) {
    const FirmwareHeader header = ParseFirmwareHeader(context.image.header);
    // Tested here as well, because HeaderMatchesIds also accepts an image without a header and the
    // "check OK" box would then appear for ids that were never compared.
    if (header.firmwareVersion == 0) return true;
    if (HeaderMatchesIds(header, context.channel.RememberedVendorId(),
                         context.channel.RememberedProductId())) {
        context.messages.Show(kTextCheckOk, kCaptionGood, MessageIcon::Information);
        return true;
    }
    Fail(context, kTextIdsMismatch, MessageIcon::Warning);
    return false;
}

bool AcceptFirmwareFile(UpdaterContext& context, const std::string& path) {
    // The path has to be set first, since the load takes it from the state and not from an
    // argument.
    context.SetFilePath(path);
    if (LoadFirmwareImage(context)) {
        context.state.m_fileReady = 1;
        return true;
    }
    context.SetFilePath(std::string(kTextPathPrompt));
    context.state.m_fileReady = 0;
    return false;
}

void CancelFirmwareChoice(UpdaterContext& context) {
    context.state.m_fileReady = 0;
    context.SetFilePath(std::string(kTextPathPrompt));
}

void DropFirmwareFiles(UpdaterContext& context, const std::vector<std::string>& names) {
    // An empty list gets the count message too. Both refusals return before the path, image or
    // ready flag is touched, so an earlier choice stands.
    if (names.size() != 1) {
        Fail(context, kTextDropCount);
        return;
    }
    if (!IsFirmwareFileName(MakeFileNameBuffer(names.front()))) {
        Fail(context, kTextDropName);
        return;
    }
    // The result can be ignored: a failed load has already shown its message and reset the flag
    // and path.
    AcceptFirmwareFile(context, names.front());
}

}  // namespace irtouch
