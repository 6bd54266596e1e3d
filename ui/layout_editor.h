// The layout editor: a screen over the running race (Shift+U) with a free
// camera over the track, where the user places, moves, turns and deletes
// layout objects, markers and circles, and loads, saves and clears layouts.
//
// The editor never changes the world itself: every edit goes out as a layout
// store packet (world/layout.h) and takes effect when it comes back through
// the store, in single player too. Without the edit permission (a guest not
// ready, a replay) it is a free camera only.
//
// The camera (ui/layout_editor_view.cpp) flies low (view mode 0) or high (1)
// over the ground; where the configuration has a driving path it stays over
// the path, 1 m inside its side limits and 2 m inside the ends of an open
// path; without one it keeps its height over the ground probed below it.
//
// Main thread only; at most one editor (g_layoutEditor).
#pragma once

#include "core/fixed_point.h"
#include "core/screen.h"
#include "core/smooth_mover.h"
#include "world/layout.h"
#include "world/path_follower.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class CarObject;

enum ObjectCategory : int32_t {
    OBJECT_CATEGORY_CHALK = 0,
    OBJECT_CATEGORY_CONES = 1,
    OBJECT_CATEGORY_TYRES = 2,
    OBJECT_CATEGORY_OBJECTS = 3,
    OBJECT_CATEGORY_MARSHALL = 4, // edits circles
    kObjectCategoryCount = 5,
};

// The category of a shape by its name: "chalk", "cone", "tyre" (any case), else objects.
int32_t ShapeCategory(std::string_view name);

enum EditorViewMode : int32_t {
    EDITOR_VIEW_LOW = 0,
    EDITOR_VIEW_HIGH = 1,
    EDITOR_VIEW_GAME = 2, // the editor is closed or the camera handed back
};

// What BuildRecord builds.
enum EditorRecordKind : int32_t {
    EDITOR_RECORD_OBJECT = 0,
    EDITOR_RECORD_START = 1,
    EDITOR_RECORD_FINISH = 2,
    EDITOR_RECORD_CHECKPOINT1 = 3, // 4, 5: checkpoints 2 and 3
    EDITOR_RECORD_CIRCLE = 6,
};

enum CircleKind : int32_t {
    CIRCLE_RESTRICTED = 0,
    CIRCLE_ROUTE_CHECKER = 1,
};

// The view flags: 0x10 and 0x400 live in "Screen Flags ", the others in the
// editor's own word.
inline constexpr int32_t kEditorHideInterface = 0x8;
inline constexpr int32_t kEditorInvertLook = 0x10;
inline constexpr int32_t kEditorPlaceObjects = 0x20;
inline constexpr int32_t kEditorHideKeys = 0x40;
inline constexpr int32_t kEditorFollowCar = 0x400;

// The editor's settings that outlive it.
struct EditorViewSettings {
    int32_t mode = EDITOR_VIEW_GAME;
    int32_t flags = kEditorPlaceObjects; // 0x8, 0x20 and 0x40
    float height = 2.6f;                 // metres over the ground
    float lowSpeed = 40;                 // metres a second
    float highSpeed = 120;
    float lowFollowSpeed = 5; // while following a car
    float highFollowSpeed = 15;
};
extern EditorViewSettings g_editorView;

inline constexpr float kEditorLowestHeight = 0.4f;
inline constexpr float kEditorLowViewTop = 2.6f;
inline constexpr float kEditorHighViewTop = 40.0f;
inline constexpr float kEditorHighViewHeight = 30.0f;
inline constexpr int16_t kEditorLowViewPitch = 2185;   // 12 degrees
inline constexpr int16_t kEditorHighViewPitch = 15474; // 85 degrees
inline constexpr float kEditorLeastWidth = 2;
inline constexpr float kEditorMostWidth = 30;
inline constexpr int32_t kLayoutMostLaps = 190;

// Below these heights over the ground the camera sees by the view follower's
// first or second map; higher it sees every object.
inline constexpr float kEditorFirstMapTop = 1.2f;
inline constexpr float kEditorSecondMapTop = 2.61f;
inline constexpr int32_t kNoEditorMap = 2;

// A program's camera for the free view (RaceLink), applied on the editor's next frame.
struct EditorCameraRequest {
    FixedVec3 position{}; // 16.16 metres; while following, from the followed car's predicted place
    uint16_t heading = 0; // 65536 a turn
    int16_t pitch = 0;
    int16_t roll = 0;
    float fieldOfView = 90; // degrees, 10..120
    bool follow = false;    // the viewed car
    bool highView = false;
    uint16_t milliseconds = 0; // the move's time, 0 at once
};

// The distance measure (D): off, its start post placed, and an end post at
// the pointer too.
enum EditorMeasureState : int32_t { MEASURE_OFF = 0, MEASURE_STARTED = 1, MEASURE_ENDED = 2 };

// The keys whose actions run on their down edge, in this order.
enum EditorEdgeKey : int32_t { EDGE_M, EDGE_O, EDGE_DEL, EDGE_S, EDGE_F, EDGE_1, EDGE_2, EDGE_3, kEditorEdgeKeys };

struct LayoutEditor : Screen {
    bool canEdit = false;
    int32_t selectedShape = -1; // a shape index, -1 none
    int32_t selectedItem = -1;  // an added object's world index, or a circle in the marshall category
    int32_t circleKind = CIRCLE_RESTRICTED;
    int32_t marshalKind = MARSHAL_INVISIBLE;
    float heading = 0; // radians, -pi..pi
    float width = 6;   // metres: a marker's width, a circle's diameter
    int32_t category = OBJECT_CATEGORY_CONES;
    std::array<bool, kEditorEdgeKeys> keyWasDown{};
    // A press that came and went between two frames still counts once.
    std::array<bool, kEditorEdgeKeys> keyPressed{};
    int32_t savedInRaceDisplay = 0;

    // The ground point under the pointer, found once a frame (BuildRecord's place).
    bool groundValid = false;
    FixedVec3 ground{};

    int32_t measureState = MEASURE_OFF;
    FixedVec3 measureStart{}; // 16.16, where a plain object would stand
    FixedVec3 measureEnd{};

    // The camera (ui/layout_editor_view.cpp).
    float roll = 0; // radians
    std::array<float, 2> savedHeight{kEditorLowViewTop, kEditorHighViewHeight};
    std::array<int16_t, 2> savedPitch{kEditorLowViewPitch, kEditorHighViewPitch};
    bool cameraMoved = false; // by the user, since the game was last paused
    bool relocateRequested = false; // the follower is found again at the camera on the next step
    std::unique_ptr<PathFollower> follower;     // keeps the camera over the path
    std::unique_ptr<PathFollower> viewFollower; // tracks the camera for the objects it sees
    // Which of the view follower's maps the camera's height picks (0 low,
    // 1 middle, kNoEditorMap: every object), and the camera's band across the path.
    int32_t visibilityChoice = kNoEditorMap;
    int32_t laneBand = 0;
    CarObject* followedCar = nullptr;       // compared with the race's cars before any use
    FixedVec3 predicted{};                  // the followed car's predicted position
    std::vector<std::string> shapeNames;    // the world's shapes, for their buttons
    // Texts the frame's controls show (they point at them until drawn).
    std::string followLabel;
    std::array<char, 32> distanceText{};
    bool guestsNoticed = false; // since the editor opened
    uint32_t guestNoticeMs = 0; // game time of the last notice to the guests

    // A program's camera request waiting for the next frame, and the timed move it made.
    std::optional<EditorCameraRequest> cameraRequest;
    bool programMove = false;
    uint32_t programMoveEndMs = 0; // game time
    SmoothMover programMoveFov;
    float programSmoothing = 0; // seconds in place of "Editor Soft " while following (0: the setting)

    // Places a record of the kind at the ground point under the pointer with
    // the current width and heading. False when no ground point is known.
    bool BuildRecord(LayoutObject& record, int32_t kind) const;
    // The edit keys on their down edges (M, O, DEL, S, F, 1, 2, 3).
    void HandleEditKeys();
    // A key went down (not a repeat of a held one): an edit key's press is kept for the frame.
    void NoteKeyDown(int32_t key);
    // S, F, 1, 2, 3: the start position, the finish line, checkpoints 1..3.
    void PlaceMarker(int32_t kind);
    // Editing is on: the permission, "Place objects" and the interface shown.
    bool EditingActive() const;

    // Where a plain object placed at the pointer would stand (16.16); false
    // without a ground point or where none can stand.
    bool PlaceAtPointer(FixedVec3& point) const;
    // D: the measure ends, or starts where a plain object can stand at the
    // pointer (false: it cannot, and nothing changes).
    bool ToggleMeasure();
    // Once a frame while measuring: the end post follows the pointer where an
    // object can stand.
    void UpdateMeasure();
    // Metres between the measure's posts.
    float MeasuredDistance() const;

    // Buttons and labels.
    void OnCategoryButton(int32_t category);
    void OnShapeButton(int32_t shape);
    void OnCircleKindButton(int32_t kind);
    void OnObjectLabel(int32_t index);
    void OnCircleLabel(int32_t index);
    void OnLapsButton(int32_t plus);
    // The layout panel: 0 "Load layout", 1 "Save changes", 2 "Options", 4 "Save layout".
    void OnLayoutButton(int32_t value);
    // A name from the load or save entry (checked: a layout name of this track).
    void OnLoadName(const char* name);
    void OnSaveName(const char* name);
    // "Clear all" confirmed: the layout cleared and the empty layout written under the bare prefix.
    void ClearAll();
    void OnRouteIndexButton();
    void OnRouteIndexEntered(const char* text);

    // The camera.
    void SetViewMode(int32_t mode);
    // The arrows fly the camera for `seconds` at the view's speed; Ctrl with
    // up and down sets the height and with right and left the roll.
    void StepKeys(float seconds);
    // The zoom keys held for `seconds`: 7 and 6 widen the field of view
    // (fast, slowly; both: between), 4 and 5 narrow it.
    void StepZoomKeys(float seconds);
    // Keeps the camera within the path's limits (where the configuration has
    // one) and at its height over the ground.
    void KeepCameraAbovePath();
    // "Follow car" switched: the car nearest the camera is viewed and
    // followed; without one following stays off.
    void OnFollowCarToggled();
    // Following is on and its car still races.
    bool Following() const;
    // The follow row's label: "Follow car :" and the followed car's driver
    // (the nearest car's while not following; "none" without one).
    std::string FollowCarLabel() const;
    void StopFollowingCar();
    // The game paused: the camera counts as not moved since.
    void OnPauseToggled();
    // A replay seek ended: while following, the camera jumped with its car,
    // so the next step finds the path follower again where the camera is.
    void RequestRelocate();
    // The asked-for relocation, if any: both followers found again at the camera.
    void RunPendingRelocate();
    // Once a frame: the view follower walks to the camera, the camera's lane
    // band across the path follows, and the free view draws by the map
    // KeepCameraAbovePath chose with that band's bit (every object without one).
    void TrackView();
    // A follower could not be placed on the configuration's path.
    bool FollowerLost() const;
    // One race step while following: the camera keeps its offset from the
    // car's predicted place; the arrows move it at the following speeds.
    void StepCamera();
    // The path follower found again at the camera; off the path the camera
    // moves over the path's first node.
    void LocateFollowerAtCamera();
    // A program's camera: angles, field of view, following, the view mode and
    // the height over the ground below it; at once, over its time, or (following)
    // with its time as the smoothing.
    void ApplyCameraRequest(const EditorCameraRequest& request);
    // Once a frame: a waiting request applied, and the timed move's field of
    // view stepped. True while the timed move lasts.
    bool StepCameraRequest(float seconds);
    // The smoothing time while following: a program's, else "Editor Soft ".
    float FollowSmoothing() const;

    // Esc: closes, or asks first when the layout has unsaved changes.
    void RequestExit();
    // On the host of a live multiplayer game, once a frame: while the layout
    // is modified or being sent, race control 8 goes out at most once a
    // second (the guests' votes are cancelled and their sync checks wait).
    void NoticeGuests();
};

extern LayoutEditor* g_layoutEditor;

// Opens the editor over the game's screen as its sub-screen (null when it
// cannot open: one is open already).
LayoutEditor* CreateLayoutEditor(Screen* parent);

// "Follow car" set from outside the editor's option rows; an open editor
// starts or stops following at once.
void SetEditorFollowCar(bool on);
// Hides or shows the editor's interface as Space does; the race's own
// display shows while the editor's is hidden.
void SetEditorInterfaceHidden(bool hidden);
// A program's camera for an open editor's next frame (none open: nothing).
void RequestEditorCamera(const EditorCameraRequest& request);
// The car the free camera follows: the editor's while it follows one, else
// the viewed car; null when "Follow car" is off or there is no car.
const CarObject* FreeViewFollowedCar();

// The editor's additions to the world pass: the markers, the circles and the
// preview at the pointer (nothing without an editor that edits).
void DrawLayoutEditorMarkers();
// One frame of the editor's interface: the held keys, the labels, the option
// rows, the category and shape buttons, the panel and the key help; the edit
// keys run.
void AddLayoutEditorControls(LayoutEditor& editor, float seconds);

// The prefix of this track's layout names: the track code and "_" ("OP1_").
std::string LayoutNamePrefix();
// The kind name of a marker ("start position" ... "3rd checkpoint").
const char* MarkerKindName(int32_t kind);
// The number of added objects of the world, 0 without one.
int32_t AddedObjectCount();
// Sends one layout edit (add or remove) of the record, with what every edit does.
void SendLayoutEdit(LayoutEditKind kind, const LayoutObject& record);

} // namespace qv
