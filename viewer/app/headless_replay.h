#pragma once
// Looking at a recording without a window: what it holds, and one of its frames drawn as the
// window draws it, with the recording's first frame as the reference frame. The recording is a
// file, or a stream read to its end: standard input ("-") or a named pipe.

#include <cstdint>
#include <cstdio>
#include <string>

namespace irtouch {

struct ReplayOptions {
    std::string path;          // "-": standard input
    uint64_t frame = 1;        // 1 is the first frame
    std::string snapshotPath;  // where the picture goes, as PNG; empty for none
    int screenWidth = 1920;
    int screenHeight = 1080;
    int standardInput = 0;     // the descriptor "-" reads: standard input, or a test's pipe
};

// Exit status: 0 when the recording was read (and the picture written); 1 when the file or
// stream is refused (a stream at once, by its first bytes), cannot be read, has no such frame,
// or the picture cannot be written.
// Failures and warnings go to `err`; null: with the other lines.
int RunHeadlessReplay(const ReplayOptions& options, std::FILE* out, std::FILE* err = nullptr);

}  // namespace irtouch
