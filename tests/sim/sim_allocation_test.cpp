// Streaming through the bus must not touch the heap: the viewer sends about 75 request/reply
// pairs per frame. This binary replaces the global allocator to count allocations, which is why
// it is separate from the other simulator tests.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sim/sim_bus.h"
#include "tests/sim/sim_test_support.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Kept out of line: inlined into a caller, GCC would see free() meet a pointer from new and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace irtouch::sim {
namespace {

using namespace irtouch::sim::testing;

class CountedAllocations {
public:
    CountedAllocations() {
        g_allocations.store(0);
        g_counting.store(true);
    }
    ~CountedAllocations() { g_counting.store(false); }
    long Count() const { return g_allocations.load(); }
};

TEST(SimBusAllocation, StreamingFramesAllocatesNothing) {
    for (const uint32_t latencyUs : {0u, 100u}) {
        SCOPED_TRACE(latencyUs);
        SimBus bus;
        ControllerOptions options = Options(kChecked, {SignalKind::Touch, 0}, 400, 240);
        options.latencyUs = latencyUs;
        options.faults = {{FaultKind::BadSum, 5}};  // faults are looked up on every report
        bus.AddController(options);
        auto write = bus.Open("sim:0", HidAccess::Write).handle;
        auto read = bus.Open("sim:0", HidAccess::Read).handle;
        ASSERT_TRUE(write && read);

        // 640 channels make 12 packets of 55 bytes, the last one of 35.
        const auto frame = [&] {
            for (uint8_t index = 0; index < 12; ++index) {
                const Report request = PacketRequest(true, index, index == 11 ? 35 : 55);
                ASSERT_EQ(write->Write(request.data(), request.size(), 1000), TransferResult::Ok);
                Report reply;
                size_t received = 0;
                ASSERT_EQ(read->Read(reply.data(), reply.size(), 1000, received),
                          TransferResult::Ok);
            }
        };
        frame();  // anything made once, on first use, is made here
        {
            const CountedAllocations counted;
            for (int i = 0; i < 5; ++i) frame();
            EXPECT_EQ(counted.Count(), 0);
        }
    }
}

}  // namespace
}  // namespace irtouch::sim
