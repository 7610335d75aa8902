// A recording file (.dircd): any bytes. Refused with a message, or opened with every frame
// either decoding into at most a whole frame or refused with a message; nothing is read outside
// the file, whatever its lengths say.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "recording/recording_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace irtouch::recording;
    RecordingReader reader;
    if (!reader.OpenBytes(std::vector<uint8_t>(data, data + size), "fuzz.dircd")) {
        FUZZ_CHECK(!reader.Error().empty());
        FUZZ_CHECK(reader.FrameCount() == 0);
        return 0;
    }
    FUZZ_CHECK(reader.LostBytes() <= size);
    uint8_t frame[kMaxFrameBytes];
    uint32_t last = 0;
    // Backwards first, so that every frame is reached from its whole-frame record, then forwards.
    for (std::size_t k = reader.FrameCount(); k-- > 0;) {
        FUZZ_CHECK(reader.FrameLength(k) <= kMaxFrameBytes);
        if (!reader.ReadFrame(k, frame)) FUZZ_CHECK(!reader.Error().empty());
    }
    for (std::size_t k = 0; k < reader.FrameCount(); ++k) {
        FUZZ_CHECK(reader.FrameTimeMs(k) >= last);
        last = reader.FrameTimeMs(k);
        if (!reader.ReadFrame(k, frame)) FUZZ_CHECK(!reader.Error().empty());
        FUZZ_CHECK(FrameBytesFor(reader.DeviceInfoAt(k)) <= kMaxFrameBytes);
    }
    return 0;
}
