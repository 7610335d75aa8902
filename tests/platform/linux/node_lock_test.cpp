#include "platform/linux/node_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace irtouch {
namespace {

std::string OwnName() {
    std::ifstream file("/proc/self/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

TEST(NodeLock, TheHolderIsReadFromTheKernelsLockTable) {
    const dev_t device = makedev(0, 5);
    const std::string table =
        "1: POSIX  ADVISORY  WRITE 100 00:05:77 0 EOF\n"      // a POSIX lock does not count
        "2: FLOCK  ADVISORY  WRITE 200 00:05:78 0 EOF\n"      // another inode
        "3: FLOCK  ADVISORY  WRITE 300 00:15:77 0 EOF\n"      // another device
        "3: -> FLOCK  ADVISORY  WRITE 400 00:05:77 0 EOF\n"   // a waiter
        "4: FLOCK  ADVISORY  WRITE 4242 00:05:77 0 EOF\n";
    EXPECT_EQ(FlockHolder(table, device, 77), 4242);
    EXPECT_EQ(FlockHolder(table, device, 79), std::nullopt);
    EXPECT_EQ(FlockHolder("", device, 77), std::nullopt);
    EXPECT_EQ(FlockHolder("4: FLOCK ADVISORY WRITE x 00:05:77 0 EOF\n", device, 77), std::nullopt);
    // Majors and minors above 255 are written in hex too.
    EXPECT_EQ(FlockHolder("5: FLOCK  ADVISORY  WRITE 9 103:2a:5 0 EOF\n", makedev(0x103, 0x2a), 5),
              9);

    EXPECT_EQ(DescribeHolder({"kestrune", 4242}), "kestrune (process 4242)");
    EXPECT_EQ(DescribeHolder({"", 4242}), "another program (process 4242)");
    EXPECT_EQ(DescribeHolder({}), "another program");
    // A description read from a lock file, with no process the kernel names here.
    EXPECT_EQ(DescribeHolder({"kestrune (process 17)", 0}), "kestrune (process 17)");
}

// A port is read from the system: it names one file in the folder, whatever it holds.
TEST(PortLock, APortNamesOneFileInTheFolder) {
    const struct {
        const char* port;
        const char* file;
    } cases[] = {
        {"1-1.3", "/run/lock/irtouch-port-1-1.3.lock"},
        {"UHID_7", "/run/lock/irtouch-port-UHID_7.lock"},
        {"../../etc/x", "/run/lock/irtouch-port-..%2F..%2Fetc%2Fx.lock"},
        {"a b%", "/run/lock/irtouch-port-a%20b%25.lock"},
        {"\xc3\xa9", "/run/lock/irtouch-port-%C3%A9.lock"},
    };
    for (const auto& c : cases) EXPECT_EQ(PortLockPath("/run/lock", c.port), c.file) << c.port;
}

// The lock file holds only a description: one left behind by a program that ended (or a file
// with anything in it) blocks no one; the holder writes its own description into it; without a
// folder the port is held without a lock.
TEST(PortLock, AFileLeftBehindBlocksNoOne) {
    const test::TempFolder folder;
    std::ofstream(PortLockPath(folder.Path(), "1-2")) << "kestrune (process 1)\n";
    LockHolder holder;
    NodeLockHold hold = LockPort(folder.Path(), "1-2", holder);
    ASSERT_TRUE(hold);
    std::ifstream file(PortLockPath(folder.Path(), "1-2"));
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, OwnName() + " (process " + std::to_string(::getpid()) + ")\n");
    EXPECT_TRUE(LockPort(folder.Path(), "1-2", holder)) << "this program's second hold shares it";
    EXPECT_TRUE(LockPort("", "1-2", holder));
    EXPECT_TRUE(LockPort(folder.Path() + "/absent", "1-2", holder));
}

// A child process that opens `path`, takes its lock, says 'L' (or 'R' when refused) on `said`,
// and then waits for the end of the pipe `wait`, or to be killed.
pid_t Holder(const std::string& path, int said, const int (&wait)[2]) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::close(wait[1]);
    const int fd = ::open(path.c_str(), O_RDONLY);
    LockHolder holder;
    const NodeLockHold hold = LockNode(fd, holder);
    const char answer = hold ? 'L' : 'R';
    if (::write(said, &answer, 1) != 1) ::_exit(2);
    char ignored;
    while (::read(wait[0], &ignored, 1) > 0) {
    }
    ::_exit(0);
}

// Two opens in one program share its lock; another program is refused with the holder named
// while any of them is open; a holder killed with SIGKILL frees the file at once.
TEST(NodeLock, OneProgramHoldsAFileAtATime) {
    const test::TempFolder folder;
    const std::string path = folder.File("hidraw0");
    std::ofstream(path) << "";
    int said[2], wait[2];
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(wait), 0);

    // Here: the read and the write handle.
    const int readFd = ::open(path.c_str(), O_RDONLY);
    const int writeFd = ::open(path.c_str(), O_WRONLY);
    LockHolder holder;
    NodeLockHold reading = LockNode(readFd, holder);
    NodeLockHold writing = LockNode(writeFd, holder);
    EXPECT_TRUE(reading);
    EXPECT_TRUE(writing);
    char answer = 0;
    pid_t child = Holder(path, said[1], wait);
    ASSERT_EQ(::read(said[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'R') << "a second program while both handles are open";
    ::close(wait[1]);
    ::waitpid(child, nullptr, 0);
    ::close(wait[0]);

    reading = NodeLockHold();  // the write handle alone keeps it
    ::close(readFd);
    ASSERT_EQ(::pipe(wait), 0);
    child = Holder(path, said[1], wait);
    ASSERT_EQ(::read(said[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'R') << "a second program while one handle is open";
    ::close(wait[1]);
    ::waitpid(child, nullptr, 0);
    ::close(wait[0]);

    writing = NodeLockHold();
    ::close(writeFd);
    ASSERT_EQ(::pipe(wait), 0);
    child = Holder(path, said[1], wait);
    ASSERT_EQ(::read(said[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'L') << "another program once every handle here is closed";

    // Now the child holds it: refused here, with the child named.
    const int fd = ::open(path.c_str(), O_RDWR);
    holder = {};
    EXPECT_FALSE(LockNode(fd, holder));
    EXPECT_EQ(holder.pid, child);
    EXPECT_EQ(holder.program, OwnName());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(LockNode(fd, holder)) << "a holder killed with SIGKILL frees the file";
    ::close(fd);
    ::close(wait[0]);
    ::close(wait[1]);
    ::close(said[0]);
    ::close(said[1]);
}

}  // namespace
}  // namespace irtouch
