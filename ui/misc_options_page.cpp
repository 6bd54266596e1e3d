/*
 * Builds the page anew each frame as a column of rows on the left and a skin list on the right.
 * Most rows are given a pointer to a field of g_settings, so the page holds no copy of the
 * options; the stepper rows change theirs through StepMiscValue instead. MiscOptionsFrame passes a
 * running y through the row groups, so their order in the code is their order on the screen. When
 * the page is no longer alive, that same function saves the settings and frees it.
 */
#include "ui/misc_options_page.h"

#include "core/settings.h"
#include "gfx/render_engine.h"
#include "gfx/skin_use.h"
#include "links/downloads/skin_downloads.h"
#include "race/game_session.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"
#include "ui/skin_download_rows.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kMiscPageLayout = 6;
constexpr int32_t kMiscFrameTimeMin = 10;
constexpr int32_t kMiscFrameTimeMax = 100;
constexpr int32_t kSkinListFullRows = 38; // rows shown at full size; a longer list is scaled down to fit
constexpr float kSkinListX1 = 0.95f;
constexpr float kSkinListWidth = 0.3f;
constexpr float kSkinListTop = -0.95f;
constexpr float kSkinListRowHeight = 0.05f;

// The stepper rows are given only the down value of a pair, so each up value has to stay directly
// after its down value.
enum MiscStepperButton : int32_t {
    MISC_SLEEP_DOWN = 0,
    MISC_SLEEP_UP = 1,
    MISC_DEBOUNCE_DOWN = 2,
    MISC_DEBOUNCE_UP = 3,
    MISC_FRAME_RATE_DOWN = 4,
    MISC_FRAME_RATE_UP = 5,
};

const char* const* const kMiscNoYes[] = {&msg::SmallNo, &msg::SmallYes};
// The reverse order of kMiscNoYes, for a flag whose set bit means no.
const char* const* const kMiscYesNo[] = {&msg::SmallYes, &msg::SmallNo};
const char* const* const kMiscPathChoices[] = {&msg::MiscOff, &msg::MiscUserCar, &msg::MiscAllCars};
const char* const* const kMiscReplaySkinChoices[] = {&msg::MiscNever, &msg::MiscAsk, &msg::MiscAlways};
const char* const* const kMiscShadowChoices[] = {&msg::MiscShadowDefault, &msg::MiscShadowAlternate};

struct MiscOptionsPage : SkinDownloadRowsScreen {
    SkinUseList skinList{};
    int32_t skinCount = 0;
    // Held by the page rather than by AddSkinList, so that the c_str() pointers given to the
    // controls stay valid after that function returns, until the next frame replaces the list.
    std::vector<std::string> queuedSkins; // the names the list's controls show this frame
};

void ResetDeviceForVerticalSync(Screen*, const ControlWord&, const ControlWord&) {
    ResetRenderDevice();
}

// Unlike the rows without a callback, a new path choice is also carried into the race at once.
void ApplyUpdatePathToCars(Screen*, const ControlWord&, const ControlWord&) {
    ApplyPathLearningToRace();
}

// Buttons call back with (param, value): the stepper button is the value.
void StepMiscValue(Screen*, const ControlWord&, const ControlWord& button) {
    ConfigSettings& s = g_settings;
    // Each step is clamped, so a value off the grid still ends on the limit: a debounce of 245
    // goes up to 250, one of 25 goes down to 20.
    switch (button.As<int32_t>()) {
    case MISC_SLEEP_DOWN:
        s.minSleep = std::max(s.minSleep - 1, 1);
        break;
    case MISC_SLEEP_UP:
        s.minSleep = std::min(s.minSleep + 1, 20);
        break;
    case MISC_DEBOUNCE_DOWN:
        s.debounce = std::max(s.debounce - 10, 20);
        break;
    case MISC_DEBOUNCE_UP:
        s.debounce = std::min(s.debounce + 10, 250);
        break;
    case MISC_FRAME_RATE_DOWN:
    case MISC_FRAME_RATE_UP:
        s.minFrameTime = StepMinFrameTime(s.minFrameTime, button.As<int32_t>() == MISC_FRAME_RATE_UP);
        break;
    default:
        break;
    }
}

// The frame rate shows and steps only while the in-game limit is on.
void AddMiscFrameRows(MiscOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    AddOptionCycleRow(&page, msg::MiscVerticalSync, y, &s.verticalSync, 2, kMiscNoYes,
                      ResetDeviceForVerticalSync, nullptr);
    AddOptionCycleRow(&page, msg::MiscLimitFps, y += h, &s.gameLimitFps, 2, kMiscNoYes, nullptr, nullptr);
    // The setting is a time in ms and the row shows a rate, rounded down: 30 ms shows 33, 83 ms
    // shows 12. The max keeps a stored 0 from dividing by zero.
    const int32_t fps = 1000 / std::max(s.minFrameTime, 1);
    AddOptionStepperRow(&page, msg::MiscMaxFrameRate, msg::MiscFpsFormat, y += h, MISC_FRAME_RATE_DOWN, fps,
                        s.gameLimitFps != 0 ? StepMiscValue : nullptr, nullptr);
    AddOptionStepperRow(&page, msg::MiscMinSleep, msg::MiscMsFormat, y += h, MISC_SLEEP_DOWN, s.minSleep,
                        StepMiscValue, nullptr);
    AddOptionSliderRow(&page, msg::MiscSoundLag, y += h, &s.soundDelay, 0.05f, 0.2f, nullptr);
}

void AddMiscDrivingRows(MiscOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    AddOptionCycleRow(&page, msg::MiscAiPlayerSetup, y, &s.aiUsePlySetup, 2, kMiscNoYes, nullptr, nullptr);
    AddOptionCycleRow(&page, msg::MiscAiPlayerColours, y += h, &s.aiUsePlyColours, 2, kMiscNoYes, nullptr,
                      nullptr);
    AddOptionChoiceRow(&page, msg::MiscUpdatePath, y += h, &s.updatePath, 3, kMiscPathChoices,
                       ApplyUpdatePathToCars, nullptr, 0);
    y += 1.5f * h;
    AddOptionStepperRow(&page, msg::MiscDebounce, msg::MiscMsFormat, y, MISC_DEBOUNCE_DOWN, s.debounce,
                        StepMiscValue, nullptr);
    AddOptionSliderRow(&page, msg::MiscSteerSmooth, y += h, &s.steerSmooth, 0.0f, 0.95f, nullptr);
}

void AddMiscSkinAndDetailRows(MiscOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    AddSkinDownloadRows(page, y, h, nullptr);
    // AddSkinDownloadRows does not move y, so this step and the one in the next call together put
    // the replay row 2 h below the first download row.
    y += h;
    AddOptionChoiceRow(&page, msg::MiscReplaySkins, y += h, &s.replaySkins, 3, kMiscReplaySkinChoices,
                       nullptr, nullptr, 0);
    y += 1.5f * h;
    AddOptionCycleRow(&page, msg::MiscSpeedup, y, &s.mpSpeedupOpt, 2, kMiscNoYes, nullptr, nullptr);
    // The distance row exists only while the speed-up is on; without it the rows below move up by
    // one h.
    if (s.mpSpeedupOpt != 0)
        AddOptionSliderRow(&page, msg::MiscCarDraw, y += h, &s.mpDrawDist, 80.0f, 240.0f, nullptr);
    AddOptionSliderRow(&page, msg::MiscDynamicLod, y += h, &s.dynamicLod, 0.0f, 1.0f, nullptr);
}

void AddMiscFlagAndShadowRows(MiscOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    // A set bit loads no track, so the row reads the bit the other way round.
    AddOptionFlagRow(&page, msg::MiscLoadTrack, y, &s.editorOptions, kEditorNoIntroTrack, kMiscYesNo,
                     nullptr);
    // The four flag rows share the one editorOptions word, each with its own bit.
    AddOptionFlagRow(&page, msg::MiscTwelveHour, y += h, &s.editorOptions, kEditorTwelveHourClock, kMiscNoYes,
                     nullptr);
    AddOptionFlagRow(&page, msg::MiscTimeForFps, y += h, &s.editorOptions, kEditorTimeForFps, kMiscNoYes,
                     nullptr);
    AddOptionFlagRow(&page, msg::MiscShiftFFlags, y += h, &s.editorOptions, kEditorShiftFFlags, kMiscNoYes,
                     nullptr);
    y += 1.5f * h;
    AddOptionChoiceRow(&page, msg::MiscShadowGeneration, y, &s.testShadows, 2, kMiscShadowChoices, nullptr,
                       "shadow_gen", 0);
}

// The right side: the skin downloads waiting, or, when none wait, the skins
// in memory with those in use highlighted; scaled down when more lines than fit.
void AddSkinList(MiscOptionsPage& page) {
    page.queuedSkins = QueuedSkinNames();
    const std::vector<std::string>& queued = page.queuedSkins;
    // The list of skins in memory is built only when it will be shown; while downloads wait,
    // skinList and skinCount keep older contents and must not be read.
    if (queued.empty()) BuildSkinUseList(page.skinList, page.skinCount);
    const int32_t count = queued.empty() ? page.skinCount : static_cast<int32_t>(queued.size());
    // Scales row height and column width alike, with the right edge fixed. 76 names give 0.5: rows
    // of 0.025 in a column 0.15 wide, which fill the same 1.9 of height as 38 full rows.
    const float scale =
        count > kSkinListFullRows ? static_cast<float>(kSkinListFullRows) / static_cast<float>(count) : 1.0f;
    const float x0 = kSkinListX1 - kSkinListWidth * scale;
    const float h = kSkinListRowHeight * scale;
    // The heading stands to the left of the first name, right-aligned against the column, so it
    // moves with x0 and takes no row from the list.
    AddControl(nullptr, x0 - 0.5f, kSkinListTop, x0 - 0.01f, kSkinListTop + h, {},
               queued.empty() ? msg::MiscSkinsInMemory : msg::MiscSkinDownloads, {}, {}, CTL_TEXT_RIGHT,
               &g_interfaceColours.titleGrey, nullptr);
    float y = kSkinListTop;
    for (int32_t i = 0; i < count; ++i, y += h) {
        const size_t at = static_cast<size_t>(i);
        // Waiting downloads are all highlighted; of the skins in memory, only those still in use.
        const bool selected = !queued.empty() || page.skinList[at].inUse == kSkinStillInUse;
        AddPlainControl(nullptr, x0, y, kSkinListX1, y + h, {},
                        queued.empty() ? page.skinList[at].name.data() : queued[at].c_str(), {}, {}, CTL_TEXT,
                        selected ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected,
                        nullptr);
    }
}

Screen* MiscOptionsFrame(Screen* screen) {
    auto& page = *static_cast<MiscOptionsPage*>(screen);
    // The page was created with new and is freed here, so neither it nor its controls' pointers
    // may be used after the null return.
    if (!page.alive) {
        SaveSettingsClosingPage();
        delete &page;
        return nullptr;
    }
    RunSubScreen(&page);
    // Comes before the blocked check so that it runs on every live frame, also while a sub-screen
    // still covers the page.
    FinishSkinConfirmation(page);
    if (ScreenIsBlocked(&page)) return &page;
    BeginOptionPage(msg::OptionsTitleMisc, kMiscPageLayout);
    // Read after BeginOptionPage, which is given the layout of this page.
    const float h = CurrentRowLayout().height;
    // Each group puts its first row at y and leaves y on its last row, so the 1.5 h added between
    // groups makes a gap of half a row.
    float y = -0.75f;
    AddMiscFrameRows(page, y, h);
    y += 1.5f * h;
    AddMiscDrivingRows(page, y, h);
    y += 1.5f * h;
    AddMiscSkinAndDetailRows(page, y, h);
    y += 1.5f * h;
    AddMiscFlagAndShadowRows(page, y, h);
    AddSkinList(page);
    return &page;
}

} // namespace

int32_t StepMinFrameTime(int32_t ms, bool up) {
    // A time between two entries (typed into cfg.txt) steps to the next entry
    // in the chosen direction, never the wrong way.
    if (up) {
        // From 21 down it goes by single milliseconds and stops at 10. Above that the search
        // always finds an entry, as the table ends in 20: 22 gives 20, 35 gives 33. The table must
        // stay in falling order for the first smaller entry to be the nearest.
        if (ms <= 21) return std::max(ms - 1, kMiscFrameTimeMin);
        return *std::find_if(std::begin(kFrameTimeSteps), std::end(kFrameTimeSteps),
                             [ms](int32_t t) { return t < ms; });
    }
    if (ms <= 19) return std::min(ms + 1, kMiscFrameTimeMax);
    // Walks the table from its end, so from short to long times, and the first larger entry is the
    // nearest: 20 gives 22, 35 gives 40.
    const auto above = std::find_if(std::rbegin(kFrameTimeSteps), std::rend(kFrameTimeSteps),
                                    [ms](int32_t t) { return t > ms; });
    // At 100 or more no entry is larger and the result is 100; rend must not be dereferenced.
    return above == std::rend(kFrameTimeSteps) ? std::min(ms, kMiscFrameTimeMax) : *above;
}

// The caller does not delete the page: MiscOptionsFrame does so once alive is cleared. The skin
// download settings are remembered before the first frame, while no row can have changed them yet.
Screen* CreateMiscOptionsPage(Screen* parent) {
    auto* page = new MiscOptionsPage;
    RememberSkinDownloadSettings(*page);
    InitScreen(page, parent, MiscOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
