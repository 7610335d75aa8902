// Opening the files a user names: a named pipe is never waited on. Each case would hang for ever
// were an open to wait; the pipes are made so that a wait could only come from the code under
// test, and the ends the tests open themselves are opened without waiting.

#include "platform/file_open.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

std::string MakeFifo(const test::TempFolder& folder, const char* name) {
    const std::string path = folder.File(name);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    return path;
}

bool Blocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

TEST(OpenRegularFileForReading, OnlyARegularFileIsOpenedAndTheRestAreRefusedWithTheReason) {
    const test::TempFolder folder;
    const std::string file = folder.File("plain.txt");
    std::ofstream(file) << "text";
    const std::string lonelyPipe = MakeFifo(folder, "lonely.pipe");
    // A pipe that something writes to is no file either: it has no size and no end to read to.
    const std::string fedPipe = MakeFifo(folder, "fed.pipe");
    const int feeder = ::open(fedPipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(feeder, 0);
    const struct {
        std::string path;
        std::string why;  // empty: opened
    } cases[] = {
        {file, ""},
        {folder.File("missing.txt"), std::strerror(ENOENT)},
        {folder.Path(), std::strerror(EISDIR)},
        {lonelyPipe, "not a regular file (a named pipe)"},
        {fedPipe, "not a regular file (a named pipe)"},
        {"/dev/null", "not a regular file (a character device)"},
    };
    for (const auto& c : cases) {
        std::string why;
        const int fd = OpenRegularFileForReading(c.path, why);
        EXPECT_EQ(fd >= 0, c.why.empty()) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        if (fd < 0) continue;
        EXPECT_TRUE(Blocking(fd)) << "reads wait as on any file";
        char text[8] = {};
        EXPECT_EQ(::read(fd, text, sizeof text), 4);
        EXPECT_STREQ(text, "text");
        ::close(fd);
    }
    ::close(feeder);
}

TEST(OpenFileForWriting, APipeIsTakenOnlyWhenSomethingReadsFromIt) {
    const test::TempFolder folder;
    const std::string lonelyPipe = MakeFifo(folder, "lonely.pipe");
    std::string why;
    EXPECT_EQ(OpenFileForWriting(lonelyPipe, why), nullptr);
    EXPECT_EQ(why, "a named pipe that no program is reading from");

    EXPECT_EQ(OpenFileForWriting(folder.File("missing/out.bin"), why), nullptr);
    EXPECT_EQ(why, std::strerror(ENOENT));

    const std::string readPipe = MakeFifo(folder, "read.pipe");
    const int reader = ::open(readPipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    why.clear();
    std::FILE* out = OpenFileForWriting(readPipe, why);
    ASSERT_NE(out, nullptr) << why;
    EXPECT_TRUE(Blocking(::fileno(out))) << "writes wait for the reader as on any pipe";
    EXPECT_EQ(std::fputs("through", out), 1);
    EXPECT_EQ(std::fflush(out), 0);
    char text[16] = {};
    EXPECT_EQ(::read(reader, text, sizeof text), 7);
    EXPECT_STREQ(text, "through");
    EXPECT_EQ(std::fclose(out), 0);
    ::close(reader);
}

TEST(OpenFileForWriting, AFileIsCreatedOrCutToNothing) {
    const test::TempFolder folder;
    const std::string path = folder.File("out.txt");
    for (const char* text : {"a longer first text", "short"}) {
        std::string why;
        std::FILE* out = OpenFileForWriting(path, why);
        ASSERT_NE(out, nullptr) << why;
        std::fputs(text, out);
        EXPECT_EQ(std::fclose(out), 0);
        std::ifstream in(path);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(written, text);
    }
}

}  // namespace
}  // namespace irtouch
