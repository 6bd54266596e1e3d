// The number-plate slots: shared by equal texts, the first free one for a new
// text, slot 0 with a message when all are taken, none without a device.
#include "gfx/number_plates.h"

#include "core/message_lines.h"
#include "gfx/messages.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

std::string LastMessageLine() {
    const MessageArea& area = g_messageArea;
    return area.lineCount > 0 ? area.live[area.lineCount - 1].text : "";
}

TEST(NumberPlates, SharedByTextFirstFreeElseSlotZero) {
    EXPECT_EQ(AcquireNumberPlate("QV 123"), -1); // no device, no plates
    ReleaseNumberPlate(-1);

    test::RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    std::vector<int32_t> held;
    held.push_back(AcquireNumberPlate("QV 123"));
    held.push_back(AcquireNumberPlate("QV 123"));
    EXPECT_EQ(held[0], held[1]);
    EXPECT_EQ(NumberPlate(held[0]).useCount, 2u);
    // Only the first 8 bytes count: the field is not always terminated.
    held.push_back(AcquireNumberPlate("ABCDEFGH-one"));
    EXPECT_EQ(AcquireNumberPlate("ABCDEFGH-two"), held.back());
    held.push_back(held.back());
    EXPECT_EQ(std::string(NumberPlate(held.back()).text.data(), 8), "ABCDEFGH");

    // Every other slot taken by a text of its own, then one more.
    for (int32_t i = 0; held.size() < kNumberPlateSlots + 2u; ++i) {
        const int32_t slot = AcquireNumberPlate(("P" + std::to_string(i)).c_str());
        EXPECT_NE(slot, held[0]);
        EXPECT_EQ(NumberPlate(slot).useCount, 1u);
        held.push_back(slot);
    }
    const uint32_t slot0Uses = NumberPlate(0).useCount;
    EXPECT_EQ(AcquireNumberPlate("ONE MORE"), 0);
    EXPECT_EQ(LastMessageLine(), msg::CouldNotGetNumberPlate);
    EXPECT_EQ(NumberPlate(0).useCount, slot0Uses + 1);
    held.push_back(0);

    // Released, every slot is free again: a new text takes the first, a known one its own.
    for (int32_t slot : held) ReleaseNumberPlate(slot);
    ReleaseNumberPlate(held[0]); // never below 0
    for (int32_t slot = 0; slot < kNumberPlateSlots; ++slot) EXPECT_EQ(NumberPlate(slot).useCount, 0u);
    EXPECT_EQ(AcquireNumberPlate("QV 123"), held[0]);
    const int32_t fresh = AcquireNumberPlate("FRESH");
    EXPECT_EQ(fresh, held[0] == 0 ? 1 : 0);
    EXPECT_STREQ(NumberPlate(fresh).text.data(), "FRESH");
    ReleaseNumberPlate(held[0]);
    ReleaseNumberPlate(fresh);
}

} // namespace
} // namespace qv
