/*
 * Builds the controls of the race setup screen from the current world, race, connections and
 * settings. AddRaceSetupControls adds the left column, the right column, the back button and the
 * big button in turn, and each part leaves out or greys what the present state does not allow.
 * Clicks come back through small callbacks that unpack the control's value and pass it to the race
 * setup actions. Formatted texts are kept in g_texts, because the controls point at them after the
 * building functions have returned. The parts also share screen.enterAction, which the join button
 * claims ahead of the big button.
 */
#include "ui/race_setup_panels.h"

#include "core/car_catalogue.h"
#include "core/game_clock.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "links/racelink/race_link_buttons.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/join_handshake.h"
#include "net/multiplayer_state.h"
#include "net/store_ring.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_actions.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "ui/connections_panel.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/race_setup_screen.h"
#include "ui/text_entry_dialog.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr int32_t kDriverLayout = 4;
constexpr float kColumnLabelX0 = -1.0f;
constexpr float kColumnLabelX1 = 0.625f;
constexpr float kTrackBlockBottom = 0.65f;
// About 0.082, a little less than the 0.1 height of a label, so the boxes of stacked track lines
// overlap slightly.
constexpr float kTrackLineStep = 0.7f * 0.1f / 0.85f;
constexpr float kRightColumnTop = -0.75f;
constexpr float kRightColumnTopBesideButtons = -0.8f;
constexpr float kRaceBlockShift = 0.55f; // -0.95 .. -0.45 becomes -0.4 .. 0.1
constexpr float kRowHeight = 0.05f;
constexpr int32_t kRowsWithoutShrinking = 24;
constexpr float kBigButtonTop = 0.85f;
constexpr uint32_t kFlashPeriodMs = 500;
constexpr int32_t kGridNameSize = 32;

// These are variables with static lifetime because controls take a pointer to their colour, not a
// copy of it.
RgbColour g_readyGreen{160, 255, 160, 0};
RgbColour g_lightYellow{255, 255, 160, 0};

// Texts a control shows until the frame is drawn.
struct SetupTexts {
    char title[32] = {};
    char ownName[32] = {};
    char carName[32] = {};
    std::array<std::array<char, 40>, 4> trackLines{};
    ClockTexts clock{};
    char gridHeading[48] = {};
    char raceLength[32] = {};
    char wind[32] = {};
    char qualifying[32] = {};
};
// There is a single set of buffers, overwritten at each build, so two setup screens could not show
// different texts at once.
SetupTexts g_texts;

// Holds the addresses of the message pointers rather than the texts, so the wording is looked up
// at the time of use and follows a change of those pointers.
const char* const* const kSkillNames[] = {&msg::SkillNewbie, &msg::SkillLearner, &msg::SkillOk,
                                          &msg::SkillQuick, &msg::SkillPro};
const char* const* const kYesNo[] = {&msg::SmallNo, &msg::SmallYes};

bool InLobby() {
    return g_multiplayer.gameActive;
}

// A guest of the lobby (the host and a single-player race set the race up).
bool LobbyGuest() {
    return InLobby() && !IsActiveHost();
}

bool OwnConnectionReady() {
    // A machine with no connection of its own counts as not ready, which keeps its setup buttons
    // available.
    const Conn* own = OwnConn();
    return own != nullptr && own->ready != 0;
}

bool AnyConnectionReady() {
    for (int32_t i = 0; i < g_connections.count; ++i)
        if (g_connections.connections[static_cast<size_t>(i)].ready != 0) return true;
    return false;
}

int32_t DriverCount() {
    return g_raceState != nullptr ? g_raceState->playerCount : 0;
}

// Light green and light yellow by turns every 500 ms once someone is ready.
RgbColour* GoColour() {
    if (!AnyConnectionReady()) return &g_interfaceColours.buttonGreen;
    // Whole periods are counted and the odd ones are yellow: 0 to 499 ms is green, 500 to 999
    // yellow, and 1000 starts green again.
    return (g_gameClock.gameMs / kFlashPeriodMs) % 2 == 0 ? &g_readyGreen : &g_lightYellow;
}

// The same rhythm as GoColour but without waiting for a ready connection; the join button uses it
// to flash whenever it is shown.
RgbColour* FlashingGreen() {
    return (g_gameClock.gameMs / kFlashPeriodMs) % 2 == 0 ? &g_readyGreen : &g_lightYellow;
}

// An unchecked cast, so ActionCallback may only be given to controls whose owner really is a
// RaceSetupScreen.
RaceSetupScreen* Setup(Screen* owner) {
    return static_cast<RaceSetupScreen*>(owner);
}

// Looks at the low two bits only and wants exactly 2, so a code of 6 is a right click while one of
// 3 is not.
bool RightClick(const ControlWord& code) {
    return (code.As<int32_t>() & 3) == 2;
}

// --- callbacks -------------------------------------------------------------------

void ActionCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    RaceSetupAction(Setup(owner), value.As<int32_t>());
}

void SkillCallback(Screen*, const ControlWord&, const ControlWord& value) {
    ChangeSkill(value.As<int32_t>() != 0);
}

void QualifyingCallback(Screen*, const ControlWord& code, const ControlWord& value) {
    ChangeQualifying(value.As<int32_t>() != 0, RightClick(code));
}

void LapsCallback(Screen*, const ControlWord& code, const ControlWord& value) {
    ChangeLaps(value.As<int32_t>() != 0, RightClick(code));
}

void WindCallback(Screen*, const ControlWord&, const ControlWord& value) {
    ChangeWind(value.As<int32_t>() != 0);
}

void AddAiCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    AddAiDriver(owner);
}

// The value tells the two buttons of AddRaceBlock apart: 1 swaps position and 0 joins.
void JoinCallback(Screen*, const ControlWord&, const ControlWord& value) {
    JoinOrSwap(value.As<int32_t>() != 0);
}

void SpectateCallback(Screen*, const ControlWord&, const ControlWord&) {
    SpectateAll();
}

void RemoveDriverCallback(Screen*, const ControlWord&, const ControlWord& slot) {
    RemoveDriver(slot.As<int32_t>());
}

void SelectSlotCallback(Screen*, const ControlWord&, const ControlWord& slot) {
    SelectGridSlot(slot.As<int32_t>());
}

void ReadyCallback(Screen*, const ControlWord&, const ControlWord&) {
    SetReady();
}

void CancelCallback(Screen*, const ControlWord&, const ControlWord&) {
    CancelReady();
}

// Passed to the flag buttons beside ToggleMaskCallback, which is their actual click callback, so
// that the new flags can be applied.
void MpFlagsChanged(Screen*, const ControlWord&, const ControlWord&) {
    ApplyMpFlags();
}

void SaveGridFromDialog(Screen* parent, const char* name, int32_t) {
    if (g_raceState != nullptr) g_raceState->SaveGrid(name, parent);
}

// The race may be gone by the time the dialog answers, hence the null test. If loading fails, the
// remaining steps are skipped; after a success the grid is applied before the players are checked
// and the preview reset.
void LoadGridFromDialog(Screen* parent, const char* name, int32_t) {
    if (g_raceState == nullptr || !g_raceState->LoadGrid(name, parent, true)) return;
    ApplyLoadedGrid();
    g_raceState->CheckPlayersBeforeStart();
    ResetPreview();
}

// The value is 1 from the save button and 0 from the load button, and it picks the handler, title
// and entry mode together so that they can't get mixed.
void GridFileCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    const bool save = value.As<int32_t>() != 0;
    OpenTextEntry(owner, save ? SaveGridFromDialog : LoadGridFromDialog,
                  save ? msg::GridSaveTitle : msg::GridLoadTitle, kGridNameSize, 0, "", 0,
                  save ? ENTRY_SAVE_FILE : ENTRY_LOAD_FILE, "data\\grids\\%s.rac");
}

// --- the left column: driver, car, track -----------------------------------------

void AddColumnLabel(float y0, float y1, const char* text) {
    AddPlainControl(nullptr, kColumnLabelX0, y0, kColumnLabelX1, y1, {}, text, {}, {}, CTL_TEXT_RIGHT,
                    &g_interfaceColours.titleGrey, nullptr);
}

// A button of the option layout; without a callback it is drawn unavailable and takes no click.
void AddColumnButton(RaceSetupScreen& screen, const char* text, float y, int32_t action, bool available) {
    const OptionRowLayout& l = CurrentRowLayout();
    AddControl(available ? &screen : nullptr, l.labelX0, y, l.labelX1, y + l.height, action, text, {}, {},
               CTL_PARAM_BUTTON, available ? &g_interfaceColours.bigText : &g_interfaceColours.textUnavailable,
               available ? ActionCallback : nullptr);
}

// The track's lines are stacked upwards from kTrackBlockBottom, so the first one added is the
// lowest and the track name, added last, is on top. With all four lines the name sits at 0.65 - 3
// * 0.082, about 0.40. A track missing from the table has no entry, so its light scheme and
// configuration are left out.
void AddTrackBlock(RaceSetupScreen& screen, bool ready) {
    if (g_world == nullptr) {
        AddColumnLabel(kTrackBlockBottom, kTrackBlockBottom + 0.1f, msg::SetupNoTrackLabel);
    } else {
        const int track = FindTrackIndex(g_world->trackName.data());
        const TrackTableEntry* entry = track >= 0 ? &TrackTable()[static_cast<size_t>(track)] : nullptr;
        int32_t line = 0;
        auto addLine = [&](const char* text) {
            // The text is copied because some callers pass a local array that ends before the
            // control is drawn. There are four buffers for the four possible calls below; a
            // further line needs a further buffer.
            char* buffer = g_texts.trackLines[static_cast<size_t>(line)].data();
            CopyStringPadded(buffer, text, g_texts.trackLines[0].size());
            const float y = kTrackBlockBottom - static_cast<float>(line) * kTrackLineStep;
            AddColumnLabel(y, y + 0.1f, buffer);
            ++line;
        };
        if (entry != nullptr && entry->weatherCount > 1) {
            char scheme[40] = {};
            g_world->GetLightSchemeName(scheme, g_world->lightScheme);
            addLine(scheme);
        }
        if (g_world->reversed) {
            char reversed[40];
            std::snprintf(reversed, sizeof reversed, "[%s]", msg::SetupReversed);
            addLine(reversed);
        }
        if (entry != nullptr && entry->configCount > 1) addLine(g_world->GetConfigName());
        addLine(g_world->trackName.data());
    }
    // The track button goes once this machine is ready, and a guest sees it only when the host's
    // race flags let guests choose. The labels above stay in either case.
    if (ready || (LobbyGuest() && (g_multiplayer.raceFlags & kRaceFlagGuestsChooseTrack) == 0)) return;
    const char* text = msg::SetupTrackButton;
    if (g_world != nullptr && g_world->IsLoading()) text = msg::SetupTrackLoading;
    if (g_world != nullptr && g_world->IsGeneratingMeshes()) text = msg::SetupTrackGenerating;
    AddColumnButton(screen, text, kTrackBlockBottom, SETUP_ACTION_TRACK, true);
}

// The lobby's title is the host's name (peer text on a guest).
const char* SetupTitle() {
    if (!InLobby()) return g_raceSetup.hotLapping ? msg::SetupTitleHotLapping : msg::SetupTitleSinglePlayer;
    // Works on a copy, so making the name printable does not alter the stored host name. The last
    // byte is set to zero first, so the text is terminated whatever its length.
    CopyStringPadded(g_texts.title, IsActiveHost() ? g_joinHost.hostName : g_multiplayer.joinedHostName,
                     sizeof g_texts.title);
    g_texts.title[sizeof g_texts.title - 1] = '\0';
    MakePeerTextPrintable(g_texts.title, sizeof g_texts.title);
    return g_texts.title;
}

// BeginOptionPage is given the layout before AddColumnButton asks CurrentRowLayout for its
// positions, so it has to stay first. Once this machine is ready the driver, garage and track
// buttons all disappear, and the choices can't be changed from here until ready is cancelled.
void AddLeftColumn(RaceSetupScreen& screen) {
    BeginOptionPage(SetupTitle(), kDriverLayout);
    const bool ready = OwnConnectionReady();
    CopyStringPadded(g_texts.ownName, g_settings.plyName, sizeof g_texts.ownName);
    AddColumnLabel(-0.95f, -0.85f, g_texts.ownName);
    if (!ready) AddColumnButton(screen, msg::SetupDriverButton, -0.95f, SETUP_ACTION_DRIVER, true);
    CopyStringPadded(g_texts.carName, g_settings.selectedCar, sizeof g_texts.carName);
    AddColumnLabel(-0.15f, -0.05f, g_texts.carName);
    if (!ready && !IsHostWithoutScreens())
        AddColumnButton(screen, msg::SetupGarageButton, -0.15f, SETUP_ACTION_GARAGE, true);
    AddTrackBlock(screen, ready);
}

// --- the right column: skill, clock, race block, grid ----------------------------

void AddArrows(Screen* owner, float x0Left, float x0Right, float y0, float y1, ControlCallback callback) {
    constexpr float kArrowWidth = 0.1f;
    // Arrows more than 0.2 apart are 0.1 wide, closer ones 0.05. For the pair at 0.3 and 0.6 the
    // left arrow ends at 0.4, just where the text between them begins. The values 0 and 1 reach
    // the callback as down and up.
    const float w = x0Right - x0Left > 0.2f ? kArrowWidth : 0.05f;
    AddPlainControl(owner, x0Left, y0, x0Left + w, y1, 0, "\x8B", {}, {}, CTL_BUTTON, &g_interfaceColours.bigText,
                    callback);
    AddPlainControl(owner, x0Right, y0, x0Right + w, y1, 1, "\x9B", {}, {}, CTL_BUTTON, &g_interfaceColours.bigText,
                    callback);
}

void AddSkillRow(RaceSetupScreen& screen, float y0) {
    AddControl(nullptr, -0.95f, y0, -0.45f, y0 + 0.05f, {}, msg::SetupSkillHeading, {}, {}, CTL_TEXT_NO_BOX,
               &g_interfaceColours.titleGrey, nullptr);
    const float y = y0 + 0.05f;
    // Clamped to the five names, so a stray value in the settings can't index past the table.
    const int32_t skill = std::clamp(g_settings.skillLevel, 0, 4);
    AddPlainControl(&screen, -0.95f, y, -0.9f, y + 0.05f, 0, "\x8B", {}, {}, CTL_BUTTON, &g_interfaceColours.bigText,
                    SkillCallback);
    AddControl(nullptr, -0.9f, y, -0.5f, y + 0.05f, {}, *kSkillNames[skill], {}, {}, CTL_TEXT,
               &g_interfaceColours.textSelected, nullptr);
    AddPlainControl(&screen, -0.5f, y, -0.45f, y + 0.05f, 1, "\x9B", {}, {}, CTL_BUTTON, &g_interfaceColours.bigText,
                    SkillCallback);
}

// The local time and UTC in the font's digit glyphs.
void AddClock() {
    const float x0 = InLobby() ? -0.6f : -0.7f;
    FormatClock(g_texts.clock, {g_gameClock.localHour, g_gameClock.localMinute},
                {g_gameClock.utcHour, g_gameClock.utcMinute},
                (g_settings.editorOptions & kEditorTwelveHourClock) != 0);
    AddControl(nullptr, x0, 0.85f, x0 + 0.125f, 0.9f, {}, msg::ClockLocal, {}, {}, CTL_TEXT_NO_BOX,
               &g_interfaceColours.titleGrey, nullptr);
    AddSymbolControl(nullptr, x0 + 0.125f, 0.85f, x0 + 0.25f, 0.9f, {}, g_texts.clock.local, {}, {},
                     CTL_TEXT_NO_BOX, &g_interfaceColours.bigText, nullptr);
    AddControl(nullptr, x0, 0.9f, x0 + 0.125f, 0.95f, {}, msg::ClockUtc, {}, {}, CTL_TEXT_NO_BOX,
               &g_interfaceColours.titleGrey, nullptr);
    AddSymbolControl(nullptr, x0 + 0.125f, 0.9f, x0 + 0.25f, 0.95f, {}, g_texts.clock.utc, {}, {},
                     CTL_TEXT_NO_BOX, &g_interfaceColours.bigText, nullptr);
}

// `dx` moves it right, out of the way of the programs' buttons.
void AddRaceBlock(RaceSetupScreen& screen, float y0, float dx) {
    // The block fills y0 + 0.125 to y0 + 0.225, between the skill row, which ends at y0 + 0.1, and
    // the grid or panel heading at y0 + 0.25. Taller rows here would run into that heading.
    AddControl(nullptr, -0.95f + dx, y0 + 0.125f, -0.45f + dx, y0 + 0.175f, {}, msg::SetupRaceHeading, {}, {},
               CTL_TEXT_NO_BOX, &g_interfaceColours.titleGrey, nullptr);
    const float y = y0 + 0.175f;
    // GetAiRefusal gives a reason when no AI driver may be added, so the button appears only when
    // it returns null.
    if (!g_raceSetup.hotLapping && g_world != nullptr && GetAiRefusal(false) == nullptr)
        AddControl(&screen, -0.95f + dx, y, -0.7f + dx, y + 0.05f, 0, msg::SetupAddAiDriver, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.bigText, AddAiCallback);
    // Needs a race: AddRightColumn returns before this point when g_raceState is null, and a new
    // caller must check likewise.
    const RaceState& race = *g_raceState;
    const int32_t own = race.FindFirstLocalHuman();
    // One button place has three uses. With the driver's own slot selected it offers to spectate,
    // with another slot selected it offers a swap, and with no local human on the grid, a negative
    // index, it offers to join.
    if (own >= 0 && race.selectedSlot == own) {
        AddControl(&screen, -0.7f + dx, y, -0.45f + dx, y + 0.05f, 0, msg::SetupSpectate, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.bigText, SpectateCallback);
    } else if (own >= 0) {
        AddControl(&screen, -0.7f + dx, y, -0.45f + dx, y + 0.05f, 1, msg::SetupSwapPosition, {}, {}, CTL_BUTTON,
                   &g_interfaceColours.bigText, JoinCallback);
    } else {
        AddControl(&screen, -0.7f + dx, y, -0.45f + dx, y + 0.05f, 0, msg::SetupJoinRace, {}, {}, CTL_BUTTON,
                   FlashingGreen(), JoinCallback);
        // Set without a test, and before AddBigButton runs, so Enter joins the race first even
        // when a ready or cancel button is also on the screen.
        screen.enterAction = SETUP_ENTER_JOIN;
    }
}

const char* DriverKindText(uint8_t kind) {
    switch (kind) {
    case PLAYER_LOCAL_HUMAN:
        return msg::DriverKindLocal;
    case PLAYER_REMOTE_HUMAN:
        return msg::DriverKindRemote;
    case PLAYER_LOCAL_AI:
        return msg::DriverKindLocalAi;
    default:
        return msg::DriverKindRemoteAi;
    }
}

// The cars a race takes: the host's limit in a lobby (a guest's from the host's word).
int32_t GridLimit() {
    // A guest goes by the host's limit, but 0 there means none is known, and the guest's own
    // setting is used instead.
    if (!InLobby()) return g_singlePlayerLimit;
    if (LobbyGuest() && g_multiplayer.hostLimits.carsInRace != 0) return g_multiplayer.hostLimits.carsInRace;
    return g_settings.carsInRace;
}

void AddStartGrid(RaceSetupScreen& screen, float y0) {
    const RaceState& race = *g_raceState;
    const float headingY = y0 + 0.25f;
    if (g_raceSetup.hotLapping) {
        AddControl(nullptr, -0.95f, headingY, -0.45f, headingY + 0.05f, {}, msg::SetupStartGrid, {}, {},
                   CTL_TEXT_NO_BOX, &g_interfaceColours.titleGrey, nullptr);
    } else {
        // The places shown are the smaller of the track's and the limit: 32 start places with a
        // limit of 20 show 20. Without a track it counts as 1.
        const int32_t places = std::min(g_world != nullptr ? g_worldStartPlaces : 1, GridLimit());
        std::snprintf(g_texts.gridHeading, sizeof g_texts.gridHeading, msg::SetupGridCount,
                      msg::SetupStartGrid, race.playerCount, places);
        // Grid files are a single-player race's.
        const bool changing = IsTrackChangeBusy() || InLobby();
        // When the save and load buttons are left out, the heading widens from -0.7 to -0.45 to
        // take their space.
        AddPlainControl(nullptr, -0.95f, headingY, changing ? -0.45f : -0.7f, headingY + 0.05f, {},
                        g_texts.gridHeading, {}, {}, CTL_TEXT_NO_BOX, &g_interfaceColours.titleGrey, nullptr);
        if (!changing) {
            AddControl(&screen, -0.7f, headingY, -0.575f, headingY + 0.05f, 1, msg::SetupGridSave, {}, {},
                       CTL_BUTTON, &g_interfaceColours.bigText, GridFileCallback);
            AddControl(&screen, -0.575f, headingY, -0.45f, headingY + 0.05f, 0, msg::SetupGridLoad, {}, {},
                       CTL_BUTTON, &g_interfaceColours.bigText, GridFileCallback);
        }
    }
    const float h = GridRowHeight(race.playerCount);
    float y = y0 + 0.3f;
    // The step of y is in the loop header, so the continue for a greyed row still moves down to
    // the next one.
    for (int32_t slot = 0; slot < race.playerCount; ++slot, y += h) {
        const RacePlayer& player = race.players[static_cast<size_t>(slot)];
        const uint8_t conn = player.join.connectionIndex;
        // The index is checked against the connection count before use, as a slot may carry one
        // that is not in the list. Ready belongs to the connection, so each slot with that index
        // turns green, and this overrides the selection colour.
        const bool connReady = conn < g_connections.count && g_connections.connections[conn].ready != 0;
        RgbColour* style = slot == race.selectedSlot ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
        if (connReady) style = &g_readyGreen;
        AddPlainControl(&screen, -0.95f, y, -0.9f, y + h, slot, "-", {}, {}, CTL_BUTTON, &g_interfaceColours.bigText,
                        RemoveDriverCallback);
        // A driver without a choice yet is greyed and can't be selected, but the remove button
        // added just before still works on the slot.
        if (player.hasChoice == 0) {
            AddControl(nullptr, -0.9f, y, -0.75f, y + h, {}, DriverKindText(player.join.kind), {}, {},
                       CTL_BUTTON, &g_interfaceColours.textUnavailable, nullptr);
            AddPlainControl(nullptr, -0.75f, y, -0.45f, y + h, {}, player.join.name.data(), {}, {},
                            CTL_BUTTON, &g_interfaceColours.textUnavailable, nullptr);
            continue;
        }
        AddControl(&screen, -0.9f, y, -0.75f, y + h, slot, DriverKindText(player.join.kind), {}, {},
                   CTL_BUTTON, style, SelectSlotCallback);
        AddPlainControl(&screen, -0.75f, y, -0.45f, y + h, slot, player.join.name.data(), {}, {}, CTL_BUTTON,
                        style, SelectSlotCallback);
    }
}

// Pit stop required and car reset allowed, beside the grid.
void AddOptionsPanel(RaceSetupScreen& screen, float y0, float y1) {
    AddControl(nullptr, -0.4f, y0, 0.1f, y1, {}, msg::MenuOptions, {}, {}, CTL_TEXT_NO_BOX,
               &g_interfaceColours.titleGrey, nullptr);
    struct FlagRow {
        const char* const* label;
        int32_t mask;
    };
    const FlagRow rows[] = {{&msg::SetupPitStopRequired, static_cast<int32_t>(kRaceFlagPitStopRequired)},
                            {&msg::SetupAllowCarReset, static_cast<int32_t>(kRaceFlagResetsAllowed)}};
    // Here y0 and y1 are the tops of the heading and of the first row, not the top and bottom of
    // the panel; the rows run on below y1.
    float y = y1;
    for (const FlagRow& row : rows) {
        AddControl(nullptr, -0.4f, y, 0.0f, y + kRowHeight, {}, *row.label, {}, {}, CTL_TEXT,
                   &g_interfaceColours.bigText, nullptr);
        // The button works on one bit of g_settings.mpFlags, given by the mask, and picks No or
        // Yes from the table by that bit.
        AddControl(&screen, 0.0f, y, 0.1f, y + kRowHeight, &g_settings.mpFlags, TextTable{kYesNo}, row.mask,
                   ControlCallback{MpFlagsChanged}, CTL_FLAG_BUTTON, &g_interfaceColours.bigText, ToggleMaskCallback);
        y += kRowHeight;
    }
}

// The skill row and clock need no race, so they are added before the null test; everything after
// it reads g_raceState. A running session or track change removes the race block but leaves the
// grid on view. When the grid gives way to a program's buttons, the race block moves over the
// connections or options panel, whose place does not change.
void AddRightColumn(RaceSetupScreen& screen) {
    // A program's button in the left middle of the screen takes the grid's place.
    const bool buttonsInWay = (RaceLinkButtonSummary() & kRlButtonsLeftMiddle) != 0;
    const float y0 = buttonsInWay ? kRightColumnTopBesideButtons : kRightColumnTop;
    if (!g_raceSetup.hotLapping) AddSkillRow(screen, y0);
    AddClock();
    if (g_raceState == nullptr) return;
    const bool busy = IsTrackChangeBusy() || g_gameSession != nullptr || IsHostWithoutScreens();
    if (!busy) AddRaceBlock(screen, y0, buttonsInWay ? kRaceBlockShift : 0.0f);
    if (!buttonsInWay) AddStartGrid(screen, y0);
    if (InLobby())
        AddConnectionsPanel(&screen, y0 + 0.25f, y0 + 0.3f);
    else if (!g_raceSetup.hotLapping)
        AddOptionsPanel(screen, y0 + 0.25f, y0 + 0.3f);
}

// --- the bottom row ---------------------------------------------------------------

// The lobby's "end host" or "leave" (its question first), else the back button.
void AddSetupBackButton(RaceSetupScreen& screen) {
    // A ready driver has to cancel first; there is no way back or out of the lobby from here until
    // then.
    if (OwnConnectionReady()) return;
    Screen* owner = IsTrackChangeBusy() ? nullptr : &screen;
    if (!InLobby()) {
        AddBackButton(owner, SETUP_ACTION_CLOSE, ActionCallback);
        return;
    }
    AddBackButton(owner, SETUP_ACTION_LEAVE, ActionCallback, IsActiveHost() ? msg::LobbyEndHost : msg::LobbyLeave);
}

// The right edge is fixed at 1.0, so x0 alone sets the width: 0.75 gives 0.25 and 0.4 gives 0.6.
void AddBigText(float x0, const char* text, RgbColour* style, ControlCallback callback, Screen* owner) {
    AddControl(owner, x0, kBigButtonTop, 1.0f, 1.0f, {}, text, {}, {}, CTL_SOLID_BUTTON, style, callback);
}

// The race options beside the big button; arrows when this machine sets them.
void AddRaceOptions(RaceSetupScreen& screen, bool withArrows) {
    // The formatted string is a temporary that ends with the statement, so its characters are
    // copied into g_texts for the control to keep using.
    CopyStringPadded(g_texts.raceLength, FormatRaceLengthText(g_raceSetup.raceLength).c_str(),
                     sizeof g_texts.raceLength);
    CopyStringPadded(g_texts.wind, FormatWindText(g_raceSetup.wind).c_str(), sizeof g_texts.wind);
    AddControl(nullptr, 0.4f, 0.85f, 0.6f, 0.9f, {}, g_texts.raceLength, {}, {}, CTL_TEXT,
               &g_interfaceColours.textSelected, nullptr);
    AddControl(nullptr, 0.4f, 0.9f, 0.6f, 0.95f, {}, g_texts.wind, {}, {}, CTL_TEXT, &g_interfaceColours.textSelected,
               nullptr);
    // Qualifying is offered only for a race with a length, on a closed lap that does not start
    // from a layout; the arrows below follow the same test.
    const bool qualifying = g_raceSetup.raceLength != 0 && g_racePath.closedLap && !g_racePath.layoutStart;
    if (qualifying) {
        CopyStringPadded(g_texts.qualifying, FormatQualifyText(g_raceSetup.qualifyingMinutes).c_str(),
                         sizeof g_texts.qualifying);
        // With arrows the text sits between them, from -0.05 to 0.15. Without them it moves to
        // 0.15 to 0.35, closer to the lap and wind texts at 0.4.
        const float x0 = withArrows ? -0.05f : 0.15f;
        AddControl(nullptr, x0, 0.9f, x0 + 0.2f, 0.95f, {}, g_texts.qualifying, {}, {}, CTL_TEXT,
                   &g_interfaceColours.textSelected, nullptr);
    }
    if (!withArrows) return;
    AddArrows(&screen, 0.3f, 0.6f, 0.85f, 0.9f, LapsCallback);
    AddArrows(&screen, 0.3f, 0.6f, 0.9f, 0.95f, WindCallback);
    if (qualifying) AddArrows(&screen, -0.15f, 0.15f, 0.9f, 0.95f, QualifyingCallback);
}

// Having no car selected is accepted; only a name that CarIndexForName does not find makes the big
// button show the car error.
bool LocalCarUsable() {
    return g_settings.selectedCar[0] == '\0' || CarIndexForName(g_settings.selectedCar) >= 0;
}

// Goes through the reasons a race can't start, and the first that applies fills the button with
// red text that takes no click. The order matters: loading progress is shown ahead of a missing
// driver or car error. Past those tests come the race options, then cancel for a ready machine, or
// else ready or go.
void AddBigButton(RaceSetupScreen& screen) {
    constexpr float x0 = 0.4f;
    RgbColour* red = &g_interfaceColours.buttonRed;
    if (g_world != nullptr && (g_world->IsLoading() || g_world->IsGeneratingMeshes()))
        return AddBigText(x0, g_world->ProgressText(), red, nullptr, nullptr);
    // A host without screens may have no drivers and still go on to see the race options and a
    // cancel button, but the second driver count test below keeps it from getting a ready or go
    // button.
    if (DriverCount() == 0 && !IsHostWithoutScreens())
        return AddBigText(x0, msg::SetupNoDrivers, red, nullptr, nullptr);
    if (!LocalCarUsable()) return AddBigText(x0, msg::SetupCarError, red, nullptr, nullptr);
    if (g_gameSession != nullptr) return AddBigText(x0, msg::SetupRaceRunning, red, nullptr, nullptr);
    if (g_world == nullptr) return AddBigText(x0, msg::SetupNoTrack, red, nullptr, nullptr);
    const bool hotLapping = g_raceSetup.hotLapping != 0;
    // A guest only says it is ready; it sets the race up only where the host lets guests choose the track.
    const bool guest = LobbyGuest();
    const bool guestSetsUp = (g_multiplayer.raceFlags & kRaceFlagGuestsChooseTrack) != 0;
    // Arrows go to the machine that sets the race up: the host, a single player, or a guest the
    // host allows. Hot lapping gets none.
    AddRaceOptions(screen, !hotLapping && (!guest || guestSetsUp));
    if (OwnConnectionReady()) {
        AddBigText(0.65f, msg::SetupCancel, red, CancelCallback, &screen);
        // Takes Enter only if the join button has not already claimed it.
        if (screen.enterAction == SETUP_ENTER_NONE) screen.enterAction = SETUP_ENTER_CANCEL;
        return;
    }
    if (DriverCount() == 0) return;
    const bool sayReady = hotLapping || guest;
    const char* text = sayReady ? msg::SetupReady : msg::ButtonGo;
    const float left = sayReady ? 0.65f : 0.75f;
    // The text is greyed and Enter is left unclaimed here, so the keyboard can't start what the
    // mouse can't.
    if (LocalDriverNotReady()) return AddBigText(left, text, &g_interfaceColours.textUnavailable, nullptr, nullptr);
    AddBigText(left, text, GoColour(), ReadyCallback, &screen);
    if (screen.enterAction == SETUP_ENTER_NONE) screen.enterAction = SETUP_ENTER_READY;
}

} // namespace

// Up to 24 rows keep the full height; beyond that they share the same 1.2 in total, so 32 drivers
// get 0.0375 each and the grid grows no longer.
float GridRowHeight(int32_t drivers) {
    return drivers > kRowsWithoutShrinking ? kRowHeight * kRowsWithoutShrinking / static_cast<float>(drivers)
                                           : kRowHeight;
}

// The right column has to come before the big button, as both may claim screen.enterAction and the
// first one wins. Nothing here sets that field back to SETUP_ENTER_NONE, so a value left from
// before the call would keep the big button from claiming Enter. An open overlay hides the right
// column only.
void AddRaceSetupControls(RaceSetupScreen& screen) {
    AddLeftColumn(screen);
    if (!screen.overlayOpen) AddRightColumn(screen);
    AddSetupBackButton(screen);
    AddBigButton(screen);
}

} // namespace qv
