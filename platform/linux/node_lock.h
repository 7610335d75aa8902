#pragma once
// One owner per controller. hidraw lets any number of programs open a node, and two programs that
// both drive one controller read each other's replies and interleave their writes. So every open
// of a node for data takes an exclusive advisory lock (flock) on it: the kernel drops it when the
// holder ends in any way, SIGKILL included, so no stale lock can block anyone. The opens of one
// program (its read and its write handle) share one lock, held while any of them is open.
//
// A controller that restarts in download mode leaves its node and comes back on another, so the
// node's lock alone would leave it free in between. The port it is attached at stays, so a lock
// on a file named by the port covers that gap: every open for data takes it too, and the updater
// keeps it from before the switch until the controller is back. The file's content is only the
// holder's description; the lock is the kernel's, and the file is never removed (removing it
// while another program waits to lock it would give two programs a lock each).

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace irtouch {

// Who holds a lock, as far as the system tells: the program's name and its process id.
struct LockHolder {
    std::string program;  // empty when it cannot be read
    long pid = 0;         // 0 when unknown
};

// "kestrune (process 4242)"; "another program" when the holder is unknown. Without a process
// id, `program` is the description the holder wrote into a lock file, and is shown as it is.
std::string DescribeHolder(const LockHolder& holder);

// This process's share of the lock on one file; the lock goes when the last share does.
class NodeLockHold {
public:
    NodeLockHold() = default;
    ~NodeLockHold();
    NodeLockHold(NodeLockHold&& other) noexcept;
    NodeLockHold& operator=(NodeLockHold&& other) noexcept;
    NodeLockHold(const NodeLockHold&) = delete;
    NodeLockHold& operator=(const NodeLockHold&) = delete;

    explicit operator bool() const { return m_held; }

private:
    friend NodeLockHold LockNode(int fd, LockHolder& holder);
    friend NodeLockHold LockPort(const std::string& folder, std::string_view port,
                                 LockHolder& holder);
    NodeLockHold(dev_t device, ino_t inode) : m_held(true), m_key{device, inode} {}

    bool m_held = false;
    std::pair<dev_t, ino_t> m_key{};
};

// Takes the lock on the file `fd` is open on without waiting, or a share of the one this process
// holds on it. An empty hold when another process holds it; `holder` then says who. A file that
// cannot be locked at all (a file system without locks) is held without one.
NodeLockHold LockNode(int fd, LockHolder& holder);

// The folder of the ports' lock files: /run/lock where this user may make files there, else the
// user's runtime folder ($XDG_RUNTIME_DIR); empty when there is neither.
std::string PortLockFolder();

// The lock file of `port` in `folder`: "irtouch-port-1-2.lock". The port is read from the
// system, so every character but a letter, a digit, '.', '-' and '_' is written as %XX: no port
// can name a file elsewhere, and two ports never share one file.
std::string PortLockPath(const std::string& folder, std::string_view port);

// Takes this program's hold on the controller at `port`, or a share of the one it holds, and
// writes this program's description into the lock file. An empty hold when another process
// holds it; `holder` then says who. With no folder, or where the lock file cannot be opened,
// the port is held without a lock: the node's own lock still stands.
NodeLockHold LockPort(const std::string& folder, std::string_view port, LockHolder& holder);

// The process that holds the flock on the file with this device and inode, read from the kernel's
// lock table (`locks`: the contents of /proc/locks); waiters and POSIX locks do not count.
std::optional<long> FlockHolder(std::string_view locks, dev_t device, ino_t inode);

}  // namespace irtouch
