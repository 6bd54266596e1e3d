/*
 * Feeds one settings line at a time to the reader and checks the three global fields it may
 * change: a number beyond a limit becomes that limit, so ZBD Select 7 gives 3.
 */
#include "gfx/card_settings.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(CardSettings, ValuesAreClampedToTheirRangesAndTheNameIsIgnored) {
    struct Case {
        const char* line;
        int32_t adapter, zbd, simple;
    };
    const Case cases[] = {
        {"ZBD Select 7", 0, 3, 0},      {"ZBD Select -5", 0, -1, 0},  {"Adapter Select -2", 0, -1, 0},
        {"Adapter Select 9", 7, -1, 0}, {"Simple Track 2", 0, -1, 2}, {"Simple Track 3", 0, -1, 2},
        {"Adapter Name 5", 0, -1, 0},   {"ZBD Select 2", 0, 2, 0},
    };
    for (const Case& c : cases) {
        // Starts from defaults each time, so fields the line doesn't set must read 0, -1 and 0.
        g_cardSettings = CardSettings{};
        ReadCardSettingsLine(c.line);
        EXPECT_EQ(g_cardSettings.adapterSelect, c.adapter) << c.line;
        EXPECT_EQ(g_cardSettings.zbdSelect, c.zbd) << c.line;
        EXPECT_EQ(g_cardSettings.simpleTrack, c.simple) << c.line;
    }
    g_cardSettings = CardSettings{};
}

} // namespace
} // namespace qv
