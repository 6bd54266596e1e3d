// The layout's route circles and timing lines as a car meets them: route
// checkers passed in order, restricted areas, and the autocross course's
// lines. Circles compare in 16.16 fixed point. Main thread only.
#include "core/message_lines.h"
#include "race/car_race_fields.h"
#include "race/lessons/lesson_state.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "vehicle/car_object.h"
#include "world/layout.h"

#include <cstdlib>

namespace qv {

bool LayoutSetsStartPosition() {
    return g_layout.markers.hasStartPosition;
}

bool LayoutHasCircles() {
    return g_layout.circleCount > 0;
}

int32_t LayoutTimingLineCount() {
    return g_layout.markers.timingLineCount;
}

void CarObject::CheckRouteCircles() {
    for (int32_t i = 0; i < g_layout.circleCount; ++i) {
        if (i == race.lastCircle) continue;
        const LayoutCircle& circle = g_layout.circles[static_cast<size_t>(i)];
        const LayoutObject& record = circle.record;
        // The radius in whole metres squares to about 2^40 in 16.16: compare in 64 bits.
        const int64_t r = int64_t{record.Size()} << 16;
        const int64_t dx = WrapSub(position.x, circle.transform.position.x);
        const int64_t dy = WrapSub(position.y, circle.transform.position.y);
        if (std::llabs(dx) >= r || std::llabs(dy) >= r || dx * dx + dy * dy >= r * r) continue;
        race.lastCircle = static_cast<uint8_t>(i);
        if ((record.flags & kLayoutFlagMarker) != 0) {
            AddSystemLine(msg::RestrictedAreaShort, kColourError);
            ReportRouteViolation(RACE_EXIT_RESTRICTED_AREA);
        } else if (record.heading > race.routeProgress) {
            AddSystemLine(msg::WrongRouteShort, kColourError);
            ReportRouteViolation(RACE_EXIT_WRONG_ROUTE);
        } else if (record.heading == race.routeProgress) {
            ++race.routeProgress;
        }
    }
}

void CarObject::CheckLayoutTimingLine() {
    const LayoutMarkers& markers = g_layout.markers;
    const int32_t n = markers.timingLineCount;
    const int32_t c = race.nextLine == n + 1 ? 0 : race.nextLine - 1;
    if (c < 0 || c >= n) return;
    // A lesson course that ends by stopping finishes where the car stands still past its last line.
    if (c == 0 && LessonRuns() && g_lessonRules.stopToFinish) {
        if (standstill != 0) CrossTimingLine(1);
        return;
    }
    const TimingLine& line = markers.lines[static_cast<size_t>(c)];
    const int64_t dx = WrapSub(position.x, line.point.x);
    const int64_t dy = WrapSub(position.y, line.point.y);
    const int64_t a = (dx * line.forwardX + dy * line.forwardY) >> 16;
    if (a < 1) {
        race.behindLine = 1;
        return;
    }
    if (!race.behindLine) return;
    race.behindLine = 0;
    const int64_t across = (dx * line.acrossX + dy * line.acrossY) >> 16;
    if (std::llabs(a) > line.halfWidth || std::llabs(across) > line.halfWidth) return;
    if (c == 0) {
        if (race.routeProgress != CountRouteCheckers()) {
            AddSystemLine(msg::WrongRouteShort, kColourError);
            ReportRouteViolation(RACE_EXIT_WRONG_ROUTE);
        }
        race.routeProgress = 0;
        race.lastCircle = 255;
    }
    CrossTimingLine(c + 1);
    race.speedAtLayoutLine = speed;
}

} // namespace qv
