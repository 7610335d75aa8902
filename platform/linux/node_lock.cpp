#include "platform/linux/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/linux/sysfs_entry.h"

namespace irtouch {

namespace {

struct Lock {
    int fd = -1;  // a descriptor of its own on the locked open file, so the lock outlives the
                  // handle that took it while other handles share it
    int shares = 0;
    pid_t owner = 0;  // a child made by fork inherits the table, not the right to share in it
};

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

std::map<std::pair<dev_t, ino_t>, Lock>& Locks() {
    static std::map<std::pair<dev_t, ino_t>, Lock> locks;
    return locks;
}

void Release(const std::pair<dev_t, ino_t>& key) {
    const std::lock_guard<std::mutex> lock(Guard());
    auto it = Locks().find(key);
    if (it == Locks().end() || --it->second.shares > 0) return;
    if (it->second.fd >= 0) ::close(it->second.fd);
    Locks().erase(it);
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string DescribeHolder(const LockHolder& holder) {
    if (holder.pid == 0) return holder.program.empty() ? "another program" : holder.program;
    const std::string process = "process " + std::to_string(holder.pid);
    return holder.program.empty() ? "another program (" + process + ")"
                                  : holder.program + " (" + process + ")";
}

NodeLockHold::~NodeLockHold() {
    if (m_held) Release(m_key);
}

NodeLockHold::NodeLockHold(NodeLockHold&& other) noexcept
    : m_held(std::exchange(other.m_held, false)), m_key(other.m_key) {}

NodeLockHold& NodeLockHold::operator=(NodeLockHold&& other) noexcept {
    if (this != &other) {
        if (m_held) Release(m_key);
        m_held = std::exchange(other.m_held, false);
        m_key = other.m_key;
    }
    return *this;
}

NodeLockHold LockNode(int fd, LockHolder& holder) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    const std::pair<dev_t, ino_t> key{info.st_dev, info.st_ino};
    const std::lock_guard<std::mutex> lock(Guard());
    auto it = Locks().find(key);
    if (it != Locks().end() && it->second.owner == ::getpid()) {
        ++it->second.shares;
        return NodeLockHold(key.first, key.second);
    }
    if (it != Locks().end()) Locks().erase(it);  // the parent's: its descriptor stays the parent's
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            // No locks on this file system: the open goes on without one.
            Locks()[key] = Lock{-1, 1, ::getpid()};
            return NodeLockHold(key.first, key.second);
        }
        holder = {};
        if (const std::optional<long> pid = FlockHolder(ReadText("/proc/locks"), key.first,
                                                        key.second)) {
            holder.pid = *pid;
            holder.program =
                ReadSysfsAttribute("/proc/" + std::to_string(*pid) + "/comm").value_or("");
        }
        return {};
    }
    Locks()[key] = Lock{::fcntl(fd, F_DUPFD_CLOEXEC, 0), 1, ::getpid()};
    return NodeLockHold(key.first, key.second);
}

std::string PortLockFolder() {
    if (::access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && ::access(runtime, W_OK | X_OK) == 0)
        return runtime;
    return {};
}

std::string PortLockPath(const std::string& folder, std::string_view port) {
    std::string name = folder + "/irtouch-port-";
    for (const char c : port) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (plain) {
            name += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += escaped;
        }
    }
    return name + ".lock";
}

NodeLockHold LockPort(const std::string& folder, std::string_view port, LockHolder& holder) {
    if (folder.empty()) return NodeLockHold(0, 0);
    const std::string path = PortLockPath(folder, port);
    // Another user's file in a shared sticky folder may not be opened for writing (nor with
    // O_CREAT where the system protects such files); a read-only descriptor locks it as well.
    // O_NOFOLLOW: a link put there by someone else is never followed.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | flags);
    }
    if (fd < 0) return NodeLockHold(0, 0);
    NodeLockHold hold = LockNode(fd, holder);
    if (hold && writable) {
        // Readable by every user whatever this program's umask, so that another user's program
        // can open it to see that it is held.
        (void)::fchmod(fd, 0644);
        const std::string self =
            DescribeHolder({ReadSysfsAttribute("/proc/self/comm").value_or(""), ::getpid()}) +
            "\n";
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, self.data(), self.size(), 0) != static_cast<ssize_t>(self.size())) {
            // The description is a courtesy to the next program; the lock holds without it.
        }
    } else if (!hold && holder.pid == 0) {
        // The kernel's table names no process here (one of another pid namespace): the
        // description the holder wrote stands in, with only printable characters kept.
        char text[128] = {};
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        for (ssize_t i = 0; i < got && text[i] != '\n'; ++i)
            if (text[i] >= 0x20 && text[i] < 0x7f) holder.program += text[i];
    }
    ::close(fd);
    return hold;
}

std::optional<long> FlockHolder(std::string_view locks, dev_t device, ino_t inode) {
    // "1: FLOCK  ADVISORY  WRITE 4242 00:05:1234 0 EOF"; a waiter's line has "->" after the
    // number. The file is named by its device's major and minor in hex and its inode.
    std::istringstream lines{std::string(locks)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> word;
        for (std::string w; words >> w;) word.push_back(w);
        if (word.size() < 6 || word[1] != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long number = 0;
        long pid = 0;
        if (std::sscanf(word[5].c_str(), "%x:%x:%llu", &major, &minor, &number) != 3 ||
            std::sscanf(word[4].c_str(), "%ld", &pid) != 1)
            continue;
        if (major == ::major(device) && minor == ::minor(device) && number == inode && pid > 0)
            return pid;
    }
    return std::nullopt;
}

}  // namespace irtouch
