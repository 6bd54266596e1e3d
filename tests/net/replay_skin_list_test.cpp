// The skins a replay names: one entry per skin, case ignored, at most 64.
#include "net/replay/replay_skin_list.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Drives the global list through AddReplaySkinName and checks it stage by stage. The stages build
// on each other, so their order matters: two entries stand before the long name, which therefore
// lands in entry 2.
TEST(ReplaySkinList, NamesAreJoinedOnceEachAndTheListHoldsSixtyFour) {
    ClearReplaySkinList();
    AddReplaySkinName("FGT", "Blue");
    AddReplaySkinName("fgt", "BLUE");
    AddReplaySkinName("HEL", "Stripes");
    ASSERT_EQ(g_replaySkins.count, 2) << "a name differing only in case is not added";
    EXPECT_STREQ(g_replaySkins.entries[0].name.data(), "FGT_Blue");
    EXPECT_STREQ(g_replaySkins.entries[1].name.data(), "HEL_Stripes");

    AddReplaySkinName("OGT", "AVeryLongSkinNameIndeed");
    EXPECT_EQ(std::string(g_replaySkins.entries[2].name.data()), "OGT_AVeryLongSkinN") << "18 characters";

    // Three entries are in already, so this adds TA2_0, TA2_1 and on until the list is full. The
    // next name must then leave both the count and the last entry as they are.
    for (int32_t i = 0; g_replaySkins.count < kReplaySkinCount; ++i)
        AddReplaySkinName("TA2", std::to_string(i).c_str());
    AddReplaySkinName("TA2", "65th");
    EXPECT_EQ(g_replaySkins.count, kReplaySkinCount);
    EXPECT_STRNE(g_replaySkins.entries[kReplaySkinCount - 1].name.data(), "TA2_65th");

    g_replaySkins.entries[3].requested = 1;
    ClearReplaySkinRequests();
    EXPECT_EQ(g_replaySkins.entries[3].requested, 0);
    ClearReplaySkinList();
    EXPECT_EQ(g_replaySkins.count, 0);
}

} // namespace
} // namespace qv
