#include "ui/in_race_display.h"

#include "core/car_catalogue.h"
#include "core/game_clock.h"
#include "core/leave_request.h"
#include "core/string_helpers.h"
#include "gfx/colour_packing.h"
#include "gfx/text/text_layers.h"
#include "race/game_session.h"
#include "race/race_control.h"
#include "race/race_state.h"
#include "sound/engine_sound_panel.h"
#include "ui/control_list.h"
#include "ui/hud_messages.h"
#include "ui/hud_text_mode.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <array>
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

// The results table: rows 0.04 high, squeezed to fit above 24 rows.
constexpr float kResultsRowHeight = 0.04f;
constexpr int32_t kResultsFullRows = 24;
constexpr float kResultsTop = -0.75f;
constexpr float kResultsRight = 1.0f;
constexpr int32_t kResultsColumns = 7;
// Left edges of the columns from the right edge, in row units (the last ends at the edge).
constexpr std::array<float, kResultsColumns + 1> kColumnEdges = {0.6f, 0.55f, 0.35f, 0.3f, 0.2f, 0.1f, 0.05f, 0.0f};

// The labels' texts live until the frame's controls are drawn and listed.
struct ResultsTexts {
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

// What leaving, a waiting action or the pause puts in the centre.
const char* FirstCentreText() {
    if (LeavePending()) return msg::HudExiting;
    if (HostActionPending()) return PendingActionWord(PendingHostAction());
    if (g_paused && (g_gameClock.gameMs & kBlinkBit) != 0) return msg::HudPaused;
    return nullptr;
}

// A cell on the dark band of the table (extra 1: the text keeps its colour in a boxed frame).
void AddResultsLabel(float x0, float y0, float x1, float y1, const char* text, bool right, RgbColour* style) {
    AddPlainControl(nullptr, x0, y0, x1, y1, {}, text, {}, int32_t{1}, right ? CTL_TEXT_RIGHT : CTL_TEXT, style,
                    nullptr);
}

// "DISQUALIFIED", the winner's total, a gap on the same lap or the laps behind.
void FormatResultTime(char* out, size_t size, const RaceResult& result, const RaceResult& winner) {
    if ((result.flags & kResultDisqualified) != 0) {
        std::snprintf(out, size, "%s", msg::ResultsDisqualified);
    } else if (&result == &winner) {
        FormatRaceTime(out, size, "", false, static_cast<int32_t>(result.total), 0);
    } else if (result.laps < winner.laps) {
        const int32_t behind = winner.laps - result.laps;
        if (behind == 1)
            std::snprintf(out, size, "%s", msg::ResultsOneLapBehind);
        else
            std::snprintf(out, size, msg::ResultsLapsBehind, behind);
    } else {
        FormatRaceTime(out, size, "+", false, static_cast<int32_t>(result.total) - static_cast<int32_t>(winner.total),
                       0);
    }
}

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
}

HudCentreText ChooseHudCentreText(const CarObject* viewedCar) {
    HudCentreText centre;
    const auto set = [&centre](const char* text, const RgbColour& colour) {
        std::snprintf(centre.text, sizeof centre.text, "%s", text);
        centre.colour = colour;
    };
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
    const RaceState* race = g_raceState;
    if (race == nullptr || race->startLightSeconds == 0) return centre;
    const int32_t green = race->startLightSeconds * 100;
    if (race->step < green) {
        std::snprintf(centre.text, sizeof centre.text, msg::HudReady, (green - race->step + 99) / 100);
    } else if (race->step < green + kGoSteps) {
        set(msg::HudGo, kGoGreen);
    }
    return centre;
}

float DrawHudResults(const RaceState& race, uint8_t ownPlayerId) {
    const int32_t rows = race.resultCount;
    const float u = rows > kResultsFullRows ? static_cast<float>(kResultsFullRows) / static_cast<float>(rows) : 1.0f;
    const float rowHeight = kResultsRowHeight * u;
    const auto edge = [u](int32_t column) { return kResultsRight - kColumnEdges[static_cast<size_t>(column)] * u; };

    uint32_t fastest = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const uint32_t best = race.results[static_cast<size_t>(i)].bestLap;
        if (best != 0 && (fastest == 0 || best < fastest)) fastest = best;
    }
    const int32_t laps = race.GetRaceLapCount();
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
    const RaceResult& winner = race.results[0];
    for (int32_t i = 0; i < rows; ++i) {
        y += rowHeight;
        const RaceResult& result = race.results[static_cast<size_t>(i)];
        auto& cells = g_resultsTexts.cells[static_cast<size_t>(i)];
        if ((result.flags & kResultFinal) != 0)
            std::snprintf(cells[0].data(), cells[0].size(), "%d", i + 1);
        else
            std::snprintf(cells[0].data(), cells[0].size(), "?");
        std::snprintf(cells[1].data(), cells[1].size(), "%s", result.name.data());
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
            RgbColour* style = c == 3 && result.bestLap == fastest && fastest != 0 ? &g_fastestColour : rowStyle;
            AddResultsLabel(edge(c), y, edge(c + 1), y + rowHeight, cells[static_cast<size_t>(c)].data(), c >= 3,
                            style);
        }
    }
    return rowHeight;
}

void DrawHud(CarObject* viewedCar, CarObject* ownCar, Screen* screen, int32_t frameMs) {
    if (HudTextMode() == HUD_DISPLAY_OFF) return;
    g_hudMessage.displayRunning = true;
    if (g_garagePanel == GARAGE_PANEL_ENGINE_SOUND) DrawEngineSoundEditor(screen, ownCar);
    const RaceState* race = g_raceState;
    if (race != nullptr && race->resultCount > 0 && viewedCar != nullptr && viewedCar->race.finished != 0) {
        const RacePlayer* own = ownCar != nullptr ? FindRacePlayer(ownCar) : nullptr;
        DrawHudResults(*race, own != nullptr ? own->join.playerId : 0xFF);
    }
    const HudCentreText centre = ChooseHudCentreText(viewedCar);
    if (centre.text[0] != '\0')
        DrawCentredMessage(centre.text, PackColour(centre.colour.red, centre.colour.green, centre.colour.blue));
    DrawHudBottomLine(frameMs);
}

} // namespace qv
