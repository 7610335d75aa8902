/*
 * Turns file output through C streams into texts a caller can show: an empty string is success,
 * anything else the reason for failure. A caller either names a path for each call, or keeps one
 * handle open between Open and Write in OutputFile. Both ways end in WriteAndClose, which takes
 * over the handle and closes it whatever the outcome. ReportDestination sorts out the empty path
 * and standard output before it touches its held file.
 */
#include "composition/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file_open.h"

namespace irtouch {

std::string PrepareOutputFile(const std::string& path) {
    if (path == "-") return {};
    std::error_code error;
    // With an error code passed, a path that cannot be looked up, such as a file not created yet,
    // counts as no pipe and goes on to the open below.
    if (std::filesystem::is_fifo(path, error)) return {};
    std::string why;
    std::FILE* file = OpenFileForWriting(path, why);
    if (file == nullptr) return why;
    std::fclose(file);
    return {};
}

namespace {

// Writes `bytes` to `file` and closes it; every write's result is looked at, the last buffered
// bytes' included: a full disk shows only when they reach it.
std::string WriteAndClose(std::FILE* file, const QByteArray& bytes) {
    const auto systemReason = [] { return errno != 0 ? std::strerror(errno) : "write failed"; };
    // Cleared so that systemReason cannot report a value left by an earlier call.
    errno = 0;
    const auto size = static_cast<size_t>(bytes.size());
    const bool written =
        std::fwrite(bytes.constData(), 1, size, file) == size && std::fflush(file) == 0;
    std::string reason = written ? std::string() : systemReason();
    // The close runs even after a failed write, and the first reason is kept.
    if (std::fclose(file) != 0 && reason.empty()) reason = systemReason();
    return reason;
}

}  // namespace

std::string WriteOutputFile(const std::string& path, const QByteArray& bytes) {
    std::string why;
    std::FILE* file = OpenFileForWriting(path, why);
    if (file == nullptr) return why;
    return WriteAndClose(file, bytes);
}

OutputFile::~OutputFile() {
    if (m_file != nullptr) std::fclose(m_file);
}

std::string OutputFile::Open(const std::string& path) {
    if (m_file != nullptr) std::fclose(m_file);
    std::string why;
    m_file = OpenFileForWriting(path, why);
    return m_file != nullptr ? std::string() : why;
}

std::string OutputFile::Write(const QByteArray& bytes) {
    if (m_file == nullptr) return "the file was not opened";
    std::FILE* file = m_file;
    // Given up before the write, because WriteAndClose closes the handle and the destructor must
    // not close it again.
    m_file = nullptr;
    return WriteAndClose(file, bytes);
}

std::string ReportDestination::Open() {
    if (!Wanted() || OnStandardOutput()) return {};
    return m_file.Open(m_path);
}

std::string ReportDestination::Write(const QByteArray& bytes, std::FILE* standardOutput) {
    if (!Wanted()) return {};
    if (OnStandardOutput()) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), standardOutput);
        std::fflush(standardOutput);
        return {};
    }
    // Without an earlier successful Open, the file is opened only now.
    std::string why = m_file.IsOpen() ? std::string() : m_file.Open(m_path);
    if (why.empty()) why = m_file.Write(bytes);
    return why;
}

}  // namespace irtouch
