#include "viewer/app/stream_follower.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/input_stream.h"

namespace irtouch {

struct StreamFollower::Shared {
    std::mutex mutex;
    bool alive = true;  // false once the follower has gone: nothing is handed over any more
    Post post;
    std::function<void(Piece)> take;

    // Hands `piece` to the window's thread unless the follower has gone; false then.
    bool Hand(const std::shared_ptr<Shared>& self, Piece piece) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!alive) return false;
        post([self, piece = std::move(piece)]() mutable {
            std::function<void(Piece)> take;
            {
                const std::lock_guard<std::mutex> lock(self->mutex);
                if (!self->alive) return;
                take = self->take;
            }
            take(std::move(piece));
        });
        return true;
    }

    bool Alive() {
        const std::lock_guard<std::mutex> lock(mutex);
        return alive;
    }
};

StreamFollower::StreamFollower(const std::string& path, Post post,
                               std::function<void(Piece)> take)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->post = std::move(post);
    m_shared->take = std::move(take);
    std::thread([shared = m_shared, path] {
        // Opened here: a named pipe's open waits for its writer.
        InputStream input(path);
        if (!input.IsOpen()) {
            shared->Hand(shared, {{}, true, input.Name() + ": " + input.Error()});
            return;
        }
        std::vector<uint8_t> buffer(64 * 1024);
        for (;;) {
            const long long got = input.Read(buffer.data(), buffer.size());
            if (got > 0) {
                Piece piece;
                piece.bytes.assign(buffer.begin(), buffer.begin() + got);
                if (!shared->Hand(shared, std::move(piece))) return;
            } else if (got == 0 && input.IsRegularFile()) {
                // The end of what the file holds now; its writer may add more.
                if (!shared->Alive()) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } else {
                shared->Hand(shared, {{}, true, got < 0 ? input.Name() + ": " + input.Error() : ""});
                return;
            }
        }
    }).detach();
}

StreamFollower::~StreamFollower() {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->alive = false;
}

}  // namespace irtouch
