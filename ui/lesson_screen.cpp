/*
 * Runs one training lesson from its texts to its graded result. The frame function drives the
 * whole course: it steps the track load, reads the layout into the loaded world, sends the ready
 * mark once the joins are in, runs the game session and winds the attempt up when that session is
 * gone. Starting creates the race state and a watch; race events reach the watch through a
 * listener that finds the screen by a file-wide pointer. An action chosen while an attempt is on
 * is kept and carried out after it.
 */
#include "ui/lesson_screen.h"

#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/file_names.h"
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/messages.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/textures.h"
#include "net/multiplayer_state.h"
#include "net/store_ring.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/lessons/lesson_files.h"
#include "race/lessons/lesson_grading.h"
#include "race/lessons/lesson_state.h"
#include "race/lessons/lesson_watch.h"
#include "race/race_control.h"
#include "race/race_rules.h"
#include "race/race_setup_actions.h"
#include "race/race_setup_settings.h"
#include "race/race_state.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/game_keys.h"
#include "ui/in_race_display.h"
#include "ui/interface_colours.h"
#include "ui/interface_pictures.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/selected_track.h"
#include "ui/text_panel.h"
#include "vehicle/car_object.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr const char* kTrainingFolder = "data\\training";
constexpr float kLessonTextSize = 0.03f;
constexpr float kObjectiveWidth = 1.5f;
constexpr float kSideTextWidth = 0.8f;
constexpr float kLessonLineHeight = 0.05f;
constexpr int32_t kObjectiveLines = 4;
constexpr int32_t kPurposeLines = 7;
// Eight lines of kLessonLineHeight from the page's first line at -0.78 end at -0.38.
constexpr size_t kMaxResultLines = 8;
constexpr int32_t kLessonAiSkill = 4;

// StartLesson goes from TEXTS or RESULT to JOINING, FollowJoins to RUNNING once a game session
// exists, and FinishAttempt to RESULT when there was a verdict, otherwise back to TEXTS. In
// JOINING and RUNNING CarryOut postpones what is asked of it.
enum LessonPhase : int32_t {
    LESSON_PHASE_TEXTS = 0,   // the texts, with the start button
    LESSON_PHASE_JOINING = 1, // the race state made, the driver's join and ready on their way
    LESSON_PHASE_RUNNING = 2, // the game runs under the screen
    LESSON_PHASE_RESULT = 3,
};

// Made with new in CreateLessonScreen and deleted in FinishLessonScreen, or at once when a piece
// of the lesson is missing.
struct LessonScreen : Screen {
    LessonDefinition lesson;
    int32_t row = 0; // in the list and in the profile's results
    std::array<char, 32> lessonName{};
    std::array<char, 48> title{};
    // Changes the label of the button after a pass and keeps nextAsked from being set.
    bool lastOfList = false;
    // The caller's flag, which may be null and has to outlive the screen. It is only ever set to
    // true here, so the caller has to start it at false.
    bool* nextAsked = nullptr;
    TextPanel objective, purpose, tips, targets;
    std::vector<std::string> resultLines;
    Material* picture = nullptr;
    bool layoutReady = false; // the lesson's layout read into the loaded world
    int32_t phase = LESSON_PHASE_TEXTS;
    // What SetReady returned: as long as it is false, FollowJoins tries again on the next frame.
    bool readySent = false;
    std::optional<LessonWatch> watch; // while an attempt runs and until it is judged
    bool passed = false;
    // -1 for none, otherwise the LessonAction chosen while joining or running; a later choice
    // replaces an earlier one.
    int32_t pendingAction = -1;
};

// The open lesson for code that is handed no screen: the race listener and the picture reload.
LessonScreen* g_lessonScreen = nullptr;

std::string TrainingPath(const char* name, const char* extension) {
    return MakeDataPath(kTrainingFolder, name, extension);
}

// "PRO  0:19.28" for the grade and limit.
void AddTargetLine(TextPanel& panel, int32_t line, const char* grade, int32_t limit) {
    char time[32];
    FormatRaceTime(time, sizeof time, "", false, limit, 0);
    std::snprintf(panel.lines[static_cast<size_t>(line)].data(), kTextPanelLineSize, "%s  %s", grade, time);
}

// The three sections of the lesson's text file; empty without one.
void LoadTexts(LessonScreen& screen) {
    screen.objective.Init(TEXTPANEL_TRANSLATED);
    screen.purpose.Init(TEXTPANEL_TRANSLATED);
    screen.tips.Init(TEXTPANEL_TRANSLATED);
    if (std::FILE* file = OpenLessonText(screen.lessonName.data())) {
        // The three sections are read from one file position, one after the other, so these calls
        // have to keep the file's order: objective, purpose, tips.
        screen.objective.ReadText(file, msg::LessonObjective, kLessonTextSize, kObjectiveWidth);
        // The rest of a section's closing line belongs to neither section.
        for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
        }
        screen.purpose.ReadText(file, msg::LessonPurpose, kLessonTextSize, kSideTextWidth);
        for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
        }
        screen.tips.ReadText(file, msg::LessonTips, kLessonTextSize, kSideTextWidth);
        std::fclose(file);
    }
    screen.objective.LimitLines(kObjectiveLines);
    const int32_t purposeLines = screen.purpose.LimitLines(kPurposeLines);
    // Purpose and tips share the left column, so a longer purpose leaves fewer lines for the tips:
    // with purposeLines 5 the tips get 12, with 7 they get 10, and below 2 they get 18.
    screen.tips.LimitLines(purposeLines < 2 ? 18 : 17 - purposeLines);
    screen.targets.Init(TEXTPANEL_TRANSLATED);
    // Only mode 0 gets target times; in the other modes the panel stays as Init left it.
    if (screen.lesson.mode == 0) {
        CopyStringPadded(screen.targets.lines[0].data(), msg::LessonTargetTimes, kTextPanelLineSize);
        AddTargetLine(screen.targets, 1, msg::SkillPro, screen.lesson.bestLimit);
        AddTargetLine(screen.targets, 2, msg::SkillQuick, screen.lesson.secondLimit);
        AddTargetLine(screen.targets, 3, msg::SkillOk, screen.lesson.timeLimit);
    }
}

// The plan of the course, from data\training as an interface picture.
void LoadPicture(LessonScreen& screen) {
    // Both callers arrive with a null picture: a new screen has none yet, and ReloadLessonPicture
    // clears the pointer first.
    FreeInterfacePicture(screen.picture);
    if (!FileExists(TrainingPath(screen.lessonName.data(), ".jpg").c_str())) return;
    // The load controls are global, so the three values changed for this one picture are put back
    // after it. A return added between here and the last restore would leave them changed for
    // later texture loads.
    const TextureLoadControls saved = g_textureLoads;
    g_textureLoads.skinMode = 4;
    g_textureLoads.compressTextures = false;
    g_textureLoads.mipLevelCount = 1;
    screen.picture = LoadInterfacePicture(screen.lessonName.data());
    g_textureLoads.skinMode = saved.skinMode;
    g_textureLoads.compressTextures = saved.compressTextures;
    g_textureLoads.mipLevelCount = saved.mipLevelCount;
}

// Reads the lesson's definition; why the lesson cannot be had, naming the
// missing piece, or empty when it can.
std::string ReadLesson(LessonScreen& screen) {
    const std::string definition = TrainingPath(screen.lessonName.data(), ".lsn");
    // The definition has to be read first, because the track, car and layout names checked below
    // come from it.
    if (!screen.lesson.Read(screen.lessonName.data()))
        return std::string(msg::CouldNotOpenFile) + " " + PathForMessage(definition);
    char line[96];
    if (FindTrackIndex(screen.lesson.track.data()) < 0) {
        std::snprintf(line, sizeof line, msg::LessonUnknownTrack, screen.lesson.track.data());
        return line;
    }
    if (CarIndexForName(screen.lesson.car.data()) < 0) {
        std::snprintf(line, sizeof line, msg::LessonUnknownCar, screen.lesson.car.data());
        return line;
    }
    // An empty layout name is allowed and means a lesson without a layout. A given name has to
    // pass IsLayoutName before the disk is asked for the file.
    if (screen.lesson.layout[0] != '\0') {
        const std::string layout = TrainingPath(screen.lesson.layout.data(), ".lyt");
        if (!IsLayoutName(screen.lesson.layout.data(), false) || !FileExists(layout.c_str()))
            return std::string(msg::CouldNotOpenFile) + " " + PathForMessage(layout);
    }
    return {};
}

// The lesson's track and configuration become the selection; the world
// loads (in stages) when the track differs.
void SelectLessonTrack(const LessonScreen& screen) {
    CopyStringPadded(g_settings.mapName, screen.lesson.track.data(), sizeof g_settings.mapName);
    // Configurations count from 1 here: 0 or a negative number in the definition becomes 1.
    g_settings.config = std::max<int32_t>(screen.lesson.configuration, 1);
    g_settings.flip = 0;
    g_settings.lighting = 0;
    ApplyTrackSelectionToWorld();
}

// Once the world is loaded: the lesson's layout, and the race settings that
// depend on it. False when the layout does not read.
bool PrepareLayout(LessonScreen& screen) {
    // This is called every frame outside a running game. True also covers "not loaded yet" and
    // "already done", so only TrackReady tells whether the layout is in. Since layoutReady is
    // never cleared, the layout is read once per screen and later attempts use it again.
    if (screen.layoutReady || g_world == nullptr || !g_world->IsLoaded() || IsSelectedTrackLoading()) return true;
    const LessonDefinition& lesson = screen.lesson;
    // The whole structure is replaced, so no rule of an earlier lesson stays behind; only mode 1
    // asks for a stop to finish.
    g_lessonRules = {.stopToFinish = lesson.mode == 1};
    // This is done for a lesson without a layout too, which would otherwise run among the objects
    // of an earlier one.
    g_world->RemoveLayoutObjects();
    if (lesson.layout[0] != '\0') {
        // layoutReady stays false on this way out, and LessonScreenFrame answers with a message
        // and closes the screen.
        if (!LoadTrainingLayout(lesson.layout.data())) return false;
        DeriveLayoutMarkers(false);
    } else {
        ClearLayoutName();
        ResetLayoutMarkers();
    }
    // Mode 3 gets race length 0 and the other modes 1; StartLesson passes the value on to the race
    // state.
    g_raceSetup = {.raceLength = lesson.mode == 3 ? 0 : 1};
    screen.layoutReady = true;
    return true;
}

// Asked both for showing the start button and in StartLesson, because Enter reaches StartLesson
// without the button.
bool TrackReady(const LessonScreen& screen) {
    return screen.layoutReady && g_world != nullptr && g_world->IsLoaded() && !IsSelectedTrackLoading();
}

// The lesson's race: a race state of the lesson's settings, AI opponents in
// a race lesson, the local driver in the lesson car; the ready mark follows
// once the joins are in (FollowJoins).
void StartLesson(LessonScreen& screen) {
    // Only one attempt can be on at a time, and Enter pressed while the track still loads does
    // nothing.
    if (g_sessionKind != SESSION_NONE || g_gameSession != nullptr || !TrackReady(screen)) return;
    // The order matters: the flags are emptied, ApplyMpFlags brings in those of the settings, and
    // only then can the pit stop bit be taken out, as the call would otherwise bring it back.
    g_multiplayer.raceFlags = 0;
    ApplyMpFlags();
    // The lesson sets its own pit-stop goal: the setting's pit stop rule would disqualify its finish.
    g_multiplayer.raceFlags &= ~kRaceFlagPitStopRequired;
    SetOwnConnName();
    RaceState& race = CreateRaceState();
    // Reset comes before the lesson's own values, which it would otherwise wipe out.
    race.Reset();
    race.aiSkill = kLessonAiSkill;
    race.wind = 0;
    race.qualifyMinutes = 0;
    race.SetRaceLength(g_raceSetup.raceLength);
    const LessonDefinition& lesson = screen.lesson;
    // A race lesson gets three opponents in the lesson's own car, named after the three grades and
    // numbered 1 to 3. A layout with a start position of its own gets none.
    if (lesson.mode == 2 && !LayoutHasStartPosition()) {
        const char* const opponents[] = {msg::SkillPro, msg::SkillQuick, msg::SkillOk};
        for (int32_t i = 0; i < 3; ++i) SendAddAiRequest(opponents[i], i + 1, lesson.car.data());
    }
    // SendJoinRequest takes no arguments, so the choice of car is put into the settings before it
    // is sent.
    CopyStringPadded(g_settings.selectedCar, lesson.car.data(), sizeof g_settings.selectedCar);
    g_settings.setupName[0] = '\0';
    g_settings.coloursName[0] = '\0';
    SendJoinRequest();
    g_lessonState = LESSON_STATE_RUNNING;
    // A new watch for each attempt, so nothing observed in an earlier one counts. From here on the
    // listener finds it and passes race events to it.
    screen.watch.emplace(lesson);
    screen.resultLines.clear();
    screen.passed = false;
    screen.readySent = false;
    screen.phase = LESSON_PHASE_JOINING;
}

// The joins and car choices run through the idle frame clock; with every
// slot's choice in, the ready mark starts the race under this screen.
void FollowJoins(LessonScreen& screen) {
    RunIdleFrameClock(g_gameClock.gameMs);
    if (g_gameSession != nullptr) {
        screen.phase = LESSON_PHASE_RUNNING;
        return;
    }
    // Nothing to do once the ready mark is out, or until the join has given the local driver a
    // slot.
    if (screen.readySent || g_raceState == nullptr || g_raceState->FindLocalHuman() == nullptr) return;
    const RaceState& race = *g_raceState;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        const RacePlayer& player = race.players[static_cast<size_t>(slot)];
        // One slot without its choice, or with a car change still on its way, puts the ready mark
        // off to a later frame.
        if (player.hasChoice == 0 || player.carChangeSent != 0) return;
    }
    screen.readySent = SetReady();
}

void ShowVerdict(LessonScreen& screen, const LessonVerdict& verdict) {
    // The smaller of the two counts keeps the copy inside the verdict: of 3 lines all 3 are taken,
    // of 10 the first 8.
    screen.resultLines.assign(verdict.lines.begin(),
                              verdict.lines.begin() + std::min(verdict.lines.size(), kMaxResultLines));
    screen.passed = verdict.Passed();
    // Only a pass is offered to the profile, and the profile is saved only when StoreLessonGrade
    // says that the grade was taken.
    if (screen.passed && StoreLessonGrade(g_driverProfile.lessonResults, screen.row, verdict.grade))
        SaveDriverProfile();
}

// Judges an attempt once. The state leaves FINISHED before the verdict is worked out, so the call
// in FinishAttempt does nothing when WatchLesson has already judged.
void Evaluate(LessonScreen& screen) {
    if (g_lessonState != LESSON_STATE_FINISHED || !screen.watch) return;
    g_lessonState = LESSON_STATE_EVALUATED;
    ShowVerdict(screen, EvaluateLesson(screen.lesson, screen.watch->Figures()));
    if (!screen.resultLines.empty()) SetLessonStatusText(screen.resultLines.front().c_str());
}

// One frame of the running game: the driver's car watched, the verdict once
// it finished, the game ended when the watch's timer ran out.
void WatchLesson(LessonScreen& screen) {
    if (!screen.watch || g_raceState == nullptr) return;
    const RacePlayer* own = g_raceState->FindLocalHuman();
    LessonCarView view;
    const bool hasCar = own != nullptr && own->car != nullptr;
    if (hasCar) view = ViewLessonCar(*own->car, RaceStepCount());
    // Without a car the watch gets null for the view but still the frame's milliseconds, so time
    // goes on for it.
    const LessonFrameOutcome outcome = screen.watch->Frame(hasCar ? &view : nullptr, g_gameClock.frameGameMs);
    if (outcome.statusText != nullptr) SetLessonStatusText(outcome.statusText);
    // Follows the watch's own text, so that on the frame of the verdict its first line is the one
    // that stays.
    Evaluate(screen);
    // This only asks for the end. The session goes in a later RunGameSessionFrame, and
    // LessonScreenFrame then calls FinishAttempt.
    if (outcome.endGame) RequestGameExit();
}

void CarryOut(LessonScreen& screen, int32_t action);

// The game has ended: the verdict when there is one, the race gone, the
// action chosen meanwhile carried out.
void FinishAttempt(LessonScreen& screen) {
    // A game ended by the watch's timer (a failure, no car) is judged as it stands.
    if (g_lessonState == LESSON_STATE_RUNNING) g_lessonState = LESSON_STATE_FINISHED;
    // Has to come before the watch is reset below, since the verdict is made from the watch's
    // figures.
    Evaluate(screen);
    // Read before g_lessonState is set back to none, after which the answer would be lost.
    const bool judged = g_lessonState == LESSON_STATE_EVALUATED;
    DeleteRaceState();
    g_lessonState = LESSON_STATE_NONE;
    screen.watch.reset();
    screen.phase = judged ? LESSON_PHASE_RESULT : LESSON_PHASE_TEXTS;
    // Cleared before it is carried out, and after the phase has left RUNNING: CarryOut would
    // otherwise only store the action again. The race state is gone by now too, so a pending start
    // can make a new one.
    const int32_t pending = screen.pendingAction;
    screen.pendingAction = -1;
    if (pending >= 0) CarryOut(screen, pending);
}

// Buttons, keys and the pending action all come through here, so the rule that nothing interrupts
// an attempt is kept in one place.
void CarryOut(LessonScreen& screen, int32_t action) {
    if (screen.phase == LESSON_PHASE_JOINING || screen.phase == LESSON_PHASE_RUNNING) {
        screen.pendingAction = action;
        return;
    }
    switch (action) {
    case LESSON_ACTION_LEAVE:
        // The screen is still used after this call. It is deleted by FinishLessonScreen, in a
        // later frame that finds alive cleared.
        CloseScreen(&screen);
        break;
    case LESSON_ACTION_START:
        StartLesson(screen);
        break;
    case LESSON_ACTION_TEXTS:
        screen.resultLines.clear();
        screen.phase = LESSON_PHASE_TEXTS;
        break;
    case LESSON_ACTION_NEXT:
        // The last lesson has none after it, so there the button merely closes the screen.
        if (screen.nextAsked != nullptr && !screen.lastOfList) *screen.nextAsked = true;
        CloseScreen(&screen);
        break;
    default:
        break;
    }
}

// The action Enter takes.
int32_t DefaultAction(const LessonScreen& screen) {
    // After a failed attempt Enter leads back to the texts, and a second Enter starts the lesson
    // again.
    if (screen.phase != LESSON_PHASE_RESULT) return LESSON_ACTION_START;
    return screen.passed ? LESSON_ACTION_NEXT : LESSON_ACTION_TEXTS;
}

void ActionClicked(Screen* base, const ControlWord& value, const ControlWord&) {
    CarryOut(*static_cast<LessonScreen*>(base), value.As<int32_t>());
}

void DrawLessonScreen(LessonScreen& screen) {
    BeginOptionPage(screen.title.data(), 0);
    RgbColour* style = NamedStyle(kNamedLightGrey);
    const float left = -0.9f, sideRight = -0.05f;
    float y = -0.78f;
    if (screen.phase == LESSON_PHASE_RESULT) {
        for (const std::string& line : screen.resultLines) {
            AddControl(nullptr, left, y, sideRight + 0.1f, y + kLessonLineHeight, {}, line.c_str(), {}, 1,
                       CTL_TEXT_NO_BOX, &g_interfaceColours.bigText, nullptr);
            y += kLessonLineHeight;
        }
    } else {
        // Draw returns the number of lines it used, so the next section moves up under a short
        // one. y grows downwards.
        y += kLessonLineHeight * static_cast<float>(
                                     screen.objective.Draw(left, left + kObjectiveWidth, y, kLessonLineHeight, style));
        y += kLessonLineHeight;
        y += kLessonLineHeight *
             static_cast<float>(screen.purpose.Draw(left, sideRight, y, kLessonLineHeight, style) + 1);
        screen.tips.Draw(left, sideRight, y, kLessonLineHeight, style);
    }
    // The plan on the right (square on the 4:3 screen), the target times under it.
    const float pictureTop = -0.5f, pictureBottom = 0.25f, pictureLeft = 0.15f;
    // The height is 0.25 + 0.5 = 0.75, so the width is 0.5625 and the right edge lies at 0.7125.
    const float pictureRight = pictureLeft + (pictureBottom - pictureTop) * 0.75f;
    if (screen.picture != nullptr) {
        // Stands out 0.01 from the picture on each side and has no callback, so it is only a
        // frame.
        AddControl(nullptr, pictureLeft - 0.01f, pictureTop - 0.01f, pictureRight + 0.01f, pictureBottom + 0.01f, {},
                   "", {}, {}, CTL_BUTTON, &g_interfaceColours.bigText, nullptr);
        DrawInterfacePicture(screen.picture, pictureLeft, pictureTop, pictureRight, pictureBottom, 0, 0, 1, 1,
                             0xFFFFFFFFu);
    }
    screen.targets.Draw(pictureLeft, pictureRight + 0.1f, pictureBottom + 0.05f, kLessonLineHeight, style);

    if (screen.phase == LESSON_PHASE_RESULT) {
        // With a result shown the back button leads to the texts, not out of the screen; Escape, Q
        // and X still leave.
        AddBackButton(&screen, LESSON_ACTION_TEXTS, ActionClicked, msg::ButtonTryAgain);
        if (screen.passed)
            AddGoButton(&screen, LESSON_ACTION_NEXT, ActionClicked,
                        screen.lastOfList ? msg::ButtonLessonsFinished : msg::ButtonNextLesson);
    } else {
        AddBackButton(&screen, LESSON_ACTION_LEAVE, ActionClicked);
        if (TrackReady(screen)) AddGoButton(&screen, LESSON_ACTION_START, ActionClicked, msg::ButtonStartLesson);
    }
}

Screen* FinishLessonScreen(LessonScreen* screen) {
    // A session still alive is asked to end and given one more frame to do so, before the race
    // state under it is deleted.
    if (g_gameSession != nullptr) {
        RequestGameExit();
        RunGameSessionFrame();
    }
    // An attempt still joining or running is wound up, so that its race state and g_lessonState do
    // not outlast the screen.
    if (screen->phase != LESSON_PHASE_TEXTS && screen->phase != LESSON_PHASE_RESULT) FinishAttempt(*screen);
    FreeInterfacePicture(screen->picture);
    // Back to the defaults, so that a race after the lessons is not finished by stopping.
    g_lessonRules = {};
    if (g_lessonScreen == screen) g_lessonScreen = nullptr;
    delete screen;
    // Null in place of the screen, whose pointer is no longer valid.
    return nullptr;
}

Screen* LessonScreenFrame(Screen* base) {
    auto* screen = static_cast<LessonScreen*>(base);
    if (!screen->alive) return FinishLessonScreen(screen);
    // Comes before the session is looked at, so a session that the joins have just brought about
    // gets its first frame at once.
    if (screen->phase == LESSON_PHASE_JOINING) FollowJoins(*screen);
    if (g_gameSession != nullptr) {
        RunGameSessionFrame();
        WatchLesson(*screen);
        RunSubScreen(screen); // the chat line opened from the race
        // While the session lives the lesson's page is not drawn. If it ended in this very frame,
        // the code below finishes the attempt without waiting for the next.
        if (g_gameSession != nullptr) return screen;
    }
    if (screen->phase == LESSON_PHASE_RUNNING) FinishAttempt(*screen);
    RunSubScreen(screen);
    StepSelectedTrackLoad();
    if (!PrepareLayout(*screen)) {
        // The message goes over the parent, because this screen is about to close.
        ShowScreenMessagePair(screen->parent, msg::CouldNotOpenFile,
                              TrainingPath(screen->lesson.layout.data(), ".lyt").c_str());
        CloseScreen(screen);
        return screen;
    }
    // Only the drawing is left out under a blocking screen; the track load above goes on.
    if (ScreenIsBlocked(screen)) return screen;
    DrawLessonScreen(*screen);
    return screen;
}

void LessonScreenKey(Screen* base, int32_t key) {
    // During the game all keys belong to it, Escape included, so the lesson's own keys work only
    // on the page.
    if (g_gameSession != nullptr) {
        HandleGameScreenKey(key);
        return;
    }
    auto* screen = static_cast<LessonScreen*>(base);
    if (screen->subScreen != nullptr) return;
    switch (key) {
    case kVkEnter:
        CarryOut(*screen, DefaultAction(*screen));
        break;
    case kVkEscape:
    case 'Q':
    case 'X':
        CarryOut(*screen, LESSON_ACTION_LEAVE);
        break;
    default:
        break;
    }
}

void LessonScreenMouse(Screen* screen, const MouseState& mouse) {
    if (g_gameSession != nullptr) {
        HandleGameScreenMouse(screen, mouse);
        return;
    }
    HandleControlMouse(screen, mouse);
}

} // namespace

Screen* CreateLessonScreen(Screen* parent, int32_t row, const char* name, const char* title, bool lastOfList,
                           bool* nextAsked) {
    auto* screen = new LessonScreen;
    screen->row = row;
    CopyStringPadded(screen->lessonName.data(), name, screen->lessonName.size());
    // A missing or empty title falls back to the lesson's name.
    CopyStringPadded(screen->title.data(), title != nullptr && title[0] != '\0' ? title : name, screen->title.size());
    screen->lastOfList = lastOfList;
    screen->nextAsked = nextAsked;
    // Checked before the screen is set up, the track selected or any picture loaded, so on failure
    // deleting the object undoes everything.
    const std::string missing = ReadLesson(*screen);
    if (!missing.empty()) {
        ShowScreenMessage(parent, missing.c_str());
        delete screen;
        return nullptr;
    }
    InitScreen(screen, parent, LessonScreenFrame, LessonScreenKey, LessonScreenMouse, "lesson", true);
    SelectLessonTrack(*screen);
    LoadTexts(*screen);
    LoadPicture(*screen);
    g_lessonScreen = screen;
    SetCurrentScreen(screen);
    return screen;
}

namespace {

// The race's events reach the open lesson's watch.
class ScreenLessonListener final : public LessonListener {
public:
    void OnWrongRoute() override {
        if (LessonWatch* watch = RunningWatch()) Show(watch->OnWrongRoute());
    }
    void OnCarCollision() override {
        if (LessonWatch* watch = RunningWatch()) Show(watch->OnCarCollision());
    }
    void OnFinishRecorded(const RaceState& race, int32_t slot, int32_t place) override {
        LessonWatch* watch = RunningWatch();
        // Without a watch, or with a slot outside the race's players, the finish is ignored.
        if (watch == nullptr || slot < 0 || slot >= race.playerCount) return;
        // Opponents' finishes are passed on as well, with own false, so the watch hears of each
        // place taken.
        const bool own = race.players[static_cast<size_t>(slot)].join.kind == PLAYER_LOCAL_HUMAN;
        Show(watch->OnFinishRecorded(own, place));
    }
    void OnSessionEnd() override { SetLessonStatusText(nullptr); }

private:
    // Null when no lesson is open or no attempt is on, so events of other races have no effect.
    // The pointer leads into the screen's optional and is good only until the attempt ends, so it
    // is fetched anew for each event.
    static LessonWatch* RunningWatch() {
        return g_lessonScreen != nullptr && g_lessonScreen->watch ? &*g_lessonScreen->watch : nullptr;
    }
    // Null from the watch means nothing new to say and leaves the present text alone. OnSessionEnd
    // goes round this check because there the null itself has to be passed on.
    static void Show(const char* text) {
        if (text != nullptr) SetLessonStatusText(text);
    }
};

ScreenLessonListener g_screenLessonListener;

} // namespace

// The one static object looks up the open lesson at each event, so it can be handed out before any
// lesson is opened.
LessonListener& LessonScreenListener() {
    return g_screenLessonListener;
}

void ReloadLessonPicture() {
    if (g_lessonScreen == nullptr) return;
    // LoadPicture begins by freeing the old picture, so the pointer has to be null before the
    // call.
    g_lessonScreen->picture = nullptr; // its texture went with the device's resources
    LoadPicture(*g_lessonScreen);
}

} // namespace qv
