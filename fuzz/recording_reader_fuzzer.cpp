// A recording file (.dircd): any bytes. Refused with a message, or opened with every frame
// either decoding into at most a whole frame or refused with a message; nothing is read outside
// the file, whatever its lengths say. The same bytes arriving as a stream, in pieces of every
// size from one byte up, are indexed exactly as the file is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "recording/recording_reader.h"

namespace {

using namespace irtouch::recording;

// Feeds the bytes in pieces of 1, 2, 3, ... bytes, so that every kind of boundary falls inside
// the header and inside records somewhere.
bool ReadAsStream(RecordingReader& stream, const uint8_t* data, size_t size) {
    stream.Begin("fuzz stream");
    size_t piece = 1;
    for (size_t fed = 0; fed < size; fed += piece++) {
        if (!stream.Append(data + fed, std::min(piece, size - fed))) return false;
    }
    return stream.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordingReader reader;
    const bool opened = reader.OpenBytes(std::vector<uint8_t>(data, data + size), "fuzz.dircd");
    RecordingReader stream;
    FUZZ_CHECK(ReadAsStream(stream, data, size) == opened);
    if (!opened) {
        FUZZ_CHECK(!reader.Error().empty());
        FUZZ_CHECK(reader.FrameCount() == 0);
        FUZZ_CHECK(!stream.Error().empty());
        return 0;
    }
    FUZZ_CHECK(stream.FrameCount() == reader.FrameCount());
    FUZZ_CHECK(stream.LostBytes() == reader.LostBytes());
    FUZZ_CHECK(stream.DamageNote() == reader.DamageNote());
    FUZZ_CHECK(stream.DroppedFrames() == reader.DroppedFrames());
    FUZZ_CHECK(stream.DamagedGaps() == reader.DamagedGaps());
    for (size_t k = 0; k < reader.FrameCount(); ++k)
        FUZZ_CHECK(stream.FrameTimeMs(k) == reader.FrameTimeMs(k) &&
                   stream.FrameLength(k) == reader.FrameLength(k) &&
                   stream.DroppedBefore(k) == reader.DroppedBefore(k));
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
