#pragma once
// Plays udev's part for the watcher's tests: broadcasts device events, in the message format
// libudev's monitors read, on the netlink group udev announces devices on.
//
// It first moves the calling thread into a network namespace of its own, so that the invented
// events reach only monitors this thread opens afterwards and never the rest of the machine.
// That takes privileges a test may lack; Open then says why, and the test is skipped.

#include <string>

namespace irtouch::testing {

class UdevEventInjector {
public:
    UdevEventInjector() = default;
    ~UdevEventInjector();
    UdevEventInjector(const UdevEventInjector&) = delete;
    UdevEventInjector& operator=(const UdevEventInjector&) = delete;

    // Returns false, with the reason in `error`, when events cannot be injected here.
    bool Open(std::string& error);

    // Broadcasts one event; false with the reason in `error` when it cannot be sent.
    bool Send(const std::string& action, const std::string& subsystem, const std::string& devpath,
              std::string& error);

private:
    int m_socket = -1;
    unsigned long long m_sequence = 0;
};

}  // namespace irtouch::testing
