#include "viewer/display/damage_list.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace irtouch {
namespace {

bool Covered(const DamageList& list, const DamageBox& box) {
    if (list.All()) return true;
    for (const DamageBox& b : list)
        if (b.x0 <= box.x0 && b.y0 <= box.y0 && b.x1 >= box.x1 && b.y1 >= box.y1) return true;
    return false;
}

// However boxes are joined, merged or cut down to a few, every box that went in stays covered.
TEST(DamageList, EveryBoxAddedStaysCoveredThroughJoinsOverflowMergesAndLimits) {
    std::mt19937 rng(5);
    std::vector<DamageBox> added;
    DamageList list;
    DamageList other;
    for (int i = 0; i < 3000; ++i) {  // more than the list holds
        const int32_t x = static_cast<int32_t>(rng() % 1900);
        const int32_t y = static_cast<int32_t>(rng() % 800);
        const DamageBox box{x, y, x + 1 + static_cast<int32_t>(rng() % 20),
                            y + 1 + static_cast<int32_t>(rng() % 30)};
        added.push_back(box);
        (i % 2 == 0 ? list : other).Add(box, static_cast<int32_t>(y / 128));
    }
    EXPECT_LE(list.Size(), DamageList::kCapacity);
    list.Merge(other);
    for (const DamageBox& box : added) ASSERT_TRUE(Covered(list, box));
    for (const std::size_t limit : {std::size_t{64}, std::size_t{7}, std::size_t{1}}) {
        DamageList limited = list;
        limited.LimitTo(limit);
        EXPECT_LE(limited.Size(), limit);
        for (const DamageBox& box : added) ASSERT_TRUE(Covered(limited, box)) << limit;
    }
}

TEST(DamageList, NeighboursOfABandJoinOnlyWhenLittleIsWasted) {
    DamageList list;
    list.Add({0, 100, 9, 110}, 1);
    list.Add({10, 102, 19, 112}, 1);  // beside it, nearly the same rows: joined
    EXPECT_EQ(list.Size(), 1u);
    list.Add({20, 10, 29, 20}, 1);  // beside it but ninety rows higher: kept apart
    list.Add({30, 100, 39, 110}, 2);  // another band
    list.Add({10, 0, 0, 10}, 2);      // empty: ignored
    EXPECT_EQ(list.Size(), 3u);

    DamageList all;
    all.SetAll();
    list.Merge(all);
    EXPECT_TRUE(list.All());
    EXPECT_FALSE(list.Empty());
}

}  // namespace
}  // namespace irtouch
