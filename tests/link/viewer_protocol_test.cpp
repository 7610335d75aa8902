/*
 * Checks which values select plain or checked framing.
 */
#include "link/viewer_protocol.h"

#include <gtest/gtest.h>

namespace irtouch {
namespace {

TEST(FramingFor, ZeroAndAllOnesArePlain) {
    EXPECT_EQ(FramingFor(0), FramingMode::Plain);
    EXPECT_EQ(FramingFor(0xFFFF), FramingMode::Plain);
    // 0x10000 would pass for zero if cut to 16 bits.
    for (uint32_t v : {1u, 0x0100u, 0x0200u, 0x0288u, 0xFFFEu, 0x10000u})
        EXPECT_EQ(FramingFor(v), FramingMode::Checked) << v;
}

}  // namespace
}  // namespace irtouch
