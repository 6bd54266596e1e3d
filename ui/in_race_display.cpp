/*
 * Draws the layer over the race view and picks the one text in its centre. DrawHud is the entry:
 * it settles the display level, draws the parts that this level and the settings allow, then asks
 * ChooseHudCentreText for the centre. That choice is a chain of early returns, so the order of the
 * tests is the priority. g_hud carries the flag hold counts, the lesson text and the shown time
 * between frames, and ResetHudState clears it for the next game. Results tables are formatted into
 * g_resultsTexts, which the labels point into.
 */
#include "ui/in_race_display.h"

#include "core/car_catalogue.h"
#include "core/game_clock.h"
#include "core/leave_request.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/colour_packing.h"
#include "gfx/render_engine.h"
#include "gfx/text/text_layers.h"
#include "net/player_ids.h"
#include "race/car_race_fields.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "scene/view_layout.h"
#include "sound/engine_sound_panel.h"
#include "ui/car_info_diagrams.h"
#include "ui/connections_list.h"
#include "ui/control_list.h"
#include "ui/hud_messages.h"
#include "ui/hud_race_order.h"
#include "ui/hud_text_mode.h"
#include "ui/hud_timing_panel.h"
#include "ui/hud_track_map.h"
#include "ui/info_pages.h"
#include "ui/interface_colours.h"
#include "ui/interface_state.h"
#include "ui/live_settings.h"
#include "ui/pit_instructions.h"
#include "ui/messages.h"
#include "ui/replay_bar.h"
#include "ui/steering_meters.h"
#include "ui/suspension_view.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "world/drive_path.h"
#include "world/wind.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

int32_t g_garagePanel = GARAGE_PANEL_CLOSED;

namespace {

constexpr RgbColour kWhite{255, 255, 255, 0};
constexpr RgbColour kGoGreen{0, 240, 0, 0};
// The start shows "GO" for this long after green.
constexpr int32_t kGoSteps = 200;
// Blinking texts show while this bit of the game milliseconds is set.
constexpr uint32_t kBlinkBit = 1u << 10;
constexpr RgbColour kWrongWayRed{255, 0, 0, 0};
// "Screen Flags ": the race order list shown.
constexpr int32_t kShowRaceOrderFlag = 0x1000;
// "Screen Flags ": the viewed car's pedal bars.
constexpr int32_t kShowPedalsFlag = 0x80;
// "Screen Flags ": the viewed car's steering meter at the bottom centre.
constexpr int32_t kShowSteeringMeterFlag = 0x20000;
constexpr float kSteeringMeterY = 0.98f;
// The pedal bars stand left of the lower right map.
constexpr float kPedalsRight = 0.5f;
constexpr float kPedalsBottom = 0.98f;
// A flag stays shown this many drawn frames after its cause went.
constexpr int32_t kFlagHoldFrames = 100;
// Cars marked slowed this many path nodes ahead of the viewed car bring the yellow flag.
constexpr int32_t kYellowReachNodes = 30;
// The race description shows this long after the game started.
constexpr int32_t kDescriptionMs = 5000;
// The results of a game vote: the session ends, restarts, or qualifying starts.
constexpr uint8_t kVoteRestart = 2;
// Other non-zero results read as the session ending.
constexpr uint8_t kVoteQualify = 3;
// The wrong-way warning shows once the car has faced the wrong way this many steps.
constexpr int32_t kWrongWayShowSteps = 50;

// What the display keeps between frames.
struct HudFrameState {
    RgbColour blueFlag{80, 80, 255, 0};
    RgbColour yellowFlag{255, 255, 120, 0};
    // Frames left to show the blue flag, reloaded while its cause lasts and counted down once per
    // ChooseHudCentreText call.
    int32_t blueFrames = 0;
    int32_t yellowFrames = 0;
    // Counts up to kDescriptionMs, where the race description stops showing.
    int32_t shownMs = 0;
    // Empty means no lesson text, and the flag, pit and start notices get their turn.
    std::array<char, 64> lessonText{};
};
// Replaced as a whole by ResetHudState, so a field added to the struct needs a default that suits
// the start of a game.
HudFrameState g_hud;

// The results table: rows 0.04 high, squeezed to fit above 24 rows.
constexpr float kResultsRowHeight = 0.04f;
constexpr int32_t kResultsFullRows = 24;
constexpr float kResultsTop = -0.75f;
constexpr float kResultsRight = 1.0f;
// Sizes the cell texts, the column edges and the headers together; a new column also needs its
// cell filled in DrawHudResultRows.
constexpr int32_t kResultsColumns = 7;
// Left edges of the columns from the right edge, in row units (the last ends at the edge).
constexpr std::array<float, kResultsColumns + 1> kColumnEdges = {0.6f, 0.55f, 0.35f, 0.3f, 0.2f, 0.1f, 0.05f, 0.0f};

// The labels' texts live until the frame's controls are drawn and listed.
struct ResultsTexts {
    // One buffer per cell, because a label is given a pointer to its text and a shared buffer
    // would show the last text written in all of them. A second table built in the same frame
    // would overwrite the first one's texts.
    std::array<std::array<std::array<char, 32>, kResultsColumns>, kMaxRacePlayers> cells{};
    std::array<char, 16> lapsHeader{};
};
ResultsTexts g_resultsTexts;
RgbColour g_rowColour = kWhite;
RgbColour g_ownRowColour{255, 255, 120, 0};
RgbColour g_fastestColour{160, 255, 160, 0};
RgbColour g_headerColour{255, 150, 20, 0};

const char* PendingActionWord(int32_t action) {
    switch (action) {
    case HOST_ACTION_JOIN:
        return msg::PendingJoin;
    case HOST_ACTION_PITS:
        return msg::PendingPits;
    case HOST_ACTION_SPECTATE:
        return msg::PendingSpectate;
    case HOST_ACTION_RESTART:
        return msg::PendingRestart;
    case HOST_ACTION_QUALIFY:
        return msg::PendingQualify;
    case HOST_ACTION_END_RACE:
        return msg::PendingEndRace;
    default:
        return msg::PendingOk;
    }
}

// The seconds in `steps` race steps, rounded up.
int32_t SecondsUp(int32_t steps) {
    // Adding 99 before the division rounds up: 201 steps give 300 / 100 = 3, and 200 give 299 /
    // 100 = 2. A countdown thus shows 1 until its last step is gone.
    return steps > 0 ? (steps + 99) / 100 : 0;
}

// "Race RESTARTS : 3" while a session change counts down (10 ms frames).
bool SessionChangeText(char* out, size_t size) {
    const GameVoteState& vote = g_gameVotes;
    // A result whose countdown has run out announces nothing, and `out` is then left untouched.
    if (vote.result == 0 || vote.countdown <= 0) return false;
    const bool qualifying = g_sessionKind == SESSION_QUALIFY;
    // A race length of 0 is practice. A restart vote then reads as a race starting, since there is
    // no race under way to restart.
    const bool practice = g_raceState != nullptr && g_raceState->raceLength == 0;
    const char* session = msg::HudSessionRace;
    const char* change = msg::HudSessionEnds;
    if (vote.result == kVoteRestart) {
        change = qualifying || practice ? msg::HudSessionStarts : msg::HudSessionRestarts;
    } else if (vote.result == kVoteQualify) {
        session = msg::HudSessionQualifying;
        change = qualifying ? msg::HudSessionRestarts : msg::HudSessionStarts;
    } else if (qualifying) {
        session = msg::HudSessionQualifying;
    }
    std::snprintf(out, size, "%s %s : %d", session, change, SecondsUp(vote.countdown));
    return true;
}

// What leaving, a session change, a waiting action or the pause puts in the centre.
// This machine's driver is in the race but its car could not be set up.
bool OwnCarMissing() {
    const RaceState* race = g_raceState;
    const GameSession* session = g_gameSession;
    // Replays are left out, so a local player without a car in a recording raises no error text.
    if (race == nullptr || session == nullptr || session->replayPlayback) return false;
    const int32_t own = race->FindFirstLocalHuman();
    return own >= 0 && race->players[static_cast<size_t>(own)].car == nullptr;
}

// Gives the first text that applies, or null so that the viewed car's notices get their turn. The
// session change text sits in a static buffer because its pointer is used after this call returns;
// a later call may overwrite it, so the caller copies it at once.
const char* FirstCentreText() {
    static char changeText[64];
    if (LeavePending()) return msg::HudExiting;
    if (SessionChangeText(changeText, sizeof changeText)) return changeText;
    if (HostActionPending()) return PendingActionWord(PendingHostAction());
    // The bit flips every 1024 ms: off from 0 to 1023, on from 1024 to 2047. In the off half the
    // later tests still run, so a loading text or a notice of the viewed car can show between
    // blinks.
    const bool blinkOn = (g_gameClock.gameMs & kBlinkBit) != 0;
    if (g_replayOutOfSync && blinkOn) return msg::HudReplayOos;
    if (g_paused && blinkOn) return msg::HudPaused;
    if (g_world != nullptr && g_world->IsLoading()) return g_world->ProgressText();
    if (OwnCarMissing()) return msg::HudCarError;
    return nullptr;
}

// A car marked slowed or stopped lies 1..30 path nodes ahead of `viewed`.
bool SlowedCarAhead(const CarObject& viewed, const RaceState& race) {
    if (g_world == nullptr || g_world->configPath == nullptr || viewed.pathNode < 0) return false;
    const int32_t loop = g_world->configPath->loopNodeCount;
    // Without a loop there is no distance to measure, and a zero count would divide by zero in the
    // modulo below.
    if (loop <= 0) return false;
    for (int32_t i = 0; i < race.playerCount; ++i) {
        const CarObject* other = race.players[static_cast<size_t>(i)].car;
        if (other == nullptr || other == &viewed || (other->race.flagBits & 2) == 0 || other->pathNode < 0) continue;
        // The second modulo brings a negative difference back into 0..loop-1, so the distance
        // works across the end of the path. With 200 nodes, the viewed car at 195 and the other at
        // 5: -190 % 200 = -190, plus 200 is 10, so the other is 10 nodes ahead. A car one node
        // behind gives 199 and is passed over.
        const int32_t ahead = ((other->pathNode - viewed.pathNode) % loop + loop) % loop;
        if (ahead >= 1 && ahead <= kYellowReachNodes) return true;
    }
    return false;
}

// The wheels' work items 2..13: even the damage (a single-seater's by axle,
// 2 and 8), odd the tyres (a single-seater's 3 and 9 by axle).
void WheelWorkLine(int32_t index, char* out, size_t size) {
    // An index outside the wheels' items leaves `out` as it was, which for PitStopText is an empty
    // small line.
    if (index < 2 || index > 13) return;
    const bool tyres = (index & 1) != 0;
    // Clearing the low bit pairs a tyre item with the damage item of the same place: index 5
    // becomes 4 and names the left front tyre. Damage is told only by end of the car, so 6 is
    // front and 10 is rear.
    const int32_t item = index & ~1; // 2 front axle, 4 LF, 6 RF, 8 rear axle, 10 LR, 12 RR
    const bool front = item < 8;
    if (!tyres) {
        std::snprintf(out, size, msg::HudWorkDamageTo, front ? msg::HudWorkFront : msg::HudWorkRear);
        return;
    }
    const char* wheel = item == 2    ? msg::HudWorkFront
                        : item == 4  ? msg::HudWorkLeftFront
                        : item == 6  ? msg::HudWorkRightFront
                        : item == 8  ? msg::HudWorkRear
                        : item == 10 ? msg::HudWorkLeftRear
                                     : msg::HudWorkRightRear;
    std::snprintf(out, size, msg::HudWorkTyreChange, wheel);
}

// The pit stop's notice and the work in hand, false when the car makes none.
bool PitStopText(const CarObject& car, int32_t step, HudCentreText& centre) {
    const CarRaceFields& r = car.race;
    // Returning before anything is written lets ChooseHudCentreText go on to the later notices
    // with `centre` still empty.
    if (r.pitWorkIndex == 0) return false;
    const auto format = [&centre](const char* text, int32_t seconds) {
        std::snprintf(centre.text, sizeof centre.text, text, seconds);
    };
    if (r.pitLaneState == PIT_LANE_WORKING) {
        // Refuelling passes no remaining time. Other work counts down to workEndStep: with 350
        // steps to go, 4 seconds are passed.
        if (r.pitWorkIndex == kPitWorkRefuel)
            format(msg::HudPitStop, 0);
        else
            format(msg::HudPitStopTime, SecondsUp(r.workEndStep - step));
    } else if (r.pitLaneState == PIT_LANE_STOP_DONE) {
        // Whole seconds, rounded down unlike the countdown: 1250 steps since firstStopStep give
        // 12. This state returns without a small line, as no work is in hand.
        const int32_t stopped = (step - r.firstStopStep) / 100;
        // A valid penalty goes before the work done. After it, a mask with the stop bit alone
        // means that the car stopped but nothing was worked on.
        if (r.penaltyKind == PENALTY_DRIVE_THROUGH_VALID || r.penaltyKind == PENALTY_STOP_GO_VALID)
            format(msg::HudPitStopPenalty, stopped);
        else if (r.pitWork == (1u << kPitWorkStop))
            format(msg::HudPitStopNoWork, stopped);
        else
            format(msg::HudPitStopFinished, stopped);
        return true;
    } else {
        // In the other lane states the notice carries no time, but the small line below still
        // names the work item.
        format(msg::HudPitStop, 0);
    }
    switch (r.pitWorkIndex) {
    case kPitWorkStop:
        std::snprintf(centre.small, sizeof centre.small, "%s", msg::HudWorkStop);
        break;
    case kPitWorkRefuel:
        std::snprintf(centre.small, sizeof centre.small, "%s", msg::HudWorkRefuel);
        break;
    case kPitWorkSetup:
        std::snprintf(centre.small, sizeof centre.small, "%s", msg::HudWorkSetup);
        break;
    case kPitWorkLightBody:
    case kPitWorkHeavyBody:
        std::snprintf(centre.small, sizeof centre.small, msg::HudWorkDamage,
                      r.pitWorkIndex == kPitWorkLightBody ? msg::HudWorkMinor : msg::HudWorkMajor);
        break;
    default:
        WheelWorkLine(r.pitWorkIndex, centre.small, sizeof centre.small);
        break;
    }
    return true;
}

// Null means that the kind has no notice, and ChooseHudCentreText then goes on to the description
// and the start.
const char* PenaltyNotice(uint8_t kind) {
    switch (kind) {
    case PENALTY_DRIVE_THROUGH:
    case PENALTY_DRIVE_THROUGH_VALID:
        return msg::HudDriveThrough;
    case PENALTY_STOP_GO:
    case PENALTY_STOP_GO_VALID:
        return msg::HudStopGo;
    case PENALTY_30_SECONDS:
        return msg::Hud30Seconds;
    case PENALTY_45_SECONDS:
        return msg::Hud45Seconds;
    default:
        return nullptr;
    }
}

// Throttle, brake, clutch and handbrake as the car's control channels have them.
void DrawViewedCarPedals(const CarObject& car) {
    const auto share = [&car](int32_t channel) {
        // A channel value of 65535 becomes 1 and 32768 about 0.5.
        return static_cast<float>(car.controls[static_cast<size_t>(channel)]) / 65535.0f;
    };
    DrawPedalBars(share(CTRL_HANDBRAKE), share(CTRL_CLUTCH), share(CTRL_BRAKE), share(CTRL_THROTTLE), kPedalsRight,
                  kPedalsBottom);
}

// The steering the driver asks for and the wheels' angle, against the setup's lock.
SteeringMeter ViewedCarSteering(const CarObject& car) {
    SteeringMeter meter;
    // An angle that is not finite would carry on into the meter's drawing, so it reads as centred.
    meter.valueA = std::isfinite(car.steerTarget) ? car.steerTarget : 0;
    meter.valueB = std::isfinite(car.steerAngle) ? car.steerAngle : 0;
    constexpr float kRadiansPerDegree = 0.017453292f;
    // maxLock is in degrees and is converted to radians to match the angles: 36 degrees give about
    // 0.63. Without a setup, or with a lock of 0, the scale falls back to 1 and so stays positive.
    const float lock = car.setup != nullptr ? static_cast<float>(car.setup->maxLock) * kRadiansPerDegree : 0;
    meter.fullScale = lock > 0 ? lock : 1;
    return meter;
}

// "track [reversed] : race kind".
void FormatRaceDescription(const RaceState& race, char* out, size_t size) {
    char track[48];
    if (race.reversed != 0)
        std::snprintf(track, sizeof track, "%.31s [%s]", race.trackName.data(), msg::HudReversed);
    else
        std::snprintf(track, sizeof track, "%.31s", race.trackName.data());
    char kind[32];
    // The first match wins: a lesson or hot lapping hides the session's length, and practice, with
    // its length of 0, must be caught before the length is read as laps.
    if (InTrainingLesson()) {
        std::snprintf(kind, sizeof kind, "%s", msg::HudTraining);
    } else if (race.hotLapping != 0) {
        std::snprintf(kind, sizeof kind, "%s", msg::HudHotLapping);
    } else if (g_sessionKind == SESSION_QUALIFY) {
        // The minutes are passed to both texts; snprintf ignores an argument that the chosen text
        // does not use.
        std::snprintf(kind, sizeof kind, race.qualifyMinutes == 1 ? msg::HudOneMinQualifying : msg::HudMinsQualifying,
                      race.qualifyMinutes);
    } else if (race.raceLength == 0) {
        std::snprintf(kind, sizeof kind, "%s", msg::HudPractice);
    } else if (race.raceLength > kRaceLengthHoursBase) {
        // Lengths above kRaceLengthHoursBase stand for hours and those up to it for laps, so the
        // raw number must not be shown as a lap count.
        const int32_t hours = GetRaceHours();
        std::snprintf(kind, sizeof kind, hours == 1 ? msg::HudOneHour : msg::HudHours, hours);
    } else {
        const int32_t laps = race.GetRaceLapCount();
        std::snprintf(kind, sizeof kind, laps == 1 ? msg::HudOneLap : msg::HudLaps, laps);
    }
    // The cuts match the 64 bytes of HudCentreText::text: 40 for the track, 3 for the separator,
    // 20 for the kind and 1 for the terminator.
    std::snprintf(out, size, "%.40s : %.20s", track, kind);
}

// Under the description: "Pit stop required : yes" and the wind's speed, or either alone.
void FormatDescriptionSmallLine(const RaceState& race, char* out, size_t size) {
    char pit[48] = {};
    if (IsPitStopRequired()) std::snprintf(pit, sizeof pit, "%s ^3%s^8", msg::HudPitStopRequired, msg::HudPitRequiredYes);
    char wind[48] = {};
    if (race.wind != kWindSettingNone && std::isfinite(g_wind.baseStrength) && g_wind.baseStrength > 0) {
        // The factors turn metres per second into km/h or mph: a strength of 5 becomes 18 or about
        // 11.2.
        const bool metric = g_driverProfile.speedDisplay != 0;
        std::snprintf(wind, sizeof wind, msg::HudWindSpeed,
                      static_cast<double>(g_wind.baseStrength * (metric ? 3.6f : 2.237f)), metric ? msg::HudKmh : msg::HudMph);
    }
    if (pit[0] != '\0' && wind[0] != '\0')
        std::snprintf(out, size, "%s - %s", pit, wind);
    else
        std::snprintf(out, size, "%s", pit[0] != '\0' ? pit : wind);
}

// A cell on the dark band of the table (extra 1: the text keeps its colour in a boxed frame).
void AddResultsLabel(float x0, float y0, float x1, float y1, const char* text, bool right, RgbColour* style) {
    AddPlainControl(nullptr, x0, y0, x1, y1, {}, text, {}, int32_t{1}, right ? CTL_TEXT_RIGHT : CTL_TEXT, style,
                    nullptr);
}

// "DISQUALIFIED", the winner's total, a gap on the same lap or the laps behind.
void FormatResultTime(char* out, size_t size, const RaceResult& result, const RaceResult& winner) {
    // Tested first, so a disqualified driver in the top row shows this too and not a total.
    if ((result.flags & kResultDisqualified) != 0) {
        std::snprintf(out, size, "%s", msg::ResultsDisqualified);
    } else if (&result == &winner) {
        // The winner is known by address, so both references must point into the same rows; a copy
        // of the winner's row would show as a gap of zero.
        FormatRaceTime(out, size, "", false, static_cast<int32_t>(result.total), 0);
    } else if (result.laps < winner.laps) {
        // Laps go before time: 8 laps against the winner's 10 show as 2 behind, whatever the
        // totals are.
        const int32_t behind = winner.laps - result.laps;
        if (behind == 1)
            std::snprintf(out, size, "%s", msg::ResultsOneLapBehind);
        else
            std::snprintf(out, size, msg::ResultsLapsBehind, behind);
    } else {
        // Both totals are made signed before the subtraction, as an unsigned difference would wrap
        // when this row's total is the smaller.
        FormatRaceTime(out, size, "+", false, static_cast<int32_t>(result.total) - static_cast<int32_t>(winner.total),
                       0);
    }
}

// One tag is shown per row, so the cause of a disqualification hides a time penalty that the row
// also carries.
const char* PenaltyTag(uint8_t flags) {
    if (flags & kResultDriveThroughDq) return "[DT]";
    if (flags & kResultStopGoDq) return "[SG]";
    if (flags & kResultMissingPitStopDq) return "[PIT]";
    if (flags & kResult45Seconds) return "[45]";
    if (flags & kResult30Seconds) return "[30]";
    return "";
}

} // namespace

void ResetHudState() {
    g_garagePanel = GARAGE_PANEL_CLOSED;
    g_hudMessage = {};
    g_hudInfoText = {};
    // Also drops flag hold times and a lesson text left from the last game, and lets the race
    // description show again.
    g_hud = HudFrameState{};
}

void SetLessonStatusText(const char* text) {
    // Copied, so the caller's buffer need not last, and cut to 63 characters. Null counts as
    // empty, which ends the lesson text.
    std::snprintf(g_hud.lessonText.data(), g_hud.lessonText.size(), "%s", text != nullptr ? text : "");
}

// A value of kDescriptionMs or more keeps the race description from showing.
void SetHudShownMs(int32_t ms) {
    g_hud.shownMs = ms;
}

bool NarrowHudLayout() {
    return g_viewLayout.mode != VIEW_LAYOUT_SINGLE;
}

bool DrawVirtualStartLights(int32_t lit) {
    const RaceState* race = g_raceState;
    // The panel goes kGoSteps after green, at the same step as the "GO" text: with 5 seconds of
    // lights that is step 700.
    if (race == nullptr || g_settings.startLights == 0 || race->startLightSeconds == 0 ||
        race->step >= race->startLightSeconds * 100 + kGoSteps)
        return false;
    // Screen units are wider than high: y distances are stretched so the lights are round.
    const float stretch = g_renderEngine.height > 0 ? static_cast<float>(g_renderEngine.width) /
                                                          static_cast<float>(g_renderEngine.height)
                                                    : 1.0f;
    constexpr float kRadius = 0.0158f, kGap = 0.05f;
    const float top = NarrowHudLayout() ? -0.7f : -0.9f;
    const float gapY = kGap * stretch;
    const float centreX = g_settings.startLights == 1 ? -0.45f : 0.45f;
    // The panel is three gaps wide around centreX: 0.45 gives 0.375 to 0.525, with the columns at
    // 0.4, 0.45 and 0.5.
    const float x0 = centreX - kGap * 1.5f;
    DrawRect2D(x0, top, x0 + 3 * kGap, top + 4 * gapY, PackColour(0, 0, 0));
    for (int32_t column = 0; column < 3; ++column) {
        const float x = x0 + kGap * (static_cast<float>(column) + 0.5f);
        for (int32_t row = 0; row < 4; ++row) {
            const bool green = row == 3;
            // Green puts the reds out instead of adding to them. With `lit` at 2 the two upper
            // rows are bright; at kStartLightGreen only the bottom row is.
            const bool bright = green ? lit >= kStartLightGreen : lit < kStartLightGreen && row < lit;
            const uint32_t level = bright ? 255 : 60;
            DrawEllipse2D(16, x, top + gapY * (static_cast<float>(row) + 0.5f), kRadius, kRadius * stretch,
                          green ? PackColour(0, level, 0) : PackColour(level, 0, 0));
        }
    }
    return true;
}

HudCentreText ChooseHudCentreText(const CarObject* viewedCar) {
    HudCentreText centre;
    const auto set = [&centre](const char* text, const RgbColour& colour) {
        std::snprintf(centre.text, sizeof centre.text, "%s", text);
        centre.colour = colour;
    };
    const RaceState* race = g_raceState;
    // The flags' hold times run every frame, whatever is shown.
    bool yellow = false, blue = false;
    // A cause reloads the count before the test and the count falls after it, so the last frame
    // with the cause is the first of the 100 held. A car at or below its pace threshold hides the
    // flag, but the count still runs.
    if (viewedCar != nullptr && race != nullptr) {
        if (SlowedCarAhead(*viewedCar, *race)) g_hud.yellowFrames = kFlagHoldFrames;
        if (viewedCar->race.flagBits & 1) g_hud.blueFrames = kFlagHoldFrames;
        const bool racing = viewedCar->speed > viewedCar->race.paceThreshold;
        yellow = racing && g_hud.yellowFrames > 0;
        blue = racing && g_hud.blueFrames > 0;
    }
    if (g_hud.yellowFrames > 0) --g_hud.yellowFrames;
    if (g_hud.blueFrames > 0) --g_hud.blueFrames;

    // The texts for leaving, votes, pause and loading show only in this mode; the viewed car's
    // notices below do not depend on it.
    if (HudTextMode() == HUD_TEXT_SHOWN) {
        if (const char* first = FirstCentreText()) {
            set(first, kWhite);
            return centre;
        }
    }
    if (viewedCar == nullptr) {
        set(msg::HudNoCars, kWhite);
        return centre;
    }
    const CarRaceFields& fields = viewedCar->race;
    // At 100 steps a second the age limit is half a second, so a short spin raises no warning. A
    // notice from the host raises it at once, whatever the age.
    if (fields.wrongWayWarningAge >= kWrongWayShowSteps || fields.wrongWayNotice[0] != 0) {
        // The host's warning names the action it takes next and why.
        if (const char* action = AutoActionText(fields.wrongWayNotice[2]))
            std::snprintf(centre.text, sizeof centre.text, "%s : %s - %s", msg::HudWarning,
                          AutoActionReasonText(fields.wrongWayNotice[3]), action);
        else
            std::snprintf(centre.text, sizeof centre.text, "%s : %s", msg::HudWarning, msg::HudWrongWay);
        centre.colour = kWrongWayRed;
        return centre;
    }
    if (fields.retired != 0) {
        set(msg::HudRetired, kWhite);
        return centre;
    }
    // Standing here, the lesson's text hides the flags, pit stop, penalties and start countdown,
    // but not the wrong-way warning or retirement.
    if (g_hud.lessonText[0] != '\0') {
        set(g_hud.lessonText.data(), kWhite);
        return centre;
    }
    if (yellow) {
        set(msg::HudYellowFlag, g_hud.yellowFlag);
        return centre;
    }
    if (blue) {
        set(msg::HudBlueFlag, g_hud.blueFlag);
        return centre;
    }
    // The notices from here on need the race's step or settings.
    if (race == nullptr) return centre;
    if (PitStopText(*viewedCar, race->step, centre)) return centre;
    if (const char* notice = PenaltyNotice(fields.penaltyKind)) {
        set(notice, kWhite);
        // Rests on the order of the penalty kinds: those up to the valid stop-go get the pit stop
        // line, and the time penalties do not. A new kind must be placed with this in mind.
        if (fields.penaltyKind <= PENALTY_STOP_GO_VALID)
            std::snprintf(centre.small, sizeof centre.small, "%s", msg::HudPitStopRequired);
        return centre;
    }
    // While the description shows, it takes the place of the start's countdown, so "Ready" and
    // "GO" appear only once its time is over.
    if (g_hud.shownMs < kDescriptionMs) {
        FormatRaceDescription(*race, centre.text, sizeof centre.text);
        FormatDescriptionSmallLine(*race, centre.small, sizeof centre.small);
        centre.colour = kWhite;
        return centre;
    }
    if (race->startLightSeconds == 0) return centre;
    const int32_t green = race->startLightSeconds * 100;
    if (race->step < green) {
        // Rounded up as in SecondsUp: with green at step 500, step 250 gives 349 / 100 = 3, and 1
        // stays until the green.
        std::snprintf(centre.text, sizeof centre.text, msg::HudReady, (green - race->step + 99) / 100);
    } else if (race->step < green + kGoSteps) {
        set(msg::HudGo, kGoGreen);
    }
    return centre;
}

int32_t CurrentOrderResults(const RaceState& race, std::array<RaceResult, kMaxRacePlayers>& rows) {
    int32_t count = 0;
    for (int32_t i = 0; i < race.resultCount && count < kMaxRacePlayers; ++i)
        rows[static_cast<size_t>(count++)] = race.results[static_cast<size_t>(i)];
    for (int32_t place = 0; place < race.orderLength && count < kMaxRacePlayers; ++place) {
        const int32_t slot = race.raceOrder[static_cast<size_t>(place)];
        // A slot outside the players is skipped without being counted, so the rows stay without
        // gaps.
        if (slot < 0 || slot >= race.playerCount) continue;
        const RacePlayer& player = race.players[static_cast<size_t>(slot)];
        const CarObject* car = player.car;
        // A car with a recorded result is already among the rows copied above; adding it here
        // would list its driver twice.
        if (car == nullptr || car->race.resultRecorded != 0) continue;
        RaceResult& row = rows[static_cast<size_t>(count++)];
        // DrawHud passes the same static array each time, so flags and times of an earlier frame
        // must be cleared before the row is filled.
        row = RaceResult{};
        FillResultPlayer(row, player);
        row.laps = car->race.lapsDone;
        // A negative race time is raised to 0, as the cast to unsigned would turn it into a huge
        // total.
        row.total = static_cast<uint32_t>(std::max(car->race.raceTime, 0));
        row.bestLap = car->race.bestLap > 0 ? static_cast<uint32_t>(car->race.bestLap) : 0;
        // Held to what a byte can store: 300 stops would otherwise wrap to 44.
        row.pitStops = static_cast<uint8_t>(std::clamp(car->race.pitStops, 0, 255));
    }
    return count;
}

float DrawHudResults(const RaceState& race, uint8_t ownPlayerId) {
    return DrawHudResultRows(race.results.data(), race.resultCount, race.GetRaceLapCount(), ownPlayerId);
}

float DrawHudResultRows(const RaceResult* results, int32_t rows, int32_t laps, uint8_t ownPlayerId) {
    rows = std::clamp(rows, 0, kMaxRacePlayers);
    // Row height and column widths shrink by the same factor, so the table keeps its right edge
    // and its proportions. With 30 rows u would be 0.8, the rows 0.032 high and the first column's
    // left edge at 1 - 0.6 * 0.8 = 0.52.
    const float u = rows > kResultsFullRows ? static_cast<float>(kResultsFullRows) / static_cast<float>(rows) : 1.0f;
    const float rowHeight = kResultsRowHeight * u;
    const auto edge = [u](int32_t column) { return kResultsRight - kColumnEdges[static_cast<size_t>(column)] * u; };

    uint32_t fastest = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const uint32_t best = results[i].bestLap;
        // 0 stands for no lap time, both in a row and in the running minimum, so it must not win
        // as the smallest value.
        if (best != 0 && (fastest == 0 || best < fastest)) fastest = best;
    }
    if (laps >= 2)
        std::snprintf(g_resultsTexts.lapsHeader.data(), g_resultsTexts.lapsHeader.size(), msg::ResultsLaps, laps);
    const std::array<const char*, kResultsColumns> headers = {
        "",          msg::ResultsDriver,
        msg::ResultsCar,
        msg::ResultsBestLap,
        laps >= 2 ? g_resultsTexts.lapsHeader.data() : msg::ResultsTotal,
        msg::ResultsPit,
        msg::ResultsPenalty,
    };
    float y = kResultsTop;
    for (int32_t c = 0; c < kResultsColumns; ++c)
        AddResultsLabel(edge(c), y, edge(c + 1), y + rowHeight, headers[static_cast<size_t>(c)], c >= 3,
                        &g_headerColour);
    // Gaps and laps behind are measured against row 0, so the rows must come in finishing order.
    const RaceResult& winner = results[0];
    for (int32_t i = 0; i < rows; ++i) {
        y += rowHeight;
        const RaceResult& result = results[i];
        auto& cells = g_resultsTexts.cells[static_cast<size_t>(i)];
        // Only a final result gets its place as a number; the other rows can still change.
        if ((result.flags & kResultFinal) != 0)
            std::snprintf(cells[0].data(), cells[0].size(), "%d", i + 1);
        else
            std::snprintf(cells[0].data(), cells[0].size(), "?");
        std::snprintf(cells[1].data(), cells[1].size(), "%s", result.name.data());
        // Zeroed first because three bytes are copied from carCode without a terminator.
        std::memset(cells[2].data(), 0, cells[2].size());
        std::memcpy(cells[2].data(), &result.carCode, 3);
        if (result.bestLap != 0)
            FormatRaceTime(cells[3].data(), cells[3].size(), "", false, static_cast<int32_t>(result.bestLap), 0);
        else
            cells[3][0] = '\0';
        FormatResultTime(cells[4].data(), cells[4].size(), result, winner);
        std::snprintf(cells[5].data(), cells[5].size(), "%d", result.pitStops);
        std::snprintf(cells[6].data(), cells[6].size(), "%s", PenaltyTag(result.flags));
        RgbColour* rowStyle = result.playerId == ownPlayerId ? &g_ownRowColour : &g_rowColour;
        for (int32_t c = 0; c < kResultsColumns; ++c) {
            // Equal best laps are all highlighted. Testing `fastest` against 0 keeps rows without
            // a lap from matching when nobody has set one.
            RgbColour* style = c == 3 && result.bestLap == fastest && fastest != 0 ? &g_fastestColour : rowStyle;
            AddResultsLabel(edge(c), y, edge(c + 1), y + rowHeight, cells[static_cast<size_t>(c)].data(), c >= 3,
                            style);
        }
    }
    return rowHeight;
}

namespace {

// The connections page (Shift+A) with its buttons and take-over marks, or
// with "Show Names " on the list of names alone while nothing is open over the race.
void DrawConnectionsOverRace(Screen* screen) {
    // An open sub-screen hides the list of names but not the full connections page.
    const bool subScreen = screen != nullptr && screen->subScreen != nullptr;
    if (CurrentOverlayPage() == OVERLAY_CONNECTIONS)
        DrawConnectionList(screen, CONN_LIST_BUTTONS, true, true);
    else if (CurrentOverlayPage() == OVERLAY_NONE && !subScreen && g_settings.showNames == SHOW_NAMES_LIST)
        DrawConnectionList(screen, CONN_LIST_NAMES, false);
}

} // namespace

void DrawHud(CarObject* viewedCar, CarObject* ownCar, Screen* screen, int32_t frameMs) {
    const int32_t level = LessonRunOver() ? DISPLAY_REDUCED : CurrentInRaceDisplayMode();
    // Done before the early return, so a list drawn in the last frame does not still count as
    // drawn once the display is off.
    ClearConnectionListDrawn();
    if (HudTextMode() == HUD_DISPLAY_OFF || level == DISPLAY_OFF) return;
    g_hudMessage.displayRunning = true;
    const bool full = level == DISPLAY_FULL;
    if (g_garagePanel == GARAGE_PANEL_ENGINE_SOUND) DrawEngineSoundEditor(screen, ownCar);
    if (g_garagePanel == GARAGE_PANEL_LIVE_SUSPENSION && viewedCar != nullptr) DrawLiveSuspensionPanel(*viewedCar);
    const RaceState* race = g_raceState;
    if (g_world != nullptr) DrawVirtualStartLights(g_world->startLightPhase);
    // The results once the viewed car finished; the results page (Shift+L) shows the current order.
    const bool resultsPage = race != nullptr && full && CurrentOverlayPage() == OVERLAY_RESULTS;
    // The results page needs no viewed car, while the finish needs one and at least one recorded
    // result. Either way the table takes the place of the track map, the race order and the timing
    // panel.
    const bool results =
        resultsPage || (race != nullptr && race->resultCount > 0 && viewedCar != nullptr && viewedCar->race.finished != 0);
    if (full && !results && viewedCar != nullptr)
        DrawHudTrackMap(*viewedCar, g_gameSession != nullptr ? g_gameSession->viewMode : VIEW_FOLLOW, screen);
    if (results) {
        const RacePlayer* own = ownCar != nullptr ? FindRacePlayer(ownCar) : nullptr;
        // 0xFF is passed when there is no own player whose row could be highlighted.
        const uint8_t ownId = own != nullptr ? own->join.playerId : 0xFF;
        if (resultsPage) {
            // Kept between frames, so only as many rows as CurrentOrderResults returns are
            // current; those beyond may be left from an earlier frame.
            static std::array<RaceResult, kMaxRacePlayers> order;
            DrawHudResultRows(order.data(), CurrentOrderResults(*race, order), race->GetRaceLapCount(), ownId);
        } else {
            DrawHudResults(*race, ownId);
        }
    } else if (full && race != nullptr && (g_settings.screenFlags & kShowRaceOrderFlag) != 0) {
        DrawHudRaceOrder(*race, viewedCar, ownCar, screen);
    }
    // Runs before the timing panel is chosen, and also in frames that do not draw it. The timer
    // stops at 0, and a negative frame time counts as 0 so that it cannot lengthen the display.
    if (viewedCar != nullptr) // the last lap or split shows for its time
        viewedCar->race.lapTimeDisplayTimer = std::max(viewedCar->race.lapTimeDisplayTimer - std::max(frameMs, 0), 0);
    if (full && viewedCar != nullptr && race != nullptr && !results &&
        (HudTextMode() == HUD_TEXT_SHOWN || IsReplayPlayback()))
        DrawHudTimingPanel(ChooseHudTimingPanel(*viewedCar, *race), g_hud.yellowFlag);
    if (full && viewedCar != nullptr && g_infoPages.page == kInfoPageLiveSettings && g_sessionState != SESSION_STATE_REPLAY)
        DrawLiveSettings(*viewedCar);
    if (full && viewedCar != nullptr && g_infoPages.page == kInfoPagePitInstructions &&
        g_sessionState != SESSION_STATE_REPLAY)
        DrawPitInstructions(*viewedCar);
    if (full && viewedCar != nullptr && g_sessionState != SESSION_STATE_REPLAY)
        DrawCarInfoDiagrams(*viewedCar, g_infoPages.page, NarrowHudLayout());
    if (full && viewedCar != nullptr && (g_settings.screenFlags & kShowPedalsFlag) != 0) DrawViewedCarPedals(*viewedCar);
    if (full && viewedCar != nullptr && (g_settings.screenFlags & kShowSteeringMeterFlag) != 0)
        DrawSteeringMeter(ViewedCarSteering(*viewedCar), kSteeringMeterY);
    if (full) DrawConnectionsOverRace(screen);
    if (IsReplayPlayback()) DrawReplayBar(RaceStepCount());
    // Called once per frame, because each call also counts the flags down; a second call would
    // halve their hold time.
    const HudCentreText centre = ChooseHudCentreText(viewedCar);
    if (centre.text[0] != '\0')
        DrawCentredMessage(centre.text, PackColour(centre.colour.red, centre.colour.green, centre.colour.blue));
    if (centre.small[0] != '\0') DrawSmallCentredMessage(centre.small, PackColour(255, 255, 255));
    DrawHudBottomLine(frameMs, g_gameSession != nullptr ? g_gameSession->framesPerSecond : 0);
    // Added after the text is chosen, so the first frame of a game still counts as 0 ms. Frames of
    // 20 ms reach the cap of 5000 after 250, which ends the description and keeps the sum from
    // growing. With the display off the early return is taken and the time stands still.
    g_hud.shownMs = std::min(g_hud.shownMs + std::max(frameMs, 0), kDescriptionMs);
}

} // namespace qv
