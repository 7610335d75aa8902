// The station log on a POSIX system: a full disk, a named pipe nothing reads, a link to the log
// kept elsewhere, and the rights a new log is made with.

#include "composition/station_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

// Two calls give the same text, so a test can compare a file with a fresh Line().
StationLogLine Line() {
    RunProvenance run;
    run.tool = "orvanta";
    run.command = "check";
    StationLogLine line(run, {}, 0);
    line.Set("verdict", "pass");
    return line;
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(StationLog, ALineThatCannotBeWrittenIsAnErrorWithTheSystemsReason) {
    // /dev/full opens normally and fails each write with ENOSPC, so the error must surface in
    // Append, not in Open.
    StationLog full("/dev/full");
    ASSERT_EQ(full.Open(), "");
    EXPECT_EQ(full.Append(Line()), std::strerror(ENOSPC));
    std::vector<StationLogLine> lines(2, Line());
    EXPECT_EQ(full.Append(lines), std::strerror(ENOSPC));
}

TEST(StationLog, ANamedPipeThatNobodyReadsIsRefusedAtOnce) {
    const test::TempFolder folder;
    const std::string pipe = folder.File("station.pipe");
    // A plain blocking open for writing would wait here for a reader, hanging the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    StationLog log(pipe);
    EXPECT_EQ(log.Open(), "a named pipe that no program is reading from");
}

TEST(StationLog, ALinkIsFollowedAndANewLogIsReadableByAll) {
    const test::TempFolder folder;
    const std::string target = folder.File("kept-elsewhere.jsonl");
    const std::string link = folder.File("station.jsonl");
    // The target does not exist yet, so Open has to create it through a dangling link.
    std::filesystem::create_symlink(target, link);
    StationLog log(link);
    ASSERT_EQ(log.Open(), "");
    ASSERT_EQ(log.Append(Line()), "");
    // Would fail if the log had replaced the link with a file of its own.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Contents(target), Line().Text().toStdString());

    // The mask can only be read by setting it, so the second call puts it back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // 0777 drops the file type bits. A mask of 022 leaves 0644, and 077 leaves 0600.
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

}  // namespace
}  // namespace irtouch
