#pragma once
// StreamFollower: reads a recording as it arrives, on a thread of its own, and hands each piece
// to the window's thread: standard input ("-"), a named pipe, or a file that is still growing,
// which is read to its end and then looked at again every tenth of a second, as a file being
// written is followed.
//
// The thread may wait on a read that only the far end can end (standard input while the sender
// says nothing). When the follower goes first, the thread is left to end with the program: it
// hands nothing over any more, and holds nothing of the window's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace irtouch {

class StreamFollower {
public:
    // What the thread hands over: the next bytes, or the end of the stream (with the reason when
    // it could not be read).
    struct Piece {
        std::vector<uint8_t> bytes;
        bool ended = false;
        std::string error;
    };
    // Runs a function on the window's thread, later.
    using Post = std::function<void(std::function<void()>)>;

    // Starts reading `path` ("-": standard input). `take` is called on the window's thread, in
    // order, never after the follower has gone.
    StreamFollower(const std::string& path, Post post, std::function<void(Piece)> take);
    ~StreamFollower();
    StreamFollower(const StreamFollower&) = delete;
    StreamFollower& operator=(const StreamFollower&) = delete;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace irtouch
