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
    const std::string& Error() const { return m_error; }

    void Record(Direction direction, const uint8_t* bytes, size_t length);

private:
    std::FILE* m_file = nullptr;
    std::string m_error;
    std::chrono::steady_clock::time_point m_start;
    std::mutex m_mutex;
};

// Wraps any platform and records every completed transfer of its handles in a transcript.
class TracingHidPlatform final : public HidPlatform {
public:
    TracingHidPlatform(HidPlatform& inner, Transcript& transcript)
        : m_inner(inner), m_transcript(transcript) {}

    std::vector<std::string> EnumerateInterfaces() override;
    OpenResult Open(const std::string& path, HidAccess access) override;

private:
    HidPlatform& m_inner;
    Transcript& m_transcript;
};

}  // namespace irtouch
