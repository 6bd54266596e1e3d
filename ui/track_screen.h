// The track screen ("track"): the track, its configuration, reversed or not,
// and the light scheme for the next race, with a map of each configuration's
// path from its path preview file. Opened from the entry screen, the choice
// is applied here: the track loads (its progress shown) and the race setup
// opens. Opened from the race setup, the choice goes to the host as a track
// request and the screen shows "Loading track" until the host has had time
// to answer through the store.
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/screen.h"
#include "ui/file_list.h"
#include "world/path_preview.h"
#include "world/track_table.h"

#include <array>
#include <cstdint>

namespace qv {

struct Material;

// The choice being edited, as the track packet carries it.
struct TrackRequest {
    uint8_t configuration = 1; // from 1
    uint8_t reversed = 0;
    uint8_t lightScheme = 0;
    char name[32] = {};
};
// {10, configuration, reversed, light scheme, name 32}: 36 bytes.
void EncodeTrackRequest(const TrackRequest& request, uint8_t* packet);

enum TrackApplyState : int32_t {
    TRACK_APPLY_NONE = 0,
    TRACK_APPLY_SHOW_LOADING = 1, // "Loading track" is drawn once before the work
    TRACK_APPLY_NOW = 2,
};

// The box round every node of every configuration's preview.
struct PathPreviewBounds {
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// Where the previews are drawn: screen x = (x + left) * scaleX - 0.7,
// screen y = (y - middleY) * scaleY + 0.1, for 16.16 positions; 288 m make
// 0.2 screen units down (times 1 / aspect across), the box's middle lies at
// least 600 m right of x -0.7 and its height is centred on y 0.1.
struct PathPreviewPlacement {
    float scaleX = 0, scaleY = 0;
    float left = 0, middleY = 0;
    float ScreenX(float x) const { return (x + left) * scaleX - 0.7f; }
    float ScreenY(float y) const { return (y - middleY) * scaleY + 0.1f; }
};
// `aspect`: the display's aspect factor (1 at 4:3).
PathPreviewPlacement PlacePathPreviews(const PathPreviewBounds& bounds, float aspect);

struct TrackScreen : Screen {
    int32_t fromSetup = 0; // 0 the entry screen, 1 the race setup or the multiplayer menu
    char infoText[48] = {};
    RgbColour highlightColour{224, 224, 224, 0};
    std::array<std::array<char, 32>, kMaxTrackLightSchemes> weatherTexts{};
    int32_t applyState = TRACK_APPLY_NONE;
    int32_t okAction = 0; // what Enter does: 0 close, 1 apply
    TrackRequest request;
    int32_t chosenRow = -1;
    std::array<PathPreview, kMaxTrackConfigs> previews{};
    PathPreviewBounds bounds;
    std::array<Material*, kTrackCount> greyPictures{};
    Material* chosenPicture = nullptr;
    bool picturesForgotten = false; // freed with the graphics: loaded again next frame
    bool awaitingAnswer = false; // a request went to the host
    uint32_t answerDeadline = 0; // game ms
    bool applied = false;        // the choice was applied from the entry screen
    FileList layouts;            // the saved layouts of the chosen configuration
    char layoutHeading[64] = {}; // "Layout : none selected"
};

// The track screen while it exists, else null.
extern TrackScreen* g_trackScreen;

// The track screen over `parent`, made current; null when it cannot open.
Screen* CreateTrackScreen(Screen* parent, bool fromSetup);
// The selection was applied: the screen shows the selected track again.
void RefreshTrackScreen();
// Every graphics resource was freed: the screen's pictures went with them and
// are loaded again at its next drawn frame.
void ReloadTrackPictures();

// The screen's choices, as its controls make them.
void ChooseTrackRow(TrackScreen* screen, int32_t row);
void ChooseConfiguration(TrackScreen* screen, int32_t value); // 2 configuration + reversed
void ChooseWeather(TrackScreen* screen, int32_t index);
void RequestOk(TrackScreen* screen);

// The layouts of the chosen configuration (only for a host or a
// single-player race, never hot lapping). The default layout, the prefix and
// "_" ("OP1_"), is written empty when missing and never listed; the newest
// file is selected unless it is the default.
void RefreshLayoutList(TrackScreen* screen);
// A row: the layout is copied over the default and becomes the newest; -1
// ("Clear"): the default is written empty. When the chosen configuration is
// the loaded one, the layout is loaded and shared now.
void LoadLayoutAction(TrackScreen* screen, int32_t row);
// The selected layout's file deleted, after the question.
void DeleteLayoutAction(TrackScreen* screen, bool confirmed);
// The "Layout" heading with "Delete" and "Clear", and the list's rows from y.
void AddLayoutRows(TrackScreen& screen, float y, int32_t configCount);

// A configuration's path: the ribbon in grey, or in the highlight colour with
// the start marker when highlighted.
void DrawPathPreview(const TrackScreen& screen, int32_t configuration, bool highlighted);

} // namespace qv
