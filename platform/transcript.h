#pragma once
// A transcript of every report that crosses a HID channel, one report a line:
//   <milliseconds since start> <direction> <hex bytes>
// where the direction is '>' host to device, '<' device to host, or '!' device to host but
// dropped unread: a stale report found waiting when a command was about to be written.
// Real backends and the simulated bus write the same format, through TracingHidPlatform.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hid_platform.h"

namespace irtouch {

class Transcript {
public:
    enum class Direction : char { HostToDevice = '>', DeviceToHost = '<', Dropped = '!' };

    // Opens `path` for writing (truncating it). Check IsOpen(); Error() says why it is not.
    explicit Transcript(const std::string& path);
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    // Why the file could not be opened, or why the first line that failed could not be written
    // ("FILE: the system's reason"); empty while every line has been written. Records come from
    // the worker thread, so this may be asked from any thread at any time.
    std::string Error() const;

    // Writes one line. After a line that could not be written, the transcript records nothing
    // more: a transcript with a hole in it would read as reports that never crossed the link.
    void Record(Direction direction, const uint8_t* bytes, size_t length);

private:
    const std::string m_path;
    std::FILE* m_file = nullptr;
    std::string m_error;  // guarded by m_mutex once the file is open
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_start;
    mutable std::mutex m_mutex;
};

// Wraps any platform and records every completed transfer of its handles in a transcript.
class TracingHidPlatform final : public HidPlatform {
public:
    TracingHidPlatform(HidPlatform& inner, Transcript& transcript)
        : m_inner(inner), m_transcript(transcript) {}

    std::vector<std::string> EnumerateInterfaces() override;
    OpenResult Open(const std::string& path, HidAccess access) override;
    HidLocation Locate(const std::string& path) override { return m_inner.Locate(path); }
    PortClaim ClaimPort(const std::string& port) override { return m_inner.ClaimPort(port); }

private:
    HidPlatform& m_inner;
    Transcript& m_transcript;
};

}  // namespace irtouch
