/*
 * Shows the training lessons in pages, opens the chosen one as a sub-screen and gives the driver's
 * own choices back on leaving. Clicks, the Enter key and a finished lesson's wish for the next one
 * all go through SelectLesson, which checks that the lesson may be opened. The frame function runs
 * the open lesson first and draws the list only when nothing blocks it. Car, setup and track are
 * remembered on creation, before a lesson can change them, and restored by the frame that finds
 * the screen closed, which also deletes it. The last lesson chosen lives outside the screen, so it
 * survives that.
 */
#include "ui/lesson_list_screen.h"

#include "core/keys.h"
#include "core/leave_request.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "race/driver_profile.h"
#include "race/lessons/lesson_files.h"
#include "race/lessons/lesson_grading.h"
#include "race/race_setup_settings.h"
#include "ui/control_list.h"
#include "ui/screen_defaults.h"
#include "ui/interface_colours.h"
#include "ui/lesson_screen.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/selected_track.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kLessonRowsPerPage = 20;
// 20 rows of 0.06 reach from -0.72 down to 0.48, so a change to the row count or height moves the
// end of the list.
constexpr float kLessonRowTop = -0.72f;
constexpr float kLessonRowHeight = 0.06f;

// The lesson last chosen (-1 none yet) and whether it was the list's last:
// the list opens on them again.
int32_t g_lastLesson = -1;
bool g_lastLessonWasLast = false;

// What the driver had chosen before the training, given back on leaving.
struct ChoiceBeforeTraining {
    // The text arrays take their sizes from the settings' own fields, so a name fits in both
    // directions if those sizes change.
    std::array<char, sizeof ConfigSettings::mapName> mapName{};
    int32_t config = 0;
    int32_t flip = 0;
    int32_t lighting = 0;
    std::array<char, sizeof ConfigSettings::selectedCar> car{};
    std::array<char, sizeof ConfigSettings::setupName> setup{};
    std::array<char, sizeof ConfigSettings::coloursName> colours{};
    RaceSetupSettings raceSetup;
};

struct LessonListScreen : Screen {
    LessonList list;
    int32_t scroll = 0; // the first row shown
    bool nextAsked = false; // the lesson screen closed with "next lesson"
    // Stays true once a lesson was opened; RestoreChoice then brings the track back too.
    bool lessonOpened = false;
    ChoiceBeforeTraining before;
};

ChoiceBeforeTraining RememberChoice() {
    ChoiceBeforeTraining choice;
    CopyStringPadded(choice.mapName.data(), g_settings.mapName, choice.mapName.size());
    choice.config = g_settings.config;
    choice.flip = g_settings.flip;
    choice.lighting = g_settings.lighting;
    CopyStringPadded(choice.car.data(), g_settings.selectedCar, choice.car.size());
    CopyStringPadded(choice.setup.data(), g_settings.setupName, choice.setup.size());
    CopyStringPadded(choice.colours.data(), g_settings.coloursName, choice.colours.size());
    choice.raceSetup = g_raceSetup;
    return choice;
}

// The choice comes back; the track is loaded again when a lesson changed it.
void RestoreChoice(const ChoiceBeforeTraining& choice, bool lessonOpened) {
    CopyStringPadded(g_settings.selectedCar, choice.car.data(), sizeof g_settings.selectedCar);
    CopyStringPadded(g_settings.setupName, choice.setup.data(), sizeof g_settings.setupName);
    CopyStringPadded(g_settings.coloursName, choice.colours.data(), sizeof g_settings.coloursName);
    g_raceSetup = choice.raceSetup;
    // Without a lesson the track was not touched, so leaving costs no load.
    if (!lessonOpened) return;
    if (g_world != nullptr) {
        g_world->RemoveLayoutObjects(); // the lesson's course
        ClearLayoutName();
        ResetLayoutMarkers();
    }
    // The track settings have to be back before ApplyTrackSelectionToWorld is called below.
    CopyStringPadded(g_settings.mapName, choice.mapName.data(), sizeof g_settings.mapName);
    g_settings.config = choice.config;
    g_settings.flip = choice.flip;
    g_settings.lighting = choice.lighting;
    if (g_world != nullptr && !LeavePending()) ApplyTrackSelectionToWorld(); // no load while the program quits
}

// Capped at the number of stored results, so a row below this count can index both the list and
// lessonResults.
int32_t LessonCount(const LessonListScreen& screen) {
    return std::min(static_cast<int32_t>(screen.list.entries.size()), kLessonResultCount);
}

void SelectLesson(LessonListScreen& screen, int32_t index) {
    const int32_t count = LessonCount(screen);
    // Ignored while a lesson is already open.
    if (count == 0 || screen.subScreen != nullptr) return;
    // Asking for the lesson after the last one comes out as the last one again, and a negative row
    // as the first.
    index = std::clamp(index, 0, count - 1);
    // A row that is not open leaves the page and the last lesson as they were.
    if (!LessonRowOpen(g_driverProfile.lessonResults, index)) return;
    // Whole-number division finds the page's first row: lesson 27 gives 27 / 20 * 20 = 20.
    screen.scroll = index / kLessonRowsPerPage * kLessonRowsPerPage;
    g_lastLesson = index;
    g_lastLessonWasLast = index == count - 1;
    const LessonListEntry& entry = screen.list.entries[static_cast<size_t>(index)];
    screen.lessonOpened = true;
    // The lesson screen gets the address of nextAsked, so this screen has to outlive it.
    OpenSubScreen(&screen, CreateLessonScreen(&screen, index, entry.name.data(), entry.title.data(),
                                              g_lastLessonWasLast, &screen.nextAsked));
}

// Worked out anew from the stored results at each call, so the row drawn as selected, the go
// button and Enter agree.
LessonHighlight Highlight(const LessonListScreen& screen) {
    return HighlightedLesson(g_driverProfile.lessonResults, LessonCount(screen), g_lastLesson);
}

void RowClicked(Screen* base, const ControlWord& value, const ControlWord&) {
    SelectLesson(*static_cast<LessonListScreen*>(base), value.As<int32_t>());
}

void HighlightClicked(Screen* base, const ControlWord&, const ControlWord&) {
    auto& screen = *static_cast<LessonListScreen*>(base);
    SelectLesson(screen, Highlight(screen).row);
}

void BackClicked(Screen* base, const ControlWord&, const ControlWord&) {
    CloseScreen(base);
}

void PageClicked(Screen* base, const ControlWord& value, const ControlWord&) {
    auto& screen = *static_cast<LessonListScreen*>(base);
    // The button's value 0 pages back, any other value forward.
    const int32_t step = value.As<int32_t>() == 0 ? -kLessonRowsPerPage : kLessonRowsPerPage;
    // The first row of the last page: 45 lessons give 44 / 20 * 20 = 40, and exactly 40 give 20,
    // so there is no empty page at the end. An empty list gives 0.
    const int32_t last = std::max(0, (LessonCount(screen) - 1) / kLessonRowsPerPage * kLessonRowsPerPage);
    screen.scroll = std::clamp(screen.scroll + step, 0, last);
}

const char* DifficultyText(uint8_t difficulty) {
    switch (difficulty) {
    case 0:
        return msg::LessonDifficultyEasy;
    case 1:
        return msg::LessonDifficultyMedium;
    default:
        return msg::LessonDifficultyHard;
    }
}

void DrawLessonList(LessonListScreen& screen) {
    BeginOptionPage(msg::MenuTraining, 0);
    const LessonHighlight highlight = Highlight(screen);
    const auto& results = g_driverProfile.lessonResults;
    const int32_t count = LessonCount(screen);
    const int32_t end = std::min(count, screen.scroll + kLessonRowsPerPage);
    for (int32_t row = screen.scroll; row < end; ++row) {
        const LessonListEntry& entry = screen.list.entries[static_cast<size_t>(row)];
        const float y0 = kLessonRowTop + static_cast<float>(row - screen.scroll) * kLessonRowHeight;
        const float y1 = y0 + kLessonRowHeight - 0.01f;
        const bool open = LessonRowOpen(results, row);
        RgbColour* style = !open                  ? &g_interfaceColours.textUnavailable
                           : row == highlight.row ? &g_interfaceColours.textSelected
                                                  : &g_interfaceColours.textUnselected;
        // Static, so the text pointers given to the controls stay valid after this function
        // returns. One entry per row on the page is enough, as the index is counted from scroll.
        static std::array<std::array<char, 8>, kLessonRowsPerPage> numbers;
        auto& number = numbers[static_cast<size_t>(row - screen.scroll)];
        std::snprintf(number.data(), number.size(), "%d", row + 1);
        const uint8_t stored = results[static_cast<size_t>(row)];
        // 0 means no result yet. Stored 1, 2 and 3 become grade indexes 2, 1 and 0, and anything
        // above 3 is read as 3.
        const char* result = stored == 0 ? "-" : LessonGradeName(3 - std::min<int32_t>(stored, 3));
        // One button without text spans the whole row and the columns are laid over it without
        // handlers of their own. A closed row gets neither screen nor handler, so it cannot be
        // clicked.
        AddControl(open ? &screen : nullptr, -0.9f, y0, 0.9f, y1, row, "", {}, {}, CTL_BUTTON, style,
                   open ? RowClicked : nullptr);
        AddPlainControl(nullptr, -0.88f, y0, -0.78f, y1, {}, number.data(), {}, 1, CTL_TEXT_NO_BOX, style, nullptr);
        AddControl(nullptr, -0.75f, y0, 0.3f, y1, {}, entry.title.data(), {}, 1, CTL_TEXT_NO_BOX, style, nullptr);
        AddControl(nullptr, 0.32f, y0, 0.55f, y1, {}, result, {}, 1, CTL_TEXT_NO_BOX, style, nullptr);
        AddControl(nullptr, 0.58f, y0, 0.88f, y1, {}, DifficultyText(entry.difficulty), {}, 1, CTL_TEXT_NO_BOX,
                   style, nullptr);
    }
    if (count > kLessonRowsPerPage) AddPageButtons(&screen, PageClicked);
    AddBackButton(&screen, {}, BackClicked);
    if (count > 0) {
        // The order matters: with no lesson chosen yet the text is the first-lesson one, whatever
        // the highlight says.
        const char* text = g_lastLesson < 0    ? msg::ButtonFirstLesson
                           : highlight.next ? msg::ButtonNextLesson
                                            : msg::ButtonStartLesson;
        AddGoButton(&screen, {}, HighlightClicked, text);
    }
}

Screen* LessonListFrame(Screen* base) {
    auto* screen = static_cast<LessonListScreen*>(base);
    if (!screen->alive) {
        // The choices come back before the delete, since they are stored in the screen itself.
        RestoreChoice(screen->before, screen->lessonOpened);
        delete screen;
        return nullptr;
    }
    // Noted before RunSubScreen, which can end the lesson: only the change from open to closed
    // tells that it has just finished.
    const bool hadLesson = screen->subScreen != nullptr;
    RunSubScreen(screen);
    if (hadLesson && screen->subScreen == nullptr && screen->nextAsked) {
        // Cleared first, so one wish opens one lesson.
        screen->nextAsked = false;
        SelectLesson(*screen, g_lastLesson + 1);
    }
    // Checked after the next lesson may have been opened, so the list is not drawn under it.
    if (ScreenIsBlocked(screen)) return screen;
    StepSelectedTrackLoad();
    DrawLessonList(*screen);
    return screen;
}

void LessonListKey(Screen* base, int32_t key) {
    auto* screen = static_cast<LessonListScreen*>(base);
    // While a lesson is open its keys must not also start another lesson or close the list.
    if (screen->subScreen != nullptr) return;
    switch (key) {
    case kVkEnter:
        SelectLesson(*screen, Highlight(*screen).row);
        break;
    case kVkEscape:
    case 'Q':
    case 'X':
        CloseScreen(screen);
        break;
    default:
        break;
    }
}

} // namespace

Screen* CreateLessonListScreen(Screen* parent) {
    auto* screen = new LessonListScreen;
    InitScreen(screen, parent, LessonListFrame, LessonListKey, DefaultScreenMouse, "training", true);
    screen->before = RememberChoice();
    screen->list.Load();
    // Has to come before Highlight below, which reads the results.
    ClampLessonResults(g_driverProfile.lessonResults);
    const int32_t count = LessonCount(*screen);
    // The list may have fewer lessons than when the last one was chosen; a lesson no longer in it
    // counts as none chosen.
    if (g_lastLesson >= count) g_lastLesson = -1;
    // Opens on the page of the highlighted row: row 27 gives 20, and a negative row the first
    // page.
    screen->scroll = std::max(0, Highlight(*screen).row) / kLessonRowsPerPage * kLessonRowsPerPage;
    SetCurrentScreen(screen);
    return screen;
}

} // namespace qv
