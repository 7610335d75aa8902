// A recording read as it arrives: in pieces of any size it gives the frames of the whole file,
// each as soon as its record is complete; a stream cut inside a record keeps every frame before
// it; a stream that is not one of ours is refused by its first bytes; the writer's gap records are
// counted and placed, and checked as any record is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recording/recording_reader.h"
#include "recording/recording_writer.h"
#include "tests/recording/recording_support.h"
#include "tests/support/temp_folder.h"

namespace irtouch::recording {
namespace {

using test::InfoWithChannels;
using test::SensorFrame;

constexpr uint32_t kWritten = 140;

std::vector<uint8_t> GapRecord(uint32_t ms, uint32_t dropped) {
    std::vector<uint8_t> r(kRecordHeadSize + kGapPayload + kRecordCrcSize);
    r[0] = kGapRecord;
    PutU32(&r[2], ms);
    PutU16(&r[8], kGapPayload);
    PutU32(&r[kRecordHeadSize], dropped);
    PutU32(&r[kRecordHeadSize + kGapPayload], Crc32(r.data(), kRecordHeadSize + kGapPayload));
    return r;
}

// What a stream from a slow link holds: the writer's records of 140 small frames (a DeviceInfo
// change at 50, a length change at 90), with frames 60 to 63 dropped and a gap record before 64,
// frames 88 and 89 dropped and two gap records before 90, and a gap after the last frame.
struct Stream {
    std::vector<uint8_t> bytes;
    std::size_t headerSize = 0;
    std::vector<std::vector<uint8_t>> frames;  // the frames that arrive, in order
    std::vector<uint32_t> times;
    std::vector<DeviceInfoBytes> infos;
    std::vector<std::size_t> frameEnds;   // where each frame's record ends
    std::vector<std::size_t> recordEnds;  // where every record ends, gaps too
    std::vector<uint64_t> droppedBefore;  // for each frame, and for after the last
    std::vector<std::size_t> gapStarts;
};

RecordingHeader StreamHeader() {
    RecordingHeader h;
    h.startTimeMs = 1'765'000'000'000;
    h.channelsA = 24;
    h.channelsB = 16;
    h.deviceInfo = InfoWithChannels(24, 16, 1);
    h.programVersion = "orvanta stream test";
    return h;
}

Stream MakeStream(bool trailingGap = true) {
    const std::string path = test::TempPath("stream-source");
    RecordingWriter writer;
    EXPECT_TRUE(writer.Open(path, StreamHeader())) << writer.Error();
    std::vector<std::size_t> starts;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<DeviceInfoBytes> infos;
    DeviceInfoBytes info = StreamHeader().deviceInfo;
    for (uint32_t n = 0; n < kWritten; ++n) {
        if (n == 50) info = InfoWithChannels(24, 16, 2);
        if (n == 90) info = InfoWithChannels(20, 12, 2);
        frames.push_back(SensorFrame(FrameBytesFor(info), n));
        infos.push_back(info);
        starts.push_back(writer.BytesWritten());
        EXPECT_TRUE(writer.Append(n * 25, frames.back().data(), frames.back().size(), info));
    }
    starts.push_back(writer.BytesWritten());
    EXPECT_TRUE(writer.Close());
    const std::vector<uint8_t> written = test::ReadAll(path);
    std::remove(path.c_str());

    Stream s;
    s.headerSize = starts[0];
    s.bytes.assign(written.begin(), written.begin() + starts[0]);
    uint64_t pending = 0;
    const auto gap = [&](uint32_t ms, uint32_t dropped) {
        s.gapStarts.push_back(s.bytes.size());
        const std::vector<uint8_t> record = GapRecord(ms, dropped);
        s.bytes.insert(s.bytes.end(), record.begin(), record.end());
        s.recordEnds.push_back(s.bytes.size());
        pending += dropped;
    };
    const std::set<uint32_t> dropped = {60, 61, 62, 63, 88, 89};
    for (uint32_t n = 0; n < kWritten; ++n) {
        if (dropped.count(n) != 0) continue;
        if (n == 64) gap(n * 25, 4);
        if (n == 90) {
            gap(n * 25, 2);
            gap(n * 25, 5);
        }
        s.bytes.insert(s.bytes.end(), written.begin() + starts[n], written.begin() + starts[n + 1]);
        s.frameEnds.push_back(s.bytes.size());
        s.recordEnds.push_back(s.bytes.size());
        s.frames.push_back(frames[n]);
        s.times.push_back(n * 25);
        s.infos.push_back(infos[n]);
        s.droppedBefore.push_back(std::exchange(pending, 0));
    }
    if (trailingGap) gap((kWritten - 1) * 25, 7);
    s.droppedBefore.push_back(pending);
    return s;
}

void ExpectFrame(RecordingReader& reader, const Stream& s, std::size_t k,
                 const std::string& where) {
    uint8_t frame[kMaxFrameBytes];
    ASSERT_TRUE(reader.ReadFrame(k, frame)) << where << ", frame " << k << ": " << reader.Error();
    ASSERT_EQ(reader.FrameLength(k), s.frames[k].size()) << where << ", frame " << k;
    EXPECT_TRUE(std::equal(s.frames[k].begin(), s.frames[k].end(), frame))
        << where << ", frame " << k;
    EXPECT_EQ(reader.FrameTimeMs(k), s.times[k]) << where << ", frame " << k;
    EXPECT_EQ(reader.DeviceInfoAt(k), s.infos[k]) << where << ", frame " << k;
}

// The frames, their gaps and the header as the whole of `s` gives them.
void ExpectWhole(RecordingReader& reader, const Stream& s, const std::string& where) {
    EXPECT_EQ(reader.Header(), StreamHeader()) << where;
    ASSERT_EQ(reader.FrameCount(), s.frames.size()) << where;
    for (std::size_t k = s.frames.size(); k-- > 0;)
        ExpectFrame(reader, s, k, where);
    for (std::size_t k = 0; k <= s.frames.size(); ++k)
        EXPECT_EQ(reader.DroppedBefore(k), s.droppedBefore[k]) << where << ", before frame " << k;
    EXPECT_EQ(reader.DroppedFrames(), 18u) << where;
    EXPECT_EQ(reader.DamagedGaps(), 0u) << where;
    EXPECT_EQ(reader.LostBytes(), 0u) << where;
    EXPECT_EQ(reader.DamageNote(), "") << where;
    EXPECT_TRUE(reader.Verify()) << where << ": " << reader.Error();
}

// Whatever pieces the system hands over (one byte, a pipe's buffer, a record and a half), every
// record is indexed the moment its last byte arrives, not later, and the newest frame can be
// shown and earlier ones stepped back to while the rest is on its way.
TEST(RecordingStream, PiecesOfEverySizeGiveTheFramesOfTheWholeFile) {
    const Stream s = MakeStream();
    RecordingReader file;
    ASSERT_TRUE(file.OpenBytes(s.bytes, "whole.dircd")) << file.Error();
    ExpectWhole(file, s, "the whole file");

    for (std::size_t piece = 1; piece <= s.bytes.size(); ++piece) {
        const std::string where = "pieces of " + std::to_string(piece);
        RecordingReader reader;
        reader.Begin("standard input");
        EXPECT_FALSE(reader.HasHeader());
        std::size_t shown = 0;
        bool steppedBack = false;
        for (std::size_t fed = 0; fed < s.bytes.size();) {
            const std::size_t size = std::min(piece, s.bytes.size() - fed);
            ASSERT_TRUE(reader.Append(s.bytes.data() + fed, size))
                << where << ": " << reader.Error();
            fed += size;
            ASSERT_EQ(reader.HasHeader(), fed >= s.headerSize) << where << " at " << fed;
            const auto complete = std::upper_bound(s.frameEnds.begin(), s.frameEnds.end(), fed);
            ASSERT_EQ(reader.FrameCount(), static_cast<std::size_t>(complete - s.frameEnds.begin()))
                << where << " at " << fed;
            ASSERT_FALSE(reader.HasEnded()) << where;
            if (reader.FrameCount() > shown) {
                shown = reader.FrameCount();
                ExpectFrame(reader, s, shown - 1, where);
            }
            if (!steppedBack && shown > 100) {
                ExpectFrame(reader, s, 70, where + ", stepped back");
                steppedBack = true;
            }
        }
        ASSERT_TRUE(reader.Finish()) << where << ": " << reader.Error();
        EXPECT_TRUE(reader.HasEnded()) << where;
        EXPECT_EQ(reader.DroppedFrames(), 18u) << where;
        EXPECT_EQ(reader.LostBytes(), 0u) << where;
        if (piece == 1 || piece == 4096 || piece == s.bytes.size()) ExpectWhole(reader, s, where);
    }
}

// A stream of a few megabytes is kept in several blocks, each record whole in one of them, and
// takes little more memory than its bytes and 16 bytes a frame, whatever pieces it came in.
TEST(RecordingStream, ALongStreamTakesItsBytesAndItsIndexAndReadsAsTheFile) {
    const std::string path = test::TempPath("long-stream");
    RecordingWriter writer;
    ASSERT_TRUE(writer.Open(path, StreamHeader())) << writer.Error();
    constexpr uint32_t kLong = 12000;
    for (uint32_t n = 0; n < kLong; ++n) {
        const DeviceInfoBytes info = InfoWithChannels(400, 240, n < kLong / 2 ? 1 : 2);
        const std::vector<uint8_t> frame = SensorFrame(640, n);
        ASSERT_TRUE(writer.Append(n * 25, frame.data(), frame.size(), info)) << writer.Error();
    }
    ASSERT_TRUE(writer.Close());
    const std::vector<uint8_t> bytes = test::ReadAll(path);
    std::remove(path.c_str());
    ASSERT_GT(bytes.size(), 3u << 20) << "the stream must fill several blocks";
    RecordingReader file;
    ASSERT_TRUE(file.OpenBytes(bytes, "long.dircd")) << file.Error();
    ASSERT_EQ(file.FrameCount(), kLong);

    for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{65537}}) {
        RecordingReader stream;
        stream.Begin("standard input");
        for (std::size_t fed = 0; fed < bytes.size(); fed += piece)
            ASSERT_TRUE(stream.Append(bytes.data() + fed, std::min(piece, bytes.size() - fed)));
        ASSERT_TRUE(stream.Finish()) << stream.Error();
        ASSERT_EQ(stream.FrameCount(), kLong) << "pieces of " << piece;
        uint8_t a[kMaxFrameBytes];
        uint8_t b[kMaxFrameBytes];
        for (std::size_t k = 0; k < kLong; ++k) {
            ASSERT_TRUE(file.ReadFrame(k, a) && stream.ReadFrame(k, b))
                << "pieces of " << piece << ", frame " << k << ": " << stream.Error();
            ASSERT_TRUE(std::equal(a, a + 640, b)) << "pieces of " << piece << ", frame " << k;
            ASSERT_EQ(stream.DeviceInfoAt(k), file.DeviceInfoAt(k)) << "frame " << k;
        }
        EXPECT_TRUE(stream.Verify()) << stream.Error();
        // Spare room of a megabyte at the end of the last block, a few kilobytes in each of the
        // others, and an eighth of the index.
        EXPECT_LE(stream.Footprint(), bytes.size() + (1u << 20) + 8 * 4096 + 18 * kLong)
            << "pieces of " << piece;
    }
}

// A dropped link ends the stream anywhere: every frame before the cut is kept and readable, the
// bytes of the record it ended inside are counted, and none of it is damage.
TEST(RecordingStream, ACutStreamKeepsEveryFrameBeforeTheCut) {
    for (const bool trailingGap : {false, true}) {
        const Stream s = MakeStream(trailingGap);
        const std::size_t from = s.recordEnds[s.recordEnds.size() - 3];
        for (std::size_t cut = from; cut <= s.bytes.size(); ++cut) {
            const std::string where =
                "cut at " + std::to_string(cut) + " of " + std::to_string(s.bytes.size());
            RecordingReader reader;
            reader.Begin("standard input");
            ASSERT_TRUE(reader.Append(s.bytes.data(), cut)) << where;
            EXPECT_FALSE(reader.HasEnded()) << where;
            ASSERT_TRUE(reader.Finish()) << where << ": " << reader.Error();
            EXPECT_TRUE(reader.HasEnded()) << where;
            const std::size_t lastEnd =
                *std::prev(std::upper_bound(s.recordEnds.begin(), s.recordEnds.end(), cut));
            EXPECT_EQ(reader.LostBytes(), cut - lastEnd) << where;
            EXPECT_EQ(reader.DamageNote(), "") << where;
            const std::size_t frames = static_cast<std::size_t>(
                std::upper_bound(s.frameEnds.begin(), s.frameEnds.end(), cut) -
                s.frameEnds.begin());
            ASSERT_EQ(reader.FrameCount(), frames) << where;
            ExpectFrame(reader, s, frames - 1, where);
        }
    }
}

// A stream that is not a recording as it arrives is refused by the first byte that shows it, not
// after its header's CRC-32 or its end: a terminal between the two programs (ssh -t) changes every
// line feed into CR LF, and the magic holds one. The same bytes in a file say the same.
TEST(RecordingStream, AStreamThatIsNotOneOfOursIsRefusedByItsFirstBytes) {
    const Stream s = MakeStream();
    std::vector<uint8_t> terminal;  // LF made CR LF
    for (const uint8_t b : s.bytes) {
        if (b == 0x0A) terminal.push_back(0x0D);
        terminal.push_back(b);
    }
    std::vector<uint8_t> textCopy;  // CR LF made LF
    for (std::size_t i = 0; i < s.bytes.size(); ++i)
        if (!(s.bytes[i] == 0x0D && i + 1 < s.bytes.size() && s.bytes[i + 1] == 0x0A))
            textCopy.push_back(s.bytes[i]);
    std::vector<uint8_t> otherVersion = s.bytes;
    PutU16(&otherVersion[kHeaderVersionAt], 2);
    const std::string lineEnds =
        "not a recording as it arrived: its line ends were changed on "
        "the way (a terminal? run ssh without -t)";
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::size_t refusedAt;  // the byte whose arrival refuses it, counted from 1
        std::string message;
    } cases[] = {
        {"line feeds made CR LF by a terminal", terminal, 7, lineEnds},
        {"CR LF made a line feed by a text copy", textCopy, 6, lineEnds},
        {"not a recording",
         {'h', 'e', 'l', 'l', 'o'},
         1,
         "not a recording (it does not begin as a .dircd file does)"},
        {"another version", otherVersion, kHeaderVersionAt + 2,
         "recording format version 2, this program reads version 1"},
    };
    for (const auto& c : cases) {
        RecordingReader reader;
        reader.Begin("standard input");
        for (std::size_t k = 1; k < c.refusedAt; ++k)
            ASSERT_TRUE(reader.Append(&c.bytes[k - 1], 1)) << c.what << ", byte " << k;
        EXPECT_FALSE(reader.Append(&c.bytes[c.refusedAt - 1], 1)) << c.what;
        EXPECT_EQ(reader.Error(), "standard input: " + c.message) << c.what;
        EXPECT_FALSE(reader.Append(c.bytes.data(), c.bytes.size())) << c.what << ": taken after";
        EXPECT_FALSE(reader.Finish()) << c.what;
        EXPECT_EQ(reader.FrameCount(), 0u) << c.what;

        RecordingReader file;
        EXPECT_FALSE(file.OpenBytes(c.bytes, "sent.dircd")) << c.what;
        EXPECT_EQ(file.Error(), "sent.dircd: " + c.message) << c.what;
    }

    // A stream that ends before its header is whole has nothing to show, and says where it ended.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, s.headerSize - 1}) {
        RecordingReader reader;
        reader.Begin("standard input");
        ASSERT_TRUE(reader.Append(s.bytes.data(), cut));
        EXPECT_FALSE(reader.Finish());
        EXPECT_EQ(reader.Error(),
                  cut == 0
                      ? "standard input: the stream ended before any byte of a recording arrived"
                      : "standard input: the stream ended inside the header (" +
                            std::to_string(cut) + " bytes)");
    }
}

// Damage ends a stream where it lies, as it ends a file: the frames before it stay, and what
// follows is counted, not kept or indexed, however much more comes.
TEST(RecordingStream, DamageEndsAStreamThereAndCountsWhatFollows) {
    const Stream s = MakeStream();
    std::vector<uint8_t> bytes = s.bytes;
    const std::size_t damagedAt = s.frameEnds[28];  // the record of frame 30
    bytes[damagedAt] = 'X';
    RecordingReader reader;
    reader.Begin("standard input");
    ASSERT_TRUE(reader.Append(bytes.data(), damagedAt + kRecordHeadSize));
    EXPECT_TRUE(reader.HasEnded());
    EXPECT_EQ(reader.FrameCount(), 29u);
    for (std::size_t fed = damagedAt + kRecordHeadSize; fed < bytes.size(); fed += 1000)
        EXPECT_TRUE(
            reader.Append(bytes.data() + fed, std::min<std::size_t>(1000, bytes.size() - fed)));
    ASSERT_TRUE(reader.Finish());
    EXPECT_EQ(reader.FrameCount(), 29u);
    EXPECT_EQ(reader.DroppedFrames(), 0u);
    EXPECT_EQ(reader.LostBytes(), 0u);
    EXPECT_EQ(reader.DamageNote(), "frame record 30 at byte " + std::to_string(damagedAt) +
                                       " is damaged (unknown record kind); the " +
                                       std::to_string(bytes.size() - damagedAt) +
                                       " bytes from there on are left out");
    ExpectFrame(reader, s, 28, "before the damage");
}

// Gap records read from a file on disk by the ordinary Open, and from a stream in one piece.
TEST(RecordingStream, GapsAreCountedAndPlaced) {
    const Stream s = MakeStream();
    const irtouch::test::TempFolder folder;
    const std::string path = folder.File("gaps.dircd");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(s.bytes.data(), 1, s.bytes.size(), f), s.bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
    RecordingReader file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    ExpectWhole(file, s, "a file");
    EXPECT_EQ(file.DroppedBefore(60), 4u);  // frame 64 of the written ones
    EXPECT_EQ(file.DroppedBefore(84), 7u);  // frame 90, after two gap records

    RecordingReader stream;
    stream.Begin("standard input");
    ASSERT_TRUE(stream.Append(s.bytes.data(), s.bytes.size()));
    ASSERT_TRUE(stream.Finish());
    ExpectWhole(stream, s, "a stream");
}

// A gap record is checked as any record is: its fixed part against its bounds and the time, its
// count against its CRC-32 before it is believed, and the frame after it must be whole.
TEST(RecordingStream, ADamagedGapRecordIsToldLikeAnyRecord) {
    const Stream s = MakeStream();
    const std::size_t gap = s.gapStarts[0];  // before frame 61 (64 of the written ones)
    const std::string before =
        "gap record before frame 61 at byte " + std::to_string(gap) + " is damaged (";
    const std::string leftOut =
        "; the " + std::to_string(s.bytes.size() - gap) + " bytes from there on are left out";
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string note;  // empty: the recording is not cut
    } cases[] = {
        {"flags", [&](auto& b) { b[gap + 1] = kFlagDelta; }, before + "unknown flags)" + leftOut},
        {"frame length", [&](auto& b) { PutU16(&b[gap + 6], 40); },
         before + "impossible length)" + leftOut},
        {"payload length", [&](auto& b) { PutU16(&b[gap + 8], 8); },
         before + "impossible length)" + leftOut},
        {"time going back", [&](auto& b) { PutU32(&b[gap + 2], 0); },
         before + "its time goes back)" + leftOut},
        {"count", [&](auto& b) { b[gap + kRecordHeadSize] ^= 0x10; }, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = s.bytes;
        c.damage(bytes);
        RecordingReader reader;
        ASSERT_TRUE(reader.OpenBytes(bytes, "gaps.dircd")) << c.what << ": " << reader.Error();
        if (!c.note.empty()) {
            EXPECT_EQ(reader.FrameCount(), 60u) << c.what;
            EXPECT_EQ(reader.DamageNote(), c.note) << c.what;
            continue;
        }
        // The count is not believed; the gap is still there, and the frames after it are whole.
        EXPECT_EQ(reader.FrameCount(), s.frames.size()) << c.what;
        EXPECT_EQ(reader.DamagedGaps(), 1u) << c.what;
        EXPECT_EQ(reader.DroppedFrames(), 14u) << c.what;
        EXPECT_EQ(reader.DroppedBefore(60), 0u) << c.what;
        EXPECT_TRUE(reader.Verify()) << c.what << ": " << reader.Error();
    }

    // The frame after a gap is stored whole: a difference there would be taken from a frame
    // that never arrived.
    std::vector<uint8_t> bytes(s.bytes.begin(), s.bytes.begin() + s.frameEnds[8]);
    const std::vector<uint8_t> record = GapRecord(9 * 25, 1);
    bytes.insert(bytes.end(), record.begin(), record.end());
    bytes.insert(bytes.end(), s.bytes.begin() + s.frameEnds[8], s.bytes.end());
    RecordingReader reader;
    ASSERT_TRUE(reader.OpenBytes(bytes, "gaps.dircd"));
    EXPECT_EQ(reader.FrameCount(), 9u);
    const std::size_t at = s.frameEnds[8] + record.size();
    EXPECT_EQ(reader.DamageNote(), "frame record 10 at byte " + std::to_string(at) +
                                       " is damaged (a difference after dropped frames); the " +
                                       std::to_string(bytes.size() - at) +
                                       " bytes from there on are left out");
}

}  // namespace
}  // namespace irtouch::recording
