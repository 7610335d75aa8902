/*
 * Runs a tracing layer over a fake HID platform and checks what a Transcript writes to its file
 * and what it says when it cannot write. The first test sends transfers through
 * TracingHidPlatform, then reads the file back once the transcript is gone. The other tests build
 * a Transcript directly on a path that cannot be created, a pipe without a reader and a device
 * that refuses writes, and read the reason from Error().
 */
#include "platform/transcript.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/fake_hid_platform.h"
#include "tests/support/temp_folder.h"
#include "tests/support/system_files.h"

namespace irtouch {
namespace {

// The folder is made on the first call and shared by later ones, so tests must not reuse a name.
std::string TempPath(const char* name) {
    static const test::TempFolder folder;
    return folder.File(name);
}

// A file that cannot be opened gives an empty list, so a missing transcript shows up as a wrong
// line count.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Transcript, RecordsCompletedTransfersInBothDirections) {
    const std::string path = TempPath("transcript");
    testing::FakeHidPlatform fake;
    auto& device = fake.Add("p", 0x1AAD, 0x000F);
    Report reply;
    BeginReport(reply, 0x00, 0x91);
    SealReport(reply);
    device.reads.push_back({TransferResult::Ok, reply});
    Report stale = reply;
    // This byte alone tells the dropped report from the reply: it is the eleventh hex pair of the
    // third line.
    stale[10] = 0x5A;
    device.waiting.push_back(stale);
    device.writeResults = {TransferResult::Ok, TransferResult::TimedOut};
    {
        // The scope ends the handles, the tracing layer and then the transcript before the file is
        // read, so the line count does not depend on buffering.
        Transcript transcript(path);
        ASSERT_TRUE(transcript.IsOpen()) << transcript.Error();
        TracingHidPlatform tracing(fake, transcript);
        EXPECT_EQ(tracing.EnumerateInterfaces(), std::vector<std::string>{"p"});

        auto writer = tracing.Open("p", HidAccess::Write).handle;
        auto reader = tracing.Open("p", HidAccess::Read).handle;
        ASSERT_TRUE(writer && reader);
        Report hello;
        BeginReport(hello, 0x00, 0x11);
        SealReport(hello);
        EXPECT_EQ(writer->Write(hello.data(), 64, 1000), TransferResult::Ok);
        EXPECT_EQ(writer->Write(hello.data(), 64, 1000), TransferResult::TimedOut);
        uint8_t in[64];
        size_t received = 0;
        EXPECT_EQ(reader->Read(in, 64, 2000, received), TransferResult::Ok);
        EXPECT_EQ(reader->Read(in, 64, 2000, received), TransferResult::TimedOut);
        EXPECT_EQ(reader->DropWaiting(in, 64, received), TransferResult::Ok);
        EXPECT_EQ(reader->DropWaiting(in, 64, received), TransferResult::TimedOut);
    }
    const auto lines = Lines(path);
    // Six transfers ran and three ended Ok: one write, one read and one drop.
    ASSERT_EQ(lines.size(), 3u) << "failed transfers leave no line";
    const std::regex shape(R"(^\d+ [<>!]( [0-9A-F]{2}){64}$)");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
    // The last two arguments of BeginReport appear in reverse order: 0x00, 0x11 is written as 11
    // 00.
    EXPECT_NE(lines[0].find(" > 05 4A 57 11 00"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" < 05 4A 57 91 00"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" ! 05 4A 57 91 00 00 00 00 00 00 5A"), std::string::npos)
        << "a dropped report is marked apart from one that was read: " << lines[2];
    std::remove(path.c_str());
}

TEST(Transcript, UnwritablePathIsReportedNotIgnored) {
    Transcript transcript("/nonexistent-dir/x/trace");
    EXPECT_FALSE(transcript.IsOpen());
    EXPECT_NE(transcript.Error().find("/nonexistent-dir/x/trace"), std::string::npos);
}

// A named pipe nothing reads from would hold the program at the open were it waited on.
TEST(Transcript, ANamedPipeWithoutAReaderIsRefusedAtOnce) {
    const std::string fifo = TempPath("trace.pipe");
    if (!test::MakeNamedPipe(fifo)) GTEST_SKIP() << "this system has no named pipes";
    Transcript transcript(fifo);
    EXPECT_FALSE(transcript.IsOpen());
    EXPECT_EQ(transcript.Error(), fifo + ": a named pipe that no program is reading from");
    std::remove(fifo.c_str());
}

// /dev/full opens like any file and refuses every write with ENOSPC, as a full disk does.
TEST(Transcript, AFailedWriteIsKeptForTheCallerWithTheSystemsReason) {
    if (test::FullDevice().empty()) GTEST_SKIP() << "no /dev/full here";
    Transcript transcript("/dev/full");
    ASSERT_TRUE(transcript.IsOpen()) << transcript.Error();
    EXPECT_EQ(transcript.Error(), "");
    const uint8_t report[64] = {0x05, 0x4A, 0x57};
    transcript.Record(Transcript::Direction::HostToDevice, report, sizeof report);
    // The reason must be there as soon as Record returns, so the line cannot wait in a buffer for
    // a later flush.
    EXPECT_EQ(transcript.Error(), "/dev/full: " + std::string(std::strerror(ENOSPC)));
    // Later records leave the first reason in place.
    transcript.Record(Transcript::Direction::DeviceToHost, report, sizeof report);
    EXPECT_EQ(transcript.Error(), "/dev/full: " + std::string(std::strerror(ENOSPC)));
}

}  // namespace
}  // namespace irtouch
