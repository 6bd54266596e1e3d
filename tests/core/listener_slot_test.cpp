#include "core/listener_slot.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qv {
namespace {

class CountListener {
public:
    virtual ~CountListener() = default;
    virtual int32_t Count() { return 0; }
};

class Counting final : public CountListener {
public:
    int32_t Count() override { return ++count; }
    int32_t count = 0;
};

constinit ListenerSlot<CountListener> g_slot;

// Unwired, the defaults answer; a set listener hears every call; null (a
// listener that goes away) brings the defaults back rather than a dangling call.
TEST(ListenerSlot, DefaultsAnswerUntilSetAndAgainAfterNull) {
    EXPECT_EQ(g_slot.Get().Count(), 0);
    Counting counting;
    g_slot.Set(&counting);
    EXPECT_EQ(g_slot.Get().Count(), 1);
    EXPECT_EQ(g_slot.Get().Count(), 2);
    g_slot.Set(nullptr);
    EXPECT_EQ(g_slot.Get().Count(), 0);
    EXPECT_EQ(counting.count, 2);
}

} // namespace
} // namespace qv
