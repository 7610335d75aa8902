#include "platform/transcript.h"

#include <cerrno>
#include <cstring>

#include "platform/file_open.h"

namespace irtouch {

Transcript::Transcript(const std::string& path)
    : m_path(path), m_start(std::chrono::steady_clock::now()) {
    // Opened so that a named pipe nothing reads from is refused at once rather than waited on.
    std::string why;
    m_file = OpenFileForWriting(path, why);
    if (m_file == nullptr) m_error = path + ": " + why;
}

std::string Transcript::Error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

Transcript::~Transcript() {
    if (m_file != nullptr) std::fclose(m_file);
}

void Transcript::Record(Direction direction, const uint8_t* bytes, size_t length) {
    if (m_file == nullptr) return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    // One line is built in a fixed buffer: a report is at most a few hundred bytes here, and a
    // longer one is cut rather than allocated for.
    char line[32 + 3 * 1024];
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - m_start)
                        .count();
    int n = std::snprintf(line, sizeof line, "%lld %c", static_cast<long long>(ms),
                          static_cast<char>(direction));
    size_t pos = static_cast<size_t>(n);
    for (size_t i = 0; i < length && pos + 4 < sizeof line; ++i) {
        line[pos++] = ' ';
        line[pos++] = kHex[bytes[i] >> 4];
        line[pos++] = kHex[bytes[i] & 0x0F];
    }
    line[pos++] = '\n';
    std::lock_guard lock(m_mutex);
    if (m_failed) return;
    // Every line is flushed at once, so a full disk or a broken file shows at the line it hits
    // and the transcript of a run that ends abruptly still holds every report before the end.
    errno = 0;
    if (std::fwrite(line, 1, pos, m_file) != pos || std::fflush(m_file) != 0) {
        m_failed = true;
        m_error = m_path + ": " + (errno != 0 ? std::strerror(errno) : "write failed");
    }
}

namespace {

class TracingHidHandle final : public HidHandle {
public:
    TracingHidHandle(std::unique_ptr<HidHandle> inner, Transcript& transcript)
        : m_inner(std::move(inner)), m_transcript(transcript) {}

    bool GetAttributes(HidAttributes& out) override { return m_inner->GetAttributes(out); }
    bool GetCaps(HidCaps& out) override { return m_inner->GetCaps(out); }

    TransferResult Write(const uint8_t* data, size_t length, int timeoutMs) override {
        const TransferResult result = m_inner->Write(data, length, timeoutMs);
        if (result == TransferResult::Ok)
            m_transcript.Record(Transcript::Direction::HostToDevice, data, length);
        return result;
    }

    TransferResult Read(uint8_t* buffer, size_t capacity, int timeoutMs,
                        size_t& received) override {
        const TransferResult result = m_inner->Read(buffer, capacity, timeoutMs, received);
        if (result == TransferResult::Ok)
            m_transcript.Record(Transcript::Direction::DeviceToHost, buffer, received);
        return result;
    }

    TransferResult DropWaiting(uint8_t* buffer, size_t capacity, size_t& received) override {
        const TransferResult result = m_inner->DropWaiting(buffer, capacity, received);
        if (result == TransferResult::Ok)
            m_transcript.Record(Transcript::Direction::Dropped, buffer, received);
        return result;
    }

    bool SetOutputReport(const uint8_t* data, size_t length) override {
        const bool ok = m_inner->SetOutputReport(data, length);
        if (ok) m_transcript.Record(Transcript::Direction::HostToDevice, data, length);
        return ok;
    }

private:
    std::unique_ptr<HidHandle> m_inner;
    Transcript& m_transcript;
};

}  // namespace

std::vector<std::string> TracingHidPlatform::EnumerateInterfaces() {
    return m_inner.EnumerateInterfaces();
}

OpenResult TracingHidPlatform::Open(const std::string& path, HidAccess access) {
    OpenResult result = m_inner.Open(path, access);
    if (result.handle)
        result.handle = std::make_unique<TracingHidHandle>(std::move(result.handle), m_transcript);
    return result;
}

}  // namespace irtouch
