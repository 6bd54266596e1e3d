/*
 * Lets the driver choose a track, a configuration and a light scheme, and applies the choice when
 * OK is pressed. The controls are built anew on each drawn frame, and their callbacks edit the
 * request held by the screen. RequestOk only sets applyState; the frame function takes it from
 * there, showing a loading notice on one frame and doing the work on the next. The request then
 * goes to the host as a packet, or into the settings to be loaded step by step. A closed screen
 * lives on until no apply, answer or entry load is pending, and the frame function then deletes
 * it.
 */
#include "ui/track_screen.h"

#include "core/colours.h"
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/colour_packing.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "net/store_ring.h"
#include "net/immediate_packets.h"
#include "net/session_links.h"
#include "net/track_change.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/messages.h"
#include "race/race_setup_actions.h"
#include "race/race_setup_settings.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/interface_boxes.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"
#include "ui/interface_pictures.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/race_setup_screen.h"
#include "ui/screen_defaults.h"
#include "ui/selected_track.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

TrackScreen* g_trackScreen = nullptr;

namespace {

// The open area for autocross has no racing path: no hot lapping there.
constexpr int32_t kOpenAreaRow = 3;
// The track whose grid starts on its third configuration.
constexpr int32_t kThirdConfigRow = 6;
constexpr uint32_t kHostAnswerWaitMs = 1500;
constexpr float kRowHeight = 0.05f;
constexpr float kRibbonHalfWidth = 20.0f * 65536.0f;        // 20 m either side of the path
constexpr float kPreviewUnit = 18874368.0f;                  // 288 m make 0.2 screen units
constexpr float kPreviewMinimumLeft = 600.0f * 65536.0f;    // the map's middle at least 600 m from its left
constexpr float kRoadWidthToFixed = 21823.0f;                // road widths (m) to the ribbon's offset
constexpr float kMarkerSize = 0.03f;
constexpr uint32_t kGreyRibbon = 0xFF909090u;
constexpr uint32_t kGreyPicture = 0xFF949494u; // the open area in hot lapping
constexpr float kMilesPerMetre = 0.00062138814f;

// No range check here: chosenRow is -1 until a track is chosen, so callers must test it before
// they ask for its row.
const TrackTableEntry& Row(int32_t row) {
    return TrackTable()[static_cast<size_t>(row)];
}

bool HotLapping() {
    return g_raceSetup.hotLapping != 0;
}

// A track change of the session, or from the entry screen the track's load.
bool TrackChangeBusy(const TrackScreen& screen) {
    return screen.fromSetup ? IsTrackChangeBusy() : IsSelectedTrackLoading();
}

// Both picture sets share the base name and differ in the extension: ".jbw" for the rows of the
// list, ".jpg" for the chosen track.
std::string PictureName(int32_t row, const char* extension) {
    return std::string("x_") + Row(row).code + extension;
}

void ClearPreviews(TrackScreen& screen) {
    for (PathPreview& preview : screen.previews) preview = PathPreview{};
    screen.bounds = PathPreviewBounds{};
}

// Every configuration's path preview of the chosen row, and the box round them.
void ReadPreviews(TrackScreen& screen) {
    // Configurations without a preview file are skipped below, so without this reset they would
    // keep the path of the track chosen before.
    ClearPreviews(screen);
    const TrackTableEntry& entry = Row(screen.chosenRow);
    PathPreviewBounds& box = screen.bounds;
    bool first = true;
    for (int32_t c = 0; c < entry.configCount; ++c) {
        if (!entry.hasPathPreview[static_cast<size_t>(c)]) continue;
        PathPreview& preview = screen.previews[static_cast<size_t>(c)];
        // Arrays count configurations from 0, file names and the request from 1, hence c + 1.
        ReadPathPreview(preview, PathPreviewFileName(entry.code, c + 1).c_str());
        for (const PathPreviewNode& node : preview.nodes) {
            // The first node starts the box. Growing it from the zeros of a cleared box would pull
            // the origin in: nodes at x 5 and 9 would give 0 to 9 instead of 5 to 9.
            if (first) {
                box = {node.position.x, node.position.x, node.position.y, node.position.y};
                first = false;
            }
            box.minX = std::min(box.minX, node.position.x);
            box.maxX = std::max(box.maxX, node.position.x);
            box.minY = std::min(box.minY, node.position.y);
            box.maxY = std::max(box.maxY, node.position.y);
        }
    }
}

void LoadTrackPictures(TrackScreen& screen) {
    for (int32_t row = 0; row < kTrackCount; ++row)
        screen.greyPictures[static_cast<size_t>(row)] = LoadInterfacePicture(PictureName(row, ".jbw").c_str());
}

void FreeTrackPictures(TrackScreen& screen) {
    for (Material*& picture : screen.greyPictures) FreeInterfacePicture(picture);
    FreeInterfacePicture(screen.chosenPicture);
}

// Copies the loaded selection from the settings into the request. A map name that is not in the
// track table leaves the screen as it was.
void SelectCurrentTrack(TrackScreen& screen) {
    const int32_t row = FindTrackIndex(g_settings.mapName);
    if (row < 0) return;
    // This comes first because choosing a new row resets the whole request. When the row is
    // already chosen it returns early, and the lines below still bring the other fields up to
    // date.
    ChooseTrackRow(&screen, row);
    // The request holds bytes, so the settings are clamped before the cast: 0 becomes
    // configuration 1, and 300 becomes 255 instead of wrapping to 44.
    screen.request.configuration = static_cast<uint8_t>(std::clamp(g_settings.config, 1, 255));
    screen.request.reversed = g_settings.flip != 0 ? 1 : 0;
    screen.request.lightScheme = static_cast<uint8_t>(std::clamp(g_settings.lighting, 0, 255));
    // The refresh inside ChooseTrackRow saw the row's default configuration; the list has to
    // follow the one just set.
    RefreshLayoutList(&screen);
}

// The request is the selection that is loaded.
bool RequestIsCurrent(const TrackScreen& screen) {
    const TrackRequest& r = screen.request;
    // Decides whether OK merely closes or has something to apply. Without a world nothing counts
    // as current, so even an unchanged choice can then be applied.
    return g_world != nullptr && EqualsNoCase(r.name, g_settings.mapName) && r.configuration == g_settings.config &&
           r.reversed == (g_settings.flip != 0 ? 1 : 0) && r.lightScheme == g_settings.lighting;
}

// The settings are filled before the last call, which is handed no request of its own.
void ApplyRequestLocally(const TrackRequest& request) {
    CopyStringPadded(g_settings.mapName, request.name, sizeof g_settings.mapName);
    g_settings.config = request.configuration;
    g_settings.flip = request.reversed;
    g_settings.lighting = request.lightScheme;
    ApplyTrackSelectionToWorld();
}

void ApplyTrackRequest(TrackScreen& screen) {
    if (screen.fromSetup) {
        uint8_t packet[kTrackChangePacketSize];
        EncodeTrackRequest(screen.request, packet);
        SendImmediateToHost(packet, sizeof packet);
        screen.awaitingAnswer = true;
        // Game time until which the screen stays up after sending. The frame function clears
        // awaitingAnswer when it is reached, whether or not an answer came.
        screen.answerDeadline = g_gameClock.gameMs + kHostAnswerWaitMs;
        return;
    }
    ApplyRequestLocally(screen.request);
    screen.applied = true;
}

// Closes without changing the entry screen's picture behind it.
void CloseKeepingParentPicture(TrackScreen& screen) {
    // The parent's name is null only while CloseScreen runs, and is put back right after. Coming
    // from the race setup the name is left alone, and the last line writes the same value again.
    Screen* parent = screen.parent;
    const char* name = parent ? parent->name : nullptr;
    if (parent && !screen.fromSetup) parent->name = nullptr;
    CloseScreen(&screen);
    if (parent) parent->name = name;
}

void AddLabel(const char* text, float x0, float y0, float x1, float y1, RgbColour* style) {
    AddControl(nullptr, x0, y0, x1, y1, {}, text, {}, {}, CTL_TEXT_NO_BOX, style, nullptr);
}

void AddLoadingLabel() {
    AddLabel(msg::LoadingTrackLabel, -0.95f, 0.85f, -0.3f, 0.95f, &g_interfaceColours.titleGrey);
}

RgbColour* ChoiceStyle(bool chosen) {
    return chosen ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

void WeatherCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    ChooseWeather(static_cast<TrackScreen*>(owner), value.As<int32_t>());
}

void ConfigurationCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    ChooseConfiguration(static_cast<TrackScreen*>(owner), value.As<int32_t>());
}

void TrackRowCallback(Screen* owner, const ControlWord&, const ControlWord& value) {
    ChooseTrackRow(static_cast<TrackScreen*>(owner), value.As<int32_t>());
}

void OkCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    RequestOk(static_cast<TrackScreen*>(owner));
}

void CloseCallback(Screen* owner, const ControlWord&, const ControlWord&) {
    CloseScreen(owner);
}

void AddWeatherList(TrackScreen& screen, const TrackTableEntry& entry) {
    // With fewer than two schemes there is nothing to choose, so the heading is left out too and
    // the request keeps the scheme it has.
    if (entry.weatherCount < 2) return;
    AddLabel(msg::WeatherHeading, -0.6f, -0.95f, -0.2f, -0.9f, &g_interfaceColours.titleGrey);
    float y = -0.9f;
    for (int32_t i = 0; i < entry.weatherCount; ++i) {
        // Each row is formatted into its own buffer in the screen, so the rows do not overwrite
        // one another. The buffers are all of one size, which is why the first one's size serves
        // for every row.
        char* text = screen.weatherTexts[static_cast<size_t>(i)].data();
        FormatLightSchemeName(text, screen.weatherTexts[0].size(), entry.weatherTime[static_cast<size_t>(i)],
                              entry.weatherSky[static_cast<size_t>(i)]);
        AddControl(&screen, -0.6f, y, -0.2f, y + kRowHeight, i, static_cast<const char*>(text), {}, {}, CTL_BUTTON,
                   ChoiceStyle(screen.request.lightScheme == i), WeatherCallback);
        y += kRowHeight;
    }
}

void AddConfigurationList(TrackScreen& screen, const TrackTableEntry& entry) {
    AddLabel(msg::ConfigurationHeading, -0.1f, -0.95f, 0.3f, -0.9f, &g_interfaceColours.titleGrey);
    // Configuration and direction packed into one number: configuration 3 is 6 forwards and 7
    // reversed. ChooseConfiguration takes it apart again, 7 / 2 = 3 and 7 & 1 = 1.
    const int32_t current = 2 * screen.request.configuration + screen.request.reversed;
    float y = -0.9f;
    for (int32_t c = 0; c < entry.configCount; ++c) {
        const bool reversible = entry.reversible[static_cast<size_t>(c)] != 0;
        const int32_t value = 2 * (c + 1);
        // A reversible configuration gives up the right end of its row, 0.2 to 0.3, to the button
        // for the reversed direction; the others use the full width.
        AddControl(&screen, -0.1f, y, reversible ? 0.2f : 0.3f, y + kRowHeight, value,
                   entry.configNames[static_cast<size_t>(c)], {}, {}, CTL_BUTTON, ChoiceStyle(current == value),
                   ConfigurationCallback);
        if (reversible)
            AddControl(&screen, 0.2f, y, 0.3f, y + kRowHeight, value + 1, &msg::ReversedConfigButton, {}, {},
                       CTL_BUTTON, ChoiceStyle(current == value + 1), ConfigurationCallback);
        y += kRowHeight;
    }
    // y has moved on past the last configuration row, so the layouts follow directly below however
    // many there are.
    AddLayoutRows(screen, y, entry.configCount);
}

// "circuit : 1.4 km" of the current configuration, in the driver's units.
void AddLengthLine(TrackScreen& screen, const PathPreview& preview) {
    // infoText also holds the load's progress text. The two do not meet in a frame, as
    // TrackScreenFrame adds the length only when no change is busy and the progress only when one
    // is.
    const bool metric = g_driverProfile.speedDisplay != 0;
    // The translation decides whether the noun comes before the adjective. The formats differ in
    // the order of their arguments as well, so each must stay with its own snprintf branch: number
    // then word, or word then number.
    const bool wordAfter = msg::NounAdjectiveOrder[0] == 'n';
    // A circuit of 2000 m gives 2.0 in kilometres and about 1.24 in miles.
    const float length = preview.circuitLength * (metric ? 0.001f : kMilesPerMetre);
    const char* format = metric ? (wordAfter ? msg::CircuitKilometresAfter : msg::CircuitKilometres)
                                : (wordAfter ? msg::CircuitMilesAfter : msg::CircuitMiles);
    if (wordAfter)
        std::snprintf(screen.infoText, sizeof screen.infoText, format, length, msg::CircuitWord);
    else
        std::snprintf(screen.infoText, sizeof screen.infoText, format, msg::CircuitWord, length);
    AddLabel(screen.infoText, -0.65f, 0.85f, 0.35f, 0.95f, &g_interfaceColours.titleGrey);
}

void DrawPreviews(TrackScreen& screen, const TrackTableEntry& entry) {
    // The chosen configuration is left out of the grey pass and drawn last, so that its ribbon
    // lies over the others where they share road.
    const int32_t current = screen.request.configuration - 1;
    for (int32_t c = 0; c < entry.configCount; ++c)
        if (c != current) DrawPathPreview(screen, c, false);
    // The request's byte can hold numbers beyond the table, such as 255 from a clamped setting, so
    // the index is checked before it reaches the previews.
    if (current < 0 || current >= kMaxTrackConfigs) return;
    DrawPathPreview(screen, current, true);
    const PathPreview& preview = screen.previews[static_cast<size_t>(current)];
    if (preview.NodeCount() > 0) AddLengthLine(screen, preview);
}

// The seven tracks down the right side, each a box with its picture.
void AddTrackList(TrackScreen& screen) {
    const float aspect = GetInterfaceGeometry().aspect;
    // Half the height of the strip cut from the middle of the picture. An aspect of 1 gives about
    // 0.238, so v runs from 0.262 to 0.738; from an aspect of about 2.09 the cap holds it to 1/512
    // to 511/512, the same margin as across.
    const float h = std::min(aspect * 5.0f / 21.0f, 255.0f / 512.0f);
    for (int32_t row = 0; row < kTrackCount; ++row) {
        const float top = -1.0f + 2.0f * static_cast<float>(row) / kTrackCount;
        // The same formula as the next row's top, so boxes meet without gaps. With seven rows the
        // first runs from -1 to about -0.714.
        const float bottom = -1.0f + 2.0f * static_cast<float>(row + 1) / kTrackCount;
        const bool chosen = row == screen.chosenRow;
        if (chosen)
            DrawPanelBox(screen.highlightColour, false, 0.4f, top, 1.0f, bottom, 2, false);
        else
            DrawPanelBox(RgbColour{}, false, 0.4f, top, 1.0f, bottom, 0, false);
        // The greyed row still gets its hot area below; it is ChooseTrackRow that turns the click
        // down.
        const bool grey = row == kOpenAreaRow && HotLapping();
        const uint32_t colour = grey ? kGreyPicture : 0xFFFFFFFFu;
        Material* picture = chosen ? screen.chosenPicture : screen.greyPictures[static_cast<size_t>(row)];
        DrawInterfacePicture(picture, 0.42f, top + 0.02f, 1.0f, bottom - 0.02f, 1.0f / 512, 0.5f - h, 511.0f / 512,
                             0.5f + h, colour);
        AddControl(&screen, 0.4f, top, 1.0f, bottom, row, {}, {}, {}, CTL_HOT_AREA, nullptr, TrackRowCallback);
        AddLabel(Row(row).name, 0.42f, top + 0.02f, 0.95f, top + 0.08f,
                 grey ? &g_interfaceColours.textUnavailable : nullptr);
    }
}

void AddScreenButtons(TrackScreen& screen) {
    if (screen.chosenRow >= 0) {
        // When the choice is already loaded, OK only closes and okAction stays 0, so Enter falls
        // through to the default keys. Without a chosen row there is no OK at all, only Cancel.
        if (RequestIsCurrent(screen)) {
            AddControl(&screen, -1.0f, 0.675f, -0.75f, 0.825f, {}, &msg::ButtonOk, {}, {}, CTL_SOLID_BUTTON,
                       &g_interfaceColours.buttonAlt, CloseCallback);
        } else {
            AddControl(&screen, -1.0f, 0.675f, -0.75f, 0.825f, {}, &msg::ButtonOk, {}, {}, CTL_SOLID_BUTTON,
                       &g_interfaceColours.buttonGreen, OkCallback);
            screen.okAction = 1;
        }
    }
    AddControl(&screen, -1.0f, 0.85f, -0.75f, 1.0f, {}, &msg::ButtonCancel, {}, {}, CTL_SOLID_BUTTON,
               &g_interfaceColours.buttonRed, CloseCallback);
}

Screen* FinishTrackScreen(TrackScreen* screen) {
    // Cleared before anything is freed, so RefreshTrackScreen and ReloadTrackPictures no longer
    // reach a screen that is going away.
    g_trackScreen = nullptr;
    FreeTrackPictures(*screen);
    Screen* parent = screen->parent;
    // From the entry screen a loaded choice goes on to the race setup.
    const bool toSetup = !screen->fromSetup && screen->applied && g_world != nullptr && parent != nullptr;
    delete screen;
    return toSetup ? CreateRaceSetupScreen(parent) : nullptr;
}

Screen* TrackScreenFrame(Screen* base) {
    auto* screen = static_cast<TrackScreen*>(base);
    // A session that goes live closes the screen, but not over an open sub-screen: the test is
    // repeated each frame and succeeds once that has gone.
    if (g_sessionState == SESSION_STATE_LIVE && screen->alive && !screen->subScreen) CloseScreen(screen);
    // The signed difference keeps working when the millisecond counter wraps. At 0xFFFFFF00 the
    // deadline becomes 0x4DC; the difference is -1500, so the wait goes on, where a plain
    // comparison would end it at once.
    if (screen->awaitingAnswer && static_cast<int32_t>(g_gameClock.gameMs - screen->answerDeadline) >= 0)
        screen->awaitingAnswer = false;
    // Applying closes the screen straight away, so on the entry path it is this test that keeps
    // the closed screen alive to step the load and show its progress.
    const bool entryLoad = !screen->fromSetup && TrackChangeBusy(*screen);
    if (!screen->alive && screen->applyState == TRACK_APPLY_NONE && !screen->awaitingAnswer && !entryLoad)
        return FinishTrackScreen(screen);
    // Reset each frame and set again only when the applying OK button is added, so Enter does what
    // the button on display does.
    screen->okAction = 0;
    RunSubScreen(screen);
    if (ScreenIsBlocked(screen)) return screen;
    // Done after the blocked test, so the flag stays set through blocked frames and the pictures
    // are loaded when the screen is next drawn.
    if (screen->picturesForgotten) {
        screen->picturesForgotten = false;
        LoadTrackPictures(*screen);
        if (screen->chosenRow >= 0)
            screen->chosenPicture = LoadInterfacePicture(PictureName(screen->chosenRow, ".jpg").c_str());
    }
    BeginOptionPage(screen->chosenRow >= 0 ? Row(screen->chosenRow).name : msg::TrackScreenTitle, 0);
    if (screen->awaitingAnswer) {
        AddLoadingLabel();
        return screen;
    }
    if (screen->applyState == TRACK_APPLY_SHOW_LOADING) {
        // The work waits for the next frame, so the notice is drawn before a load that may hold up
        // the program.
        screen->applyState = TRACK_APPLY_NOW;
        AddLoadingLabel();
        return screen;
    }
    if (screen->applyState == TRACK_APPLY_NOW) {
        // Must run before the close: it sets the answer wait or starts the load, one of which
        // keeps the closed screen from being deleted on the next frame.
        ApplyTrackRequest(*screen);
        screen->applyState = TRACK_APPLY_NONE;
        CloseKeepingParentPicture(*screen);
        AddLoadingLabel();
        return screen;
    }
    // Moves the entry screen's load on by one step per drawn frame. Busy is read afterwards, so a
    // load that ends in this step already counts as done.
    if (!screen->fromSetup) StepSelectedTrackLoad();
    const bool busy = TrackChangeBusy(*screen);
    if (!busy && screen->chosenRow >= 0) {
        const TrackTableEntry& entry = Row(screen->chosenRow);
        AddWeatherList(*screen, entry);
        AddConfigurationList(*screen, entry);
        DrawPreviews(*screen, entry);
    }
    if (busy) {
        // Early in a load there may be no world to ask yet, hence the empty text.
        const char* text = g_world != nullptr ? g_world->ProgressText() : "";
        CopyStringPadded(screen->infoText, text, sizeof screen->infoText);
        AddLabel(screen->infoText, screen->fromSetup ? -0.65f : -0.95f, 0.85f, 0.35f, 0.95f,
                 &g_interfaceColours.titleGrey);
        // On the entry path only the progress is shown, without list or buttons. From the race
        // setup both stay usable while the session changes track.
        if (!screen->fromSetup) return screen;
    }
    AddTrackList(*screen);
    g_controlPress.bottomButtonMark = BOTTOM_COVERED;
    AddScreenButtons(*screen);
    return screen;
}

// Drops keys and mouse while the entry screen's load runs, which is also when the frame shows no
// controls.
bool InputIgnored(const TrackScreen& screen) {
    return !screen.fromSetup && TrackChangeBusy(screen);
}

// Enter applies a changed choice; the rest as on any screen (Enter, Esc, Q
// and X close, H the history, T and / the chat line).
void TrackScreenKey(Screen* base, int32_t key) {
    auto* screen = static_cast<TrackScreen*>(base);
    if (InputIgnored(*screen)) return;
    if (key == kVkEnter && screen->okAction == 1)
        RequestOk(screen);
    else
        DefaultScreenKeys(screen, key);
}

void TrackScreenMouse(Screen* base, const MouseState& mouse) {
    if (InputIgnored(*static_cast<TrackScreen*>(base))) return;
    HandleControlMouse(base, mouse);
}

} // namespace

void EncodeTrackRequest(const TrackRequest& request, uint8_t* packet) {
    // Clearing first ends the name: at most 31 characters are copied, to bytes 4 to 34, and byte
    // 35 stays 0. The caller's buffer must hold kTrackChangePacketSize bytes.
    std::memset(packet, 0, kTrackChangePacketSize);
    packet[0] = MPI_TRACK_REQUEST;
    packet[1] = request.configuration;
    packet[2] = request.reversed;
    packet[3] = request.lightScheme;
    std::memcpy(packet + 4, request.name, sizeof request.name - 1);
}

PathPreviewPlacement PlacePathPreviews(const PathPreviewBounds& bounds, float aspect) {
    PathPreviewPlacement placement;
    placement.scaleX = 0.2f / (aspect * kPreviewUnit);
    // Negative because world y grows upwards and screen y downwards.
    placement.scaleY = -0.2f / kPreviewUnit;
    // Centred on the box across, the map starts at least 600 m left of its middle.
    const float middleX = (static_cast<float>(bounds.minX) + static_cast<float>(bounds.maxX)) * 0.5f;
    const float halfWidth = (static_cast<float>(bounds.maxX) - static_cast<float>(bounds.minX)) * 0.5f;
    // A box from -100 m to 300 m has its middle at 100 m and a half width of 200 m, so left is 600
    // - 100 = 500 m. The middle then lands 600 m, about 0.42 units at aspect 1, right of -0.7. A
    // half width above 600 m puts the box's left edge on -0.7 instead.
    placement.left = std::max(halfWidth, kPreviewMinimumLeft) - middleX;
    placement.middleY = (static_cast<float>(bounds.minY) + static_cast<float>(bounds.maxY)) * 0.5f;
    return placement;
}

void DrawPathPreview(const TrackScreen& screen, int32_t configuration, bool highlighted) {
    if (configuration < 0 || configuration >= kMaxTrackConfigs) return;
    const PathPreview& preview = screen.previews[static_cast<size_t>(configuration)];
    const int32_t count = preview.NodeCount();
    const Font* font = GameFont();
    if (count == 0 || font == nullptr || !ActiveDevice()) return;
    // All configurations are placed by the box they share, so roads they have in common fall on
    // top of each other.
    const PathPreviewPlacement place = PlacePathPreviews(screen.bounds, g_textAspectFactor);
    const uint32_t colour = highlighted ? PackRgb(screen.highlightColour.red, screen.highlightColour.green,
                                                  screen.highlightColour.blue) | 0xFF000000u
                                        : kGreyRibbon;
    const FontGlyph& glyph = font->glyphs[kGlyphSolidBlock];
    // The whole ribbon samples the middle column of the solid block glyph; only v changes, from
    // one edge of the ribbon to the other.
    const float u = (glyph.leftU + glyph.rightU) * 0.5f;
    // The road's offset and the side direction (dy, -dx) of a node.
    const auto offset = [](const PathPreviewNode& node) {
        // The limits are summed, so -4 and 4 cancel and the ribbon is centred on the path; unequal
        // ones shift it sideways.
        return (node.leftRoadLimit + node.rightRoadLimit) * kRoadWidthToFixed;
    };
    const auto point = [&](const PathPreviewNode& node, float along) {
        // A node heading along +y, direction (0, 1), is moved towards +x by a positive offset.
        const float x = static_cast<float>(node.position.x) + node.direction.y * along;
        const float y = static_cast<float>(node.position.y) - node.direction.x * along;
        return std::pair{place.ScreenX(x), place.ScreenY(y)};
    };
    // Each node's pair of ribbon edge points, joined to the next node's (the last to the first).
    struct EdgePair {
        float ix, iy, ox, oy;
        int32_t inner, outer;
    };
    BeginGlyphSprites(kGlyphSolidBlock, true);
    // Pushes a node's two vertices once and keeps their indices, so the quads on both sides of the
    // node share them.
    const auto pair = [&](const PathPreviewNode& node) {
        const float w = offset(node);
        const auto [ix, iy] = point(node, w - kRibbonHalfWidth);
        const auto [ox, oy] = point(node, w + kRibbonHalfWidth);
        return EdgePair{ix, iy, ox, oy, PushVertex2D(ix, iy, u, glyph.topV, colour),
                        PushVertex2D(ox, oy, u, glyph.bottomV, colour)};
    };
    // Faces turned away are culled: every quad goes round clockwise on the screen.
    const auto join = [](const EdgePair& a, const EdgePair& b) {
        // Cross product over a's inner, a's outer and b's outer point. With (0,0), (1,0) and (1,1)
        // it is 1: right and then down, which is clockwise as screen y grows downwards. A negative
        // result takes the corners the other way round.
        const float turn = (a.ox - a.ix) * (b.oy - a.iy) - (a.oy - a.iy) * (b.ox - a.ix);
        if (turn >= 0)
            PushQuad2D(a.inner, a.outer, b.outer, b.inner);
        else
            PushQuad2D(a.inner, b.inner, b.outer, a.outer);
    };
    const EdgePair first = pair(preview.nodes[0]);
    EdgePair last = first;
    for (int32_t i = 1; i < count; ++i) {
        const EdgePair next = pair(preview.nodes[static_cast<size_t>(i)]);
        join(last, next);
        last = next;
    }
    // Closes the loop. A single node has no neighbour to join, so it leaves no ribbon.
    if (count > 1) join(last, first);
    EndGlyphSprites(true);
    if (!highlighted || preview.startNode < 0 || preview.startNode >= count) return;
    const PathPreviewNode& start = preview.nodes[static_cast<size_t>(preview.startNode)];
    const auto [sx, sy] = point(start, offset(start));
    // The marker is a different glyph, so it gets a batch of its own after the ribbon's has ended,
    // and is drawn over it.
    BeginGlyphSprites(kGlyphMapMarker, true);
    // The angle is 0 for a start heading along +y and -90 degrees, in radians, for one along +x.
    DrawGlyphSprite(kGlyphMapMarker, sx, sy, kMarkerSize, colour, std::atan2(-start.direction.x, start.direction.y),
                    true);
    EndGlyphSprites(true);
}

Screen* CreateTrackScreen(Screen* parent, bool fromSetup) {
    auto* screen = new TrackScreen;
    g_trackScreen = screen;
    InitScreen(screen, parent, TrackScreenFrame, TrackScreenKey, TrackScreenMouse, "track", true);
    screen->fromSetup = fromSetup ? 1 : 0;
    LoadTrackPictures(*screen);
    // Runs after InitScreen and fromSetup are done. If it chooses no row, chosenRow stays -1 and
    // the page offers just the track list and Cancel.
    SelectCurrentTrack(*screen);
    SetCurrentScreen(screen);
    return screen;
}

void RefreshTrackScreen() {
    if (g_trackScreen) SelectCurrentTrack(*g_trackScreen);
}

void ReloadTrackPictures() {
    if (!g_trackScreen) return;
    // The pointers are dropped, not freed: their pictures are already gone, and freeing them here
    // would do it twice.
    g_trackScreen->greyPictures = {};
    g_trackScreen->chosenPicture = nullptr;
    g_trackScreen->picturesForgotten = true;
}

void ChooseTrackRow(TrackScreen* screen, int32_t row) {
    if (row < 0 || row >= kTrackCount) return;
    if (row == kOpenAreaRow && HotLapping()) return;
    // A click on the row already chosen keeps the configuration, direction and weather picked so
    // far.
    if (row == screen->chosenRow) return;
    // Configuration, direction and light scheme are indices into the old track's entry, so they go
    // back to their defaults with a new one.
    screen->request = TrackRequest{};
    screen->request.configuration = row == kThirdConfigRow ? 3 : 1;
    CopyStringPadded(screen->request.name, Row(row).name, sizeof screen->request.name);
    screen->chosenRow = row;
    // The old large picture is given back before its pointer is overwritten, as nothing else holds
    // it.
    FreeInterfacePicture(screen->chosenPicture);
    screen->chosenPicture = LoadInterfacePicture(PictureName(row, ".jpg").c_str());
    ReadPreviews(*screen);
    RefreshLayoutList(screen);
}

void ChooseConfiguration(TrackScreen* screen, int32_t value) {
    screen->request.configuration = static_cast<uint8_t>(value / 2);
    screen->request.reversed = static_cast<uint8_t>(value & 1);
    // Layouts belong to one configuration, so the list is built again for the new one.
    RefreshLayoutList(screen);
}

void ChooseWeather(TrackScreen* screen, int32_t index) {
    screen->request.lightScheme = static_cast<uint8_t>(index);
}

void RequestOk(TrackScreen* screen) {
    // While a guest is connecting the press has no effect beyond the message; the driver has to
    // press OK again later.
    if (g_netFrames.guestConnecting) {
        AddSystemLine(msg::WaitGuestConnecting, kColourInfo);
        return;
    }
    screen->applyState = TRACK_APPLY_SHOW_LOADING;
}

} // namespace qv
