#include "ui/misc_options_page.h"

#include "core/settings.h"
#include "gfx/render_engine.h"
#include "gfx/skin_use.h"
#include "race/game_session.h"
#include "ui/control_list.h"
#include "ui/help_screen.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"
#include "ui/settings_saving.h"

#include <algorithm>
#include <iterator>

namespace qv {

namespace {

constexpr int32_t kMiscPageLayout = 6;
constexpr int32_t kFrameTimeMin = 10;
constexpr int32_t kFrameTimeMax = 100;
constexpr int32_t kListRows = 38; // rows shown at full size; a longer list is scaled down to fit
constexpr float kListX1 = 0.95f;
constexpr float kListWidth = 0.3f;
constexpr float kListTop = -0.95f;
constexpr float kListRowHeight = 0.05f;

enum SkinKind : int32_t { SKINS_NONE = 0, SKINS_CAR = 1, SKINS_HELMET = 2 };
constexpr int32_t kHighResolutionSkins = 2;

enum StepperButton : int32_t {
    STEP_SLEEP_DOWN = 0,
    STEP_SLEEP_UP = 1,
    STEP_DEBOUNCE_DOWN = 2,
    STEP_DEBOUNCE_UP = 3,
    STEP_FRAME_RATE_DOWN = 4,
    STEP_FRAME_RATE_UP = 5,
};

const char* const kSkinSize256 = "256";
const char* const kSkinSize512 = "512";
const char* const kSkinSize1024 = "1024";

const char* const* const kMiscNoYes[] = {&msg::SmallNo, &msg::SmallYes};
const char* const* const kMiscYesNo[] = {&msg::SmallYes, &msg::SmallNo};
const char* const* const kPathChoices[] = {&msg::MiscOff, &msg::MiscUserCar, &msg::MiscAllCars};
const char* const* const kCarSkinChoices[] = {&msg::MiscOff, &kSkinSize512, &kSkinSize1024};
const char* const* const kHelmetSkinChoices[] = {&msg::MiscOff, &kSkinSize256, &kSkinSize512};
const char* const* const kReplaySkinChoices[] = {&msg::MiscNever, &msg::MiscAsk, &msg::MiscAlways};
const char* const* const kShadowChoices[] = {&msg::MiscShadowDefault, &msg::MiscShadowAlternate};

struct MiscOptionsPage : Screen {
    int32_t pendingSkinConfirm = SKINS_NONE; // the kind whose high-resolution choice waits for the help's OK
    int32_t oldCarSkins = 0;
    int32_t oldHelmetSkins = 0;
    SkinUseList skinList{};
    int32_t skinCount = 0;
};

int32_t& SkinSetting(int32_t kind) {
    return kind == SKINS_HELMET ? g_settings.helmetSkins : g_settings.autoGetSkins;
}

int32_t& OldSkinSetting(MiscOptionsPage& page, int32_t kind) {
    return kind == SKINS_HELMET ? page.oldHelmetSkins : page.oldCarSkins;
}

// A high resolution choice opens the "skin_info" help to be confirmed; any
// other is taken at once. Requests already queued go when their kind is
// turned off, and the downloads a race needs are queued, once the download
// queue is wired to this page.
void SkinDownloadChanged(MiscOptionsPage& page, int32_t kind) {
    if (SkinSetting(kind) == kHighResolutionSkins && page.pendingSkinConfirm == SKINS_NONE) {
        page.pendingSkinConfirm = kind;
        OpenSubScreen(&page, OpenHelpScreen(&page, msg::MiscHighResSkins, "skin_info", HELP_CONFIRMATION));
        return;
    }
    OldSkinSetting(page, kind) = SkinSetting(kind);
}

void CarSkinsDownloadChanged(Screen* screen, const ControlWord&, const ControlWord&) {
    SkinDownloadChanged(*static_cast<MiscOptionsPage*>(screen), SKINS_CAR);
}

void HelmetSkinsDownloadChanged(Screen* screen, const ControlWord&, const ControlWord&) {
    SkinDownloadChanged(*static_cast<MiscOptionsPage*>(screen), SKINS_HELMET);
}

// The confirmation's help screen has closed: without OK the old value comes back.
void FinishSkinConfirmation(MiscOptionsPage& page) {
    const int32_t kind = page.pendingSkinConfirm;
    if (kind == SKINS_NONE || page.subScreen != nullptr) return;
    if (g_helpConfirmed != 0)
        SkinDownloadChanged(page, kind);
    else
        SkinSetting(kind) = OldSkinSetting(page, kind);
    page.pendingSkinConfirm = SKINS_NONE;
}

void ResetDeviceForSync(Screen*, const ControlWord&, const ControlWord&) {
    ResetRenderDevice();
}

void ApplyUpdatePath(Screen*, const ControlWord&, const ControlWord&) {
    ApplyPathLearningToRace();
}

// Buttons call back with (param, value): the stepper button is the value.
void StepMiscValue(Screen*, const ControlWord&, const ControlWord& button) {
    ConfigSettings& s = g_settings;
    switch (button.As<int32_t>()) {
    case STEP_SLEEP_DOWN:
        s.minSleep = std::max(s.minSleep - 1, 1);
        break;
    case STEP_SLEEP_UP:
        s.minSleep = std::min(s.minSleep + 1, 20);
        break;
    case STEP_DEBOUNCE_DOWN:
        s.debounce = std::max(s.debounce - 10, 20);
        break;
    case STEP_DEBOUNCE_UP:
        s.debounce = std::min(s.debounce + 10, 250);
        break;
    case STEP_FRAME_RATE_DOWN:
    case STEP_FRAME_RATE_UP:
        s.minFrameTime = StepMinFrameTime(s.minFrameTime, button.As<int32_t>() == STEP_FRAME_RATE_UP);
        break;
    default:
        break;
    }
}

// The frame rate shows and steps only while the in-game limit is on.
void AddFrameRows(MiscOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    AddOptionCycleRow(&page, msg::MiscVerticalSync, y, &s.verticalSync, 2, kMiscNoYes, ResetDeviceForSync,
                      nullptr);
    AddOptionCycleRow(&page, msg::MiscLimitFps, y += h, &s.gameLimitFps, 2, kMiscNoYes, nullptr, nullptr);
    const int32_t fps = 1000 / std::max(s.minFrameTime, 1);
    AddOptionStepperRow(&page, msg::MiscMaxFrameRate, msg::MiscFpsFormat, y += h, STEP_FRAME_RATE_DOWN, fps,
                        s.gameLimitFps != 0 ? StepMiscValue : nullptr, nullptr);
    AddOptionStepperRow(&page, msg::MiscMinSleep, msg::MiscMsFormat, y += h, STEP_SLEEP_DOWN, s.minSleep,
                        StepMiscValue, nullptr);
    AddOptionSliderRow(&page, msg::MiscSoundLag, y += h, &s.soundDelay, 0.05f, 0.2f, nullptr);
}

void AddDrivingRows(MiscOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    AddOptionCycleRow(&page, msg::MiscAiPlayerSetup, y, &s.aiUsePlySetup, 2, kMiscNoYes, nullptr, nullptr);
    AddOptionCycleRow(&page, msg::MiscAiPlayerColours, y += h, &s.aiUsePlyColours, 2, kMiscNoYes, nullptr,
                      nullptr);
    AddOptionChoiceRow(&page, msg::MiscUpdatePath, y += h, &s.updatePath, 3, kPathChoices, ApplyUpdatePath,
                       nullptr, 0);
    y += 1.5f * h;
    AddOptionStepperRow(&page, msg::MiscDebounce, msg::MiscMsFormat, y, STEP_DEBOUNCE_DOWN, s.debounce,
                        StepMiscValue, nullptr);
    AddOptionSliderRow(&page, msg::MiscSteerSmooth, y += h, &s.steerSmooth, 0.0f, 0.95f, nullptr);
}

void AddSkinAndDetailRows(MiscOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    AddOptionChoiceRow(&page, msg::MiscCarSkins, y, &s.autoGetSkins, 3, kCarSkinChoices,
                       CarSkinsDownloadChanged, nullptr, 0);
    AddOptionChoiceRow(&page, msg::MiscHelmetSkins, y += h, &s.helmetSkins, 3, kHelmetSkinChoices,
                       HelmetSkinsDownloadChanged, nullptr, 0);
    AddOptionChoiceRow(&page, msg::MiscReplaySkins, y += h, &s.replaySkins, 3, kReplaySkinChoices, nullptr,
                       nullptr, 0);
    y += 1.5f * h;
    AddOptionCycleRow(&page, msg::MiscSpeedup, y, &s.mpSpeedupOpt, 2, kMiscNoYes, nullptr, nullptr);
    if (s.mpSpeedupOpt != 0)
        AddOptionSliderRow(&page, msg::MiscCarDraw, y += h, &s.mpDrawDist, 80.0f, 240.0f, nullptr);
    AddOptionSliderRow(&page, msg::MiscDynamicLod, y += h, &s.dynamicLod, 0.0f, 1.0f, nullptr);
}

void AddFlagAndShadowRows(MiscOptionsPage& page, float& y, float h) {
    ConfigSettings& s = g_settings;
    // A set bit loads no track, so the row reads the bit the other way round.
    AddOptionFlagRow(&page, msg::MiscLoadTrack, y, &s.editorOptions, kEditorNoIntroTrack, kMiscYesNo,
                     nullptr);
    AddOptionFlagRow(&page, msg::MiscTwelveHour, y += h, &s.editorOptions, kEditorTwelveHourClock, kMiscNoYes,
                     nullptr);
    AddOptionFlagRow(&page, msg::MiscTimeForFps, y += h, &s.editorOptions, kEditorTimeForFps, kMiscNoYes,
                     nullptr);
    AddOptionFlagRow(&page, msg::MiscShiftFFlags, y += h, &s.editorOptions, kEditorShiftFFlags, kMiscNoYes,
                     nullptr);
    y += 1.5f * h;
    AddOptionChoiceRow(&page, msg::MiscShadowGeneration, y, &s.testShadows, 2, kShadowChoices, nullptr,
                       "shadow_gen", 0);
}

// The skins in memory on the right, those in use highlighted; scaled down
// when more lines than fit.
void AddSkinList(MiscOptionsPage& page) {
    BuildSkinUseList(page.skinList, page.skinCount);
    const float scale = page.skinCount > kListRows
                            ? static_cast<float>(kListRows) / static_cast<float>(page.skinCount)
                            : 1.0f;
    const float x0 = kListX1 - kListWidth * scale;
    const float h = kListRowHeight * scale;
    AddControl(nullptr, x0 - 0.5f, kListTop, x0 - 0.01f, kListTop + h, {}, msg::MiscSkinsInMemory, {}, {},
               CTL_TEXT_RIGHT, &g_interfaceColours.titleGrey, nullptr);
    float y = kListTop;
    for (int32_t i = 0; i < page.skinCount; ++i) {
        const SkinUseEntry& entry = page.skinList[static_cast<size_t>(i)];
        RgbColour* style = entry.inUse == kSkinStillInUse ? &g_interfaceColours.textSelected
                                                          : &g_interfaceColours.textUnselected;
        AddPlainControl(nullptr, x0, y, kListX1, y + h, {}, entry.name.data(), {}, {}, CTL_TEXT, style,
                        nullptr);
        y += h;
    }
}

Screen* MiscOptionsFrame(Screen* screen) {
    auto& page = *static_cast<MiscOptionsPage*>(screen);
    if (!page.alive) {
        SaveSettingsClosingPage();
        delete &page;
        return nullptr;
    }
    RunSubScreen(&page);
    FinishSkinConfirmation(page);
    if (ScreenIsBlocked(&page)) return &page;
    BeginOptionPage(msg::OptionsTitleMisc, kMiscPageLayout);
    const float h = CurrentRowLayout().height;
    float y = -0.75f;
    AddFrameRows(page, y, h);
    y += 1.5f * h;
    AddDrivingRows(page, y, h);
    y += 1.5f * h;
    AddSkinAndDetailRows(page, y, h);
    y += 1.5f * h;
    AddFlagAndShadowRows(page, y, h);
    AddSkinList(page);
    return &page;
}

} // namespace

int32_t StepMinFrameTime(int32_t ms, bool up) {
    // A time between two entries (typed into cfg.txt) steps to the next entry
    // in the chosen direction, never the wrong way.
    if (up) {
        if (ms <= 21) return std::max(ms - 1, kFrameTimeMin);
        return *std::find_if(std::begin(kFrameTimeSteps), std::end(kFrameTimeSteps),
                             [ms](int32_t t) { return t < ms; });
    }
    if (ms <= 19) return std::min(ms + 1, kFrameTimeMax);
    const auto above = std::find_if(std::rbegin(kFrameTimeSteps), std::rend(kFrameTimeSteps),
                                    [ms](int32_t t) { return t > ms; });
    return above == std::rend(kFrameTimeSteps) ? std::min(ms, kFrameTimeMax) : *above;
}

Screen* CreateMiscOptionsPage(Screen* parent) {
    auto* page = new MiscOptionsPage;
    page->oldCarSkins = g_settings.autoGetSkins;
    page->oldHelmetSkins = g_settings.helmetSkins;
    InitScreen(page, parent, MiscOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(page);
    return page;
}

} // namespace qv
