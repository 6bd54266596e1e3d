// What the game session tells the presentation of its view, and asks of it.
// The race keeps the view mode, the viewed car and the custom view offsets
// (race/game_session.h); the camera that shows them, the look movers that
// glide to the offsets, the cockpit's custom views and the drawing of the
// race frame are the scene's, which fills this in (scene/scene_drawing.h),
// and app/ wires it. Unwired, the race runs unseen: nothing is drawn and the
// custom view has no look function of its own. Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct GameSession;

class RaceViewListener {
public:
    virtual ~RaceViewListener() = default;
    // The view mode was set: the TV view's zoom and roll glide back to 1 and
    // 0, then the viewed car's view applies.
    virtual void ViewModeSet(GameSession& /*session*/) {}
    // The viewed car's view: its custom views (cockpit modes) or a fresh
    // follow camera, and the view layout.
    virtual void ApplyViewedCarView(GameSession& /*session*/) {}
    // The look movers glide to the offsets over `seconds` (0: at once) and
    // take over the cockpit's look; reset, they stand at 0 and the look is
    // the view's own.
    virtual void SetLookMovers(const std::array<float, 6>& /*targets*/, float /*seconds*/) {}
    virtual void ResetLookMovers() {}
    // A race step of the free view (not paused): the free camera's movers glide on.
    virtual void StepFreeCamera(float /*seconds*/) {}
    // The custom view's look function, numbered as "Steer Look ".
    virtual int32_t CustomViewLookFunction() { return 0; }
    // A frame of the race with graphics on a loaded world: the race view,
    // then the in-race display's information text (`frameMs` of it pass).
    virtual void DrawRaceFrame(GameSession& /*session*/, float /*seconds*/, int32_t /*frameMs*/) {}
};

// Null: nobody listens.
void SetRaceViewListener(RaceViewListener* listener);
RaceViewListener& GetRaceViewListener();

} // namespace qv
