#pragma once
// A file that whole lines are added to and that is never rewritten: a log that several programs,
// or several stations on one machine, keep in one file. Every addition goes to the file's end as
// it is at that moment, in one write, while an exclusive advisory lock on the file is held, so
// that two writers' lines never interleave and none overwrites another's.

#include <string>
#include <string_view>

namespace irtouch {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` for adding, creating it (readable by everyone, writable by its owner) where it
    // does not exist; what it holds stays. A link is followed: a user may keep the log elsewhere.
    // Empty when it is open, otherwise the reason in plain words. A named pipe that nothing reads
    // from is refused at once rather than waited on.
    std::string Open(const std::string& path);
    bool IsOpen() const;

    // Adds `bytes` at the end of the file in one write, under the lock. Empty when every byte was
    // written; otherwise the system's reason ("No space left on device"), or how many of the
    // bytes a short write took. On a file system without locks the write goes on without one.
    std::string Append(std::string_view bytes);

private:
    int m_fd = -1;
};

}  // namespace irtouch
