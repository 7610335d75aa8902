#pragma once
// A program run by a test or a benchmark as a shell would run it in a pipeline: its standard
// output is a pipe the caller reads (or stands for a link with), its standard error is read line
// by line on a thread of its own, so that the program never waits on it, and the caller waits
// for a line it expects rather than for a time. POSIX only.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace irtouch::test {

class ChildProgram {
public:
    // Starts `argv` (argv[0] a path). Its standard input is /dev/null; it starts with every
    // signal unblocked and the stop signals at their defaults, as a shell starts a command in
    // the foreground (a caller started in the background ignores SIGINT, and the child would
    // inherit that).
    explicit ChildProgram(const std::vector<std::string>& argv) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, stops;
        sigemptyset(&none);
        sigemptyset(&stops);
        for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, signal);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &stops);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (::posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_stdout = out[0];
        m_errors = std::thread([this, fd = err[0]] { ReadErrors(fd); });
    }
    ~ChildProgram() {
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        CloseOutput();
        if (m_errors.joinable()) m_errors.join();
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The read end of the program's standard output; the caller reads it (or closes it, as a
    // reader that leaves).
    int Output() const { return m_stdout; }
    void CloseOutput() {
        if (m_stdout >= 0) ::close(m_stdout);
        m_stdout = -1;
    }
    void Signal(int signal) { ::kill(m_pid, signal); }

    // Waits until a line of its standard error satisfies `wanted` (or the program closed it);
    // returns the line, empty when none came.
    std::string WaitForLine(const std::function<bool(const std::string&)>& wanted,
                            std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        std::unique_lock lock(m_mutex);
        std::string found;
        m_changed.wait_for(lock, limit, [&] {
            for (const std::string& line : m_lines)
                if (wanted(line)) {
                    found = line;
                    return true;
                }
            return m_errorsClosed;
        });
        return found;
    }
    // Waits until `count` lines of its standard error satisfy `wanted` (or the program closed
    // it); returns how many do.
    std::size_t WaitForLines(const std::function<bool(const std::string&)>& wanted, std::size_t count,
                             std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        std::unique_lock lock(m_mutex);
        std::size_t found = 0;
        m_changed.wait_for(lock, limit, [&] {
            found = 0;
            for (const std::string& line : m_lines) found += wanted(line) ? 1 : 0;
            return found >= count || m_errorsClosed;
        });
        return found;
    }
    // Every line of its standard error so far.
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::string AllLines() {
        std::string all;
        for (const std::string& line : Lines()) all += line + "\n";
        return all;
    }

    // Waits for it to end; its exit status, or 128 + the signal that ended it.
    int Wait() {
        if (m_waited) return m_status;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_waited = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

private:
    void ReadErrors(int fd) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            std::lock_guard lock(m_mutex);
            while ((end = pending.find('\n')) != std::string::npos) {
                m_lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            m_changed.notify_all();
        }
        ::close(fd);
        std::lock_guard lock(m_mutex);
        if (!pending.empty()) m_lines.push_back(pending);
        m_errorsClosed = true;
        m_changed.notify_all();
    }

    pid_t m_pid = -1;
    int m_stdout = -1;
    bool m_waited = false;
    int m_status = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_errorsClosed = false;
    std::thread m_errors;
};

}  // namespace irtouch::test
