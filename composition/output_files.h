#pragma once
// The files a headless run writes (--record, --snapshot, --trace, --json, --junit): prepared
// before the run and written whole after it, each write's result looked at.

#include <QByteArray>
#include <cstdio>
#include <string>
#include <utility>

namespace irtouch {

// Empty when `path` can be written; otherwise the reason in plain words. A file is created, or
// emptied, right away, so that a folder that does not exist or a file without the right to
// write ends a run before the controller is greeted rather than after the frames, and a stale
// report of an earlier run does not stay behind. A named pipe is left alone: opening and closing
// it would end its reader's input; it is refused when written if nothing reads from it. "-", the
// standard output, needs nothing.
std::string PrepareOutputFile(const std::string& path);

// A report's file, opened when the run begins and held open until the report is written at its
// end: a named pipe is taken only when a program reads from it, and then stays open, so that its
// reader waits for the report rather than seeing the end of an empty one; a regular file is
// created, or emptied, at once.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Empty when `path` is open for writing; otherwise the reason in plain words.
    std::string Open(const std::string& path);
    bool IsOpen() const { return m_file != nullptr; }
    // Writes `bytes` as the whole file and closes it; empty when every byte reached it,
    // otherwise the system's reason.
    std::string Write(const QByteArray& bytes);

private:
    std::FILE* m_file = nullptr;
};

// Where a report goes: a file (held as OutputFile holds it), standard output ("-"), or nowhere
// (an empty path).
class ReportDestination {
public:
    explicit ReportDestination(std::string path) : m_path(std::move(path)) {}
    bool Wanted() const { return !m_path.empty(); }
    bool OnStandardOutput() const { return m_path == "-"; }
    const std::string& Path() const { return m_path; }
    // Opens the file before the run; empty when it is ready (standard output and nowhere
    // always are), otherwise the reason.
    std::string Open();
    // Writes the whole report, opening the file now where it was not opened before; empty
    // when it was all written, otherwise the reason. On standard output its loss is found
    // when the stream is flushed at the end.
    std::string Write(const QByteArray& bytes, std::FILE* standardOutput);

private:
    std::string m_path;
    OutputFile m_file;
};

// Writes `bytes` as the whole file; empty when every byte reached the file, otherwise the
// system's reason ("No space left on device"). A named pipe that no program reads from is
// refused at once rather than waited on.
std::string WriteOutputFile(const std::string& path, const QByteArray& bytes);

}  // namespace irtouch
