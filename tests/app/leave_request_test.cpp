/*
 * Checks RequestLeave against the global leave, multiplayer and connection state: a repeated
 * request keeps the first one's destination, and a hosting machine cuts its connection list before
 * it leaves. The fixture puts those globals back after each test, because they outlive it.
 */
#include "core/leave_request.h"

#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "ui/entry_screen.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class Leaving : public testing::Test {
protected:
    void TearDown() override {
        g_leaveRequest = {};
        g_multiplayer = {};
        g_connections = {};
        g_hostRestartState = HOST_RESTART_NONE;
    }
};

TEST_F(Leaving, OnlyTheFirstRequestCounts) {
    RequestLeave(1);
    RequestLeave(0);
    EXPECT_EQ(g_leaveRequest.state, LEAVE_LEAVING);
    EXPECT_EQ(g_leaveRequest.toEntry, 1);
}

TEST_F(Leaving, AHostDropsItsGuestsFirst) {
    g_multiplayer.hosting = true;
    g_multiplayer.gameActive = true;
    g_connections.count = 3;
    // The id is set in the last slot, so the test sees a dropped slot cleared as well as left out
    // of the lowered count.
    g_connections.connections[2].id = 7;
    RequestLeave(0);
    EXPECT_EQ(g_leaveRequest.state, LEAVE_HOST_TELLING_GUESTS);
    EXPECT_EQ(g_connections.count, 1); // its own connection stays
    EXPECT_EQ(g_connections.connections[2].id, 0);
    EXPECT_EQ(g_hostRestartState, HOST_RESTART_ENDED);

    // Playing a multiplayer replay is not hosting.
    TearDown();
    g_multiplayer = {true, true, true};
    g_connections.count = 3;
    RequestLeave(0);
    EXPECT_EQ(g_leaveRequest.state, LEAVE_LEAVING);
    EXPECT_EQ(g_connections.count, 3);
}

} // namespace
} // namespace qv
