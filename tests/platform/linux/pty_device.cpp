#include "tests/platform/linux/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace irtouch::test {

namespace {

bool MakeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

PtyDevice::PtyDevice() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) return;
    m_terminalPath = name;
    m_terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_terminal < 0 || !MakeRaw(m_terminal) || !MakeRaw(m_master)) {
        if (m_terminal >= 0) ::close(m_terminal);
        m_terminal = -1;
    }
}

PtyDevice::~PtyDevice() {
    if (m_terminal >= 0) ::close(m_terminal);
    if (m_master >= 0) ::close(m_master);
}

size_t PtyDevice::PendingForHost() const {
    int pending = 0;
    if (::ioctl(m_terminal, FIONREAD, &pending) != 0) return 0;
    return static_cast<size_t>(pending);
}

bool PtyDevice::SendNow(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool PtyDevice::Send(const std::vector<uint8_t>& bytes) {
    const size_t target = PendingForHost() + bytes.size();
    if (!SendNow(bytes)) return false;
    // The terminal layer hands bytes on asynchronously; waiting for them keeps the backend from
    // seeing half a report. The limit only ends a test that would hang; a loaded machine can
    // take its time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PendingForHost() < target) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<uint8_t> PtyDevice::Receive(size_t count, int timeoutMs) {
    std::vector<uint8_t> bytes(count);
    size_t got = 0;
    while (got < count) {
        pollfd entry{m_master, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) <= 0) break;
        const ssize_t n = ::read(m_master, bytes.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

void PtyDevice::FillTowardsDevice() {
    // The terminal side was opened non-blocking, so each round stops once nothing more fits.
    // The terminal layer moves bytes on in the background and frees room as it does, so rounds
    // repeat until one finds no room at all after a pause.
    const std::vector<uint8_t> chunk(4096, 0xAA);
    for (bool tookAny = true; tookAny;) {
        tookAny = false;
        while (::write(m_terminal, chunk.data(), chunk.size()) > 0) tookAny = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void PtyDevice::Unplug() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
}

}  // namespace irtouch::test
