#include "ui/credits_screen.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(CreditsScreen, ScrollHoldsWithCtrlRunsSixTimesFasterWithShiftAndWraps) {
    struct Case {
        float position;
        int32_t frameMs;
        bool shift, ctrl;
        float expected;
    };
    const Case cases[] = {
        {-20.0f, 1000, false, false, -18.5f}, {-20.0f, 1000, true, false, -11.0f}, // six times as far
        {-20.0f, 1000, true, true, -20.0f}, // Ctrl holds them, Shift or not
        {52.0f, 1000, false, false, 0.5f},  // past the last row: the first again
        {10.0f, -40, false, false, 10.0f},  // a clock that went back moves nothing
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(NextCreditsPosition(c.position, c.frameMs, c.shift, c.ctrl), c.expected)
            << c.position << " " << c.frameMs << " shift " << c.shift << " ctrl " << c.ctrl;
}

} // namespace
} // namespace qv
