/*
 * Draws a stack of thin horizontal bars, where a running row counter places each bar one step from
 * the previous one. DrawLagBars walks the connections twice in display order, first for store lag
 * and then for reported lag, and DrawLagBar turns a row and a frame count into one or two
 * rectangles. The batch is flushed once, after the last bar.
 */
#include "ui/lag_bars.h"

#include "net/connections.h"
#include "net/store_ring.h"
#include "ui/interface_boxes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qv {

namespace {

constexpr float kLagBarsLeft = 0.3f;
constexpr float kLagBarsTop = -0.99f;
constexpr float kLagBarRowStep = 0.005f;
constexpr float kLagBarThickness = 0.003f;
constexpr uint32_t kLagBarNearFrames = 100;
// 250 frames give 100 * 0.0006 + 150 * 0.00006 = 0.069 units.
constexpr float kLagBarNearPerFrame = 0.0006f;
constexpr float kLagBarBeyondPerFrame = 0.00006f;

constexpr uint32_t kLagBarOwnColour = 0xFFA0FFA0;      // light green
constexpr uint32_t kLagBarOtherColour = 0xFFE0E0E0;    // light grey
constexpr uint32_t kLagBarBeyondColour = 0xFFFF6060;   // red
constexpr uint32_t kLagBarDelayColour = 0xFFFFE080;    // yellow
constexpr uint32_t kLagBarReportedColour = 0xFF80C0FF; // light blue

// One bar on row `row`; the part beyond 100 frames in red.
void DrawLagBar(int32_t row, uint32_t frames, uint32_t colour) {
    // The counts are unsigned, so without this limit the subtraction below would wrap for fewer
    // than 100 frames.
    const uint32_t nearFrames = std::min(frames, kLagBarNearFrames);
    const float near = kLagBarNearPerFrame * static_cast<float>(nearFrames);
    const float beyond = kLagBarBeyondPerFrame * static_cast<float>(frames - nearFrames);
    const float y0 = kLagBarsTop + kLagBarRowStep * static_cast<float>(row);
    const float y1 = y0 + kLagBarThickness;
    if (near > 0) DrawFilledRect(kLagBarsLeft, y0, kLagBarsLeft + near, y1, colour);
    if (beyond > 0) DrawFilledRect(kLagBarsLeft + near, y0, kLagBarsLeft + near + beyond, y1, kLagBarBeyondColour);
}

} // namespace

void DrawLagBars() {
    // The clamp keeps the loops inside the connection array; at zero or less only the delay bar is
    // left.
    const int32_t count = std::clamp(g_connections.count, 0, kMaxConnections);
    int32_t row = 0;
    for (int32_t position = 0; position < count; ++position) {
        const int32_t index = ConnAtDisplayPosition(position);
        const Conn& conn = g_connections.connections[static_cast<size_t>(index)];
        DrawLagBar(row++, conn.storeLag, index == g_connections.ownIndex ? kLagBarOwnColour : kLagBarOtherColour);
    }
    // With 3 connections: rows 0 to 2, row 3 empty, the delay on row 4, reported lags from row 5.
    ++row; // a gap between the two groups
    DrawLagBar(row++, g_netFrames.minFrameDelay, kLagBarDelayColour);
    for (int32_t position = 0; position < count; ++position) {
        const Conn& conn = g_connections.connections[static_cast<size_t>(ConnAtDisplayPosition(position))];
        DrawLagBar(row++, conn.reportedLag, kLagBarReportedColour);
    }
    FlushInterfaceBatch();
}

} // namespace qv
