#pragma once
// A small record that two threads share whole: one may change it while the other copies it, and
// a copy never mixes old and new fields. Cheap enough for once a frame or once a packet.

#include <mutex>

namespace irtouch {

template <typename T>
class Guarded {
public:
    T Load() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void Store(const T& value) {
        std::lock_guard lock(m_mutex);
        m_value = value;
    }
    // Runs `change` on the value with the lock held, for read-modify-write updates.
    template <typename Change>
    void Update(Change&& change) {
        std::lock_guard lock(m_mutex);
        change(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

}  // namespace irtouch
