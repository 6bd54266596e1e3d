// The layout editor as a screen: opening over the race, its frame with the
// controls (option rows, category and shape buttons, the layout panel, the
// key help, the labels on the added objects), its keys and mouse, the 3D
// markers in the world pass, and closing.
#include "ui/layout_editor.h"

#include "core/game_clock.h"
#include "core/keys.h"
#include "core/math_constants.h"
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "links/racelink/race_link_buttons.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"
#include "scene/camera.h"
#include "scene/editor_markers.h"
#include "scene/free_camera.h"
#include "scene/scene_drawing.h"
#include "scene/world_drawing.h"
#include "sound/interface_sounds.h"
#include "ui/chat_entry.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/interface_colours.h"
#include "ui/interface_geometry.h"
#include "ui/interface_state.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "vehicle/controls/driving_controls.h"
#include "world/layout_file.h"
#include "world/placed_object.h"
#include "world/world.h"
#include "world/world_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace qv {

namespace {

// Every editor row is this high (screen units, y down from -1 at the top).
constexpr float kRow = 0.05f;
// The right-hand column runs from here to the screen edge at 1. The shape and circle buttons grow
// upward from its foot and the layout panel grows downward from its top.
constexpr float kColumnX0 = 0.75f;
constexpr float kKeyHelpX1 = -0.7f;
// Half the height of a label. AddLabelAtPoint multiplies it by the interface's aspect to get the
// half width, so the box looks square on the screen.
constexpr float kLabelHalfSize = 0.01f;
constexpr int32_t kOptionRowLayout = 7;
constexpr int32_t kEditorInvalidKeySound = 3;
constexpr int32_t kInterfaceFrameBackground = 1;
constexpr RgbColour kSelectedLabel{255, 255, 0, 0};
constexpr RgbColour kOtherLabel{255, 160, 60, 0};
constexpr RgbColour kKeyHelpColour{200, 200, 200, 0};
// While the editor's interface shows, the race's display keeps only its centre
// texts and message lines: its timing panel, lap counter, map and order list
// would lie under the editor's panel and rows.
constexpr int32_t kEditorRaceDisplay = DISPLAY_REDUCED;

// These tables hold the addresses of the message pointers, not the texts, so a text is looked up
// when a control is built and a message pointer changed meanwhile is picked up.
const char* const* const kEditorNoYes[] = {&msg::DisplayNo, &msg::DisplayYes};
// Indexed by category number. AddEditButtons uses the same number as the index and as the button's
// value, so the order here must match the object categories.
const char* const* const kCategoryNames[] = {&msg::EditorCategoryChalk, &msg::EditorCategoryCones,
                                             &msg::EditorCategoryTyres, &msg::EditorCategoryObjects,
                                             &msg::EditorCategoryMarshall};
// Indexed by marshal kind: the index goes into marshalKind unchanged through OnMarshal, so
// reordering the names would make a button choose a different marshal from the one it shows.
const char* const* const kMarshalNames[] = {&msg::EditorMarshalInvisible, &msg::EditorMarshalStanding,
                                            &msg::EditorMarshalLeft, &msg::EditorMarshalRight};

// Colours the controls point at live as long as the frame's list.
RgbColour g_selectedLabelStyle = kSelectedLabel;
RgbColour g_otherLabelStyle = kOtherLabel;
RgbColour g_keyHelpStyle = kKeyHelpColour;

// The cast is unchecked. It holds because the controls with a callback are added with the editor
// as their owner; a callback using this must not be registered for another screen.
LayoutEditor* Editor(Screen* owner) {
    return static_cast<LayoutEditor*>(owner);
}

// CreateLayoutEditor asks this once and keeps the answer in canEdit. Outside multiplayer a normal
// session that is not a replay is enough; in multiplayer the own connection must also exist and
// have its ready field set.
bool PermittedToEdit() {
    const GameSession* session = g_gameSession;
    if (session == nullptr || session->kind != GAME_SESSION_NORMAL || session->replayPlayback) return false;
    if (!g_multiplayer.gameActive) return true;
    const Conn* own = OwnConn();
    return !g_multiplayer.replayPlaying && own != nullptr && own->ready != 0;
}

// --- The 3D markers ---------------------------------------------------------------------

// A 16-bit angle, truncated toward zero.
int32_t TruncatedAngle(float radians) {
    // A full turn is 65536 units, so a radian is about 10430. A quarter turn gives 1.5708 * 10430
    // = 16383.4, cut to 16383, and minus a quarter turn gives -16383.
    return static_cast<int32_t>(radians * 10430.0f);
}

// Negative angles wrap into the unsigned range: -16383 becomes 49153, which is the same direction.
uint16_t Angle16(float radians) {
    return static_cast<uint16_t>(TruncatedAngle(radians));
}

// Draws an arrow for a start and a gate for a finish or checkpoint; other kinds draw nothing. The
// half width matters to gates alone. The point is 16.16 fixed point, so the rise is scaled by
// 65536 before it is added.
void DrawMarker(const FixedVec3& point, float heading, int32_t halfWidth, int32_t kind) {
    const FixedVec3 raised{point.x, point.y, WrapAdd(point.z, Nearest(kMarkerRise * 65536))};
    if (kind == MARKER_START) {
        DrawArrowMarker(raised, Angle16(heading), 2, 0.5f, kStartMarkerColour);
    } else if (kind >= MARKER_FINISH && kind <= MARKER_CHECKPOINT3) {
        // The finish has its own colour. A checkpoint's colour is found at its kind minus 3, so
        // kind 3 takes entry 0; the marker kinds and the colour table must keep that offset.
        const RgbColour& colour = kind == MARKER_FINISH ? kFinishMarkerColour
                                                        : kCheckpointMarkerColours[static_cast<size_t>(kind - 3)];
        DrawGateMarker(raised, Angle16(heading), 1, static_cast<float>(halfWidth), colour);
    }
}

// The ring; the preview of a restricted area shows its marshal too.
void DrawCircle(World& world, const LayoutObject& record, bool preview) {
    FixedVec3 point;
    float heading = 0;
    record.ToDrawPoint(point, heading);
    DrawRingMarker(point, static_cast<float>(record.Size()),
                   record.IsRouteChecker() ? kRouteCheckRingColour : kRestrictedRingColour);
    // The low two bits of the flags hold the marshal kind. A route checker has no marshal, and an
    // invisible one leaves just the ring.
    if (!preview || record.IsRouteChecker() || (record.flags & 3) == MARSHAL_INVISIBLE) return;
    const LayoutCircle circle = MakeLayoutCircle(record, point);
    world.DrawLayoutAreaMarker(circle.transform, circle);
}

// The selected shape as it would stand at the pointer.
void DrawShapePreview(World& world, const LayoutEditor& editor) {
    LayoutObject record;
    FixedVec3 point;
    float height = 0, heading = 0, pitch = 0, roll = 0;
    // Nothing is drawn if no record can be built at the pointer or if the record gives no
    // placement. The order matters, as ToPlacement reads the record that BuildRecord has just
    // filled.
    if (!editor.BuildRecord(record, EDITOR_RECORD_OBJECT) || !record.ToPlacement(point, height, heading, pitch, roll))
        return;
    FixedMat3 orientation;
    FixedRotationZXY(orientation, TruncatedAngle(heading), TruncatedAngle(pitch), TruncatedAngle(roll));
    // The height arrives separately as a float and replaces the point's z in 16.16: a height of
    // 1.5 becomes 98304.
    point.z = Nearest(height * 65536);
    DrawShapeAt(world, editor.selectedShape, point, orientation);
}

} // namespace

// Runs in the world pass, where CreateLayoutEditor hooks it in and FinishEditor takes it out. The
// measuring posts come before the editing check, so a measurement stays visible while object
// placing is off.
void DrawLayoutEditorMarkers() {
    LayoutEditor* editor = g_layoutEditor;
    World* world = g_world;
    if (editor == nullptr || world == nullptr) return;
    editor->UpdateMeasure();
    if (editor->measureState != MEASURE_OFF) DrawMeasurePost(editor->measureStart);
    if (editor->measureState == MEASURE_ENDED) DrawMeasurePost(editor->measureEnd);
    if (!editor->EditingActive()) return;
    int32_t selectedKind = MARKER_NONE;
    // The layout's objects are the last layoutObjectCount entries of the world's list. With 100
    // objects of which 8 were added, the loop visits 92 to 99.
    for (int32_t i = world->ObjectCount() - world->layoutObjectCount; i < world->ObjectCount(); ++i) {
        WorldObject& object = *world->objects[static_cast<size_t>(i)];
        if (object.TypeId() != WOT_PLACED) continue;
        auto& placed = static_cast<PlacedObject&>(object);
        const int32_t kind = GetMarkerKind(placed);
        if (kind == MARKER_NONE) continue;
        // selectedItem is an index into the world's list here, but an index into the layout's
        // circles in the marshal category. Without the category check, a selected circle's number
        // could be taken for an object.
        if (i == editor->selectedItem && editor->category != OBJECT_CATEGORY_MARSHALL) selectedKind = kind;
        const FixedVec3 point{placed.x, placed.y, Nearest(placed.height * 65536)};
        DrawMarker(point, placed.heading, placed.markerWidth, kind);
    }
    for (int32_t i = 0; i < g_layout.circleCount; ++i)
        DrawCircle(*world, g_layout.circles[static_cast<size_t>(i)].record, false);

    // The preview at the pointer: the selected shape, the selected marker's kind, or a circle.
    if (editor->category != OBJECT_CATEGORY_MARSHALL && editor->selectedShape >= 0) {
        DrawShapePreview(*world, *editor);
        return;
    }
    LayoutObject record;
    FixedVec3 point;
    float height = 0, heading = 0, pitch = 0, roll = 0;
    // With no shape chosen, a selected marker serves as the pattern: a record of the same kind is
    // built at the pointer and drawn with that record's own size.
    if (selectedKind != MARKER_NONE && editor->BuildRecord(record, selectedKind) &&
        record.ToPlacement(point, height, heading, pitch, roll)) {
        point.z = Nearest(height * 65536);
        DrawMarker(point, heading, record.Size(), selectedKind);
    } else if (editor->category == OBJECT_CATEGORY_MARSHALL && editor->BuildRecord(record, EDITOR_RECORD_CIRCLE)) {
        DrawCircle(*world, record, true);
    }
}

namespace {

// --- Controls ----------------------------------------------------------------------------

void OnCategory(Screen* owner, const ControlWord&, const ControlWord& value) {
    Editor(owner)->OnCategoryButton(value.As<int32_t>());
}
// The value is the shape's index in the world's shape list, as AddEditButtons set it, and not its
// position among the buttons shown.
void OnShape(Screen* owner, const ControlWord&, const ControlWord& value) {
    Editor(owner)->OnShapeButton(value.As<int32_t>());
}
void OnCircleKind(Screen* owner, const ControlWord&, const ControlWord& value) {
    Editor(owner)->OnCircleKindButton(value.As<int32_t>());
}
void OnMarshal(Screen* owner, const ControlWord&, const ControlWord& value) {
    Editor(owner)->marshalKind = value.As<int32_t>();
}
// The value is an index into the world's whole object list, whereas OnCircleLabel receives an
// index into the layout's circles. AddLabels pairs the callback with the matching index.
void OnObjectLabel(Screen* owner, const ControlWord&, const ControlWord& value) {
    Editor(owner)->OnObjectLabel(value.As<int32_t>());
}
void OnCircleLabel(Screen* owner, const ControlWord&, const ControlWord& value) {
    Editor(owner)->OnCircleLabel(value.As<int32_t>());
}
void OnRouteIndex(Screen* owner, const ControlWord&, const ControlWord&) {
    Editor(owner)->OnRouteIndexButton();
}
void OnFollowCar(Screen* owner, const ControlWord&, const ControlWord&) {
    Editor(owner)->OnFollowCarToggled();
}
void OnLaps(Screen* owner, const ControlWord&, const ControlWord& value) {
    Editor(owner)->OnLapsButton(value.As<int32_t>());
}

// Returns the address of a shared interface colour rather than a copy, so the style stays valid
// after the function that adds the control has returned.
RgbColour* ButtonStyle(bool selected) {
    return selected ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

// Adds a button one row high, with y0 as its top edge. The shape buttons set plain because their
// text is a shape's name; the others show interface messages.
void AddButton(LayoutEditor& editor, float x0, float y0, float x1, const char* text, int32_t value, bool selected,
               ControlCallback callback, bool plain = false) {
    if (plain)
        AddPlainControl(&editor, x0, y0, x1, y0 + kRow, value, text, {}, {}, CTL_BUTTON, ButtonStyle(selected),
                        callback);
    else
        AddControl(&editor, x0, y0, x1, y0 + kRow, value, text, {}, {}, CTL_BUTTON, ButtonStyle(selected), callback);
}

// A clickable square over an added object or a circle.
void AddLabelAtPoint(LayoutEditor& editor, const FixedVec3& point, int32_t value, bool selected,
                     ControlCallback callback) {
    float x = 0, y = 0;
    // A point that cannot be projected to the screen gets no label, so the number of labels may be
    // smaller than the number of objects.
    if (!WorldToScreen(point, x, y)) return;
    const float halfWidth = kLabelHalfSize * GetInterfaceGeometry().aspect;
    AddControl(&editor, x - halfWidth, y - kLabelHalfSize, x + halfWidth, y + kLabelHalfSize, value, {}, {}, {},
               CTL_BUTTON, selected ? &g_selectedLabelStyle : &g_otherLabelStyle, callback);
}

void AddLabels(LayoutEditor& editor) {
    const World* world = g_world;
    if (world == nullptr) return;
    // Circles and objects are not labelled together, because selectedItem can refer to just one of
    // the two lists at a time and the category says which.
    if (editor.category == OBJECT_CATEGORY_MARSHALL) {
        for (int32_t i = 0; i < g_layout.circleCount; ++i) {
            FixedVec3 point;
            float heading = 0;
            g_layout.circles[static_cast<size_t>(i)].record.ToDrawPoint(point, heading);
            AddLabelAtPoint(editor, point, i, i == editor.selectedItem, OnCircleLabel);
        }
        return;
    }
    for (int32_t i = world->ObjectCount() - world->layoutObjectCount; i < world->ObjectCount(); ++i) {
        const WorldObject& object = *world->objects[static_cast<size_t>(i)];
        if (object.TypeId() != WOT_PLACED) continue;
        const auto& placed = static_cast<const PlacedObject&>(object);
        const FixedVec3 point{placed.x, placed.y, Nearest(placed.height * 65536)};
        AddLabelAtPoint(editor, point, i, i == editor.selectedItem, OnObjectLabel);
    }
}

void AddEditButtons(LayoutEditor& editor) {
    // The category buttons fill the bottom row from the middle of the screen to the right, 0.2
    // wide apiece: category 2 spans 0.4 to 0.6.
    for (int32_t c = 0; c < kObjectCategoryCount; ++c) {
        const float x0 = 0.2f * static_cast<float>(c);
        AddButton(editor, x0, 1 - kRow, x0 + 0.2f, *kCategoryNames[c], c, c == editor.category, OnCategory);
    }
    // The right column, upward from a row and a half above the bottom.
    float y = 1 - 2.5f * kRow;
    // The first button's top is at 1 - 0.125 = 0.875, so it ends at 0.925 and leaves half a row
    // free above the category buttons, which begin at 0.95.
    if (editor.category == OBJECT_CATEGORY_MARSHALL) {
        AddButton(editor, kColumnX0, y, 1, msg::EditorRestrictedArea, CIRCLE_RESTRICTED,
                  editor.circleKind == CIRCLE_RESTRICTED, OnCircleKind);
        y -= kRow;
        AddButton(editor, kColumnX0, y, 1, msg::EditorRouteChecker, CIRCLE_ROUTE_CHECKER,
                  editor.circleKind == CIRCLE_ROUTE_CHECKER, OnCircleKind);
        y -= 1.5f * kRow;
        // The space above the two kind buttons depends on the kind chosen: a restricted area
        // offers the four marshals, while a route checker shows its index once an existing one is
        // selected.
        if (editor.circleKind == CIRCLE_RESTRICTED) {
            for (int32_t m = 0; m < 4; ++m, y -= kRow)
                AddButton(editor, kColumnX0, y, 1, *kMarshalNames[m], m, m == editor.marshalKind, OnMarshal);
        } else if (editor.selectedItem >= 0 && editor.selectedItem < g_layout.circleCount &&
                   g_layout.circles[static_cast<size_t>(editor.selectedItem)].record.IsRouteChecker()) {
            // A route checker keeps its route index in the record's heading field. The bounds were
            // checked in the condition above, since selectedItem may be -1.
            const int32_t index = g_layout.circles[static_cast<size_t>(editor.selectedItem)].record.heading;
            AddControl(&editor, kColumnX0, y, 1, y + kRow, index, msg::EditorRouteIndex, {}, {}, CTL_INT_BUTTON,
                       ButtonStyle(false), OnRouteIndex);
        }
        return;
    }
    const World* world = g_world;
    if (world == nullptr) return;
    // shapeNames was filled when the editor opened and shares its indices with the world's shapes.
    // Both sizes bound the loop, so a list that has since changed length is not read past its end.
    for (size_t s = 0; s < world->shapes.size() && s < editor.shapeNames.size(); ++s) {
        const std::string& name = editor.shapeNames[s];
        // Shapes the layout does not offer are skipped, as are those of other categories. A
        // skipped shape leaves no gap, because y moves on only after a button is added.
        if (world->shapes[s].layoutOffer == 0 || ShapeCategory(name) != editor.category) continue;
        AddButton(editor, kColumnX0, y, 1, name.c_str(), static_cast<int32_t>(s),
                  static_cast<int32_t>(s) == editor.selectedShape, OnShape, true);
        y -= kRow;
    }
}

// The value says which panel button was pressed: 0 loads a layout, 1 saves changes, 2 opens the
// options and 4 saves the layout when editing is not permitted.
void OnLayoutButton(Screen* owner, const ControlWord&, const ControlWord& value) {
    Editor(owner)->OnLayoutButton(value.As<int32_t>());
}
// The click itself clears nothing; ClearAll is called from the message box's callback. The lambda
// captures nothing and gets the editor back from the box as a Screen.
void OnClearAll(Screen* owner, const ControlWord&, const ControlWord&) {
    OpenMessageBox(
        owner, [](Screen* editor, int32_t, int32_t) { Editor(editor)->ClearAll(); }, msg::EditorClearQuestion, nullptr,
        0, 0, MESSAGEBOX_PLAIN);
}

// Takes y by reference and moves it down one row, so the optional buttons stack without gaps
// whichever of them are present.
void AddPanelButton(LayoutEditor& editor, float& y, const char* text, int32_t value, RgbColour* style,
                    ControlCallback callback) {
    AddControl(&editor, kColumnX0, y, 1, y + kRow, value, text, {}, {}, CTL_BUTTON, style, callback);
    y += kRow;
}

// The panel from the top of the right column; returns the row under it.
float AddLayoutPanel(LayoutEditor& editor) {
    float y = -1;
    // Circles count as well as objects, so a layout made of circles alone is not shown as empty
    // and can still be cleared.
    const int32_t objects = AddedObjectCount() + g_layout.circleCount;
    InterfaceColours& c = g_interfaceColours;
    // Without permission to edit, the panel is at most the one save button, and the returned y is
    // then the row under it or the very top of the column.
    if (!editor.canEdit) {
        if (AddedObjectCount() > 0) AddPanelButton(editor, y, msg::EditorSaveLayout, 4, &c.titleGrey, OnLayoutButton);
        return y;
    }
    const char* name = g_layout.name[0] != 0 ? g_layout.name.data() : msg::EditorUnnamed;
    AddPlainControl(&editor, kColumnX0, y, 1, y + kRow, {}, name, {}, {}, CTL_TEXT, &g_interfaceColours.titleGrey,
                    nullptr);
    y += kRow;
    if (objects == 0)
        AddControl(&editor, kColumnX0, y, 1, y + kRow, {}, msg::EditorEmpty, {}, {}, CTL_TEXT,
                   &g_interfaceColours.titleGrey, nullptr);
    else
        AddControl(&editor, kColumnX0, y, 1, y + kRow, objects, msg::EditorObjectCount, {}, {}, CTL_INT_TEXT,
                   &g_interfaceColours.titleGrey, nullptr);
    y += kRow;
    // The save button appears just while the layout is marked as modified; the rows below move up
    // when it is absent.
    if (g_layout.state == LAYOUT_MODIFIED) AddPanelButton(editor, y, msg::EditorSaveChanges, 1, &c.titleGrey, OnLayoutButton);
    AddPanelButton(editor, y, msg::EditorLoadLayout, 0, &c.titleGrey, OnLayoutButton);
    AddPanelButton(editor, y, msg::EditorOptions, 2, &c.textSelected, OnLayoutButton);
    if (objects > 0) AddPanelButton(editor, y, msg::EditorClearAll, 0, &c.buttonRed, OnClearAll);
    // The lap row needs both object placing and a start position in the layout. It splits the
    // column into a left arrow from 0.75 to 0.8, the count from 0.8 to 0.95 and a right arrow up
    // to 1; the arrows send 0 and 1 to OnLaps.
    if ((g_editorView.flags & kEditorPlaceObjects) != 0 && LayoutHasStartPosition()) {
        AddPlainControl(&editor, kColumnX0, y, 0.8f, y + kRow, 0, "\x8B", {}, {}, CTL_BUTTON,
                         &g_interfaceColours.titleGrey, OnLaps);
        // The race length is stored as a code, not as a lap count. A result of zero or less has no
        // count to show, so the error text takes its place.
        const int32_t laps = LapsFromLengthCode(g_raceSetup.raceLength);
        if (laps > 0)
            AddControl(&editor, 0.8f, y, 0.95f, y + kRow, laps, msg::EditorLaps, {}, {}, CTL_INT_TEXT,
                       &g_interfaceColours.titleGrey, nullptr);
        else
            AddControl(&editor, 0.8f, y, 0.95f, y + kRow, {}, msg::EditorLapsError, {}, {}, CTL_TEXT,
                       &g_interfaceColours.titleGrey, nullptr);
        AddPlainControl(&editor, 0.95f, y, 1, y + kRow, 1, "\x9B", {}, {}, CTL_BUTTON,
                         &g_interfaceColours.titleGrey, OnLaps);
        y += kRow;
    }
    return y;
}

// The y is the row that AddLayoutPanel left free, so the distance sits directly under the panel.
// It shows once both ends of the measurement are set.
void AddMeasureRow(LayoutEditor& editor, float y) {
    if (editor.measureState != MEASURE_ENDED) return;
    // The message itself is the format string, so its conversion must fit what MeasuredDistance
    // returns. The text goes into the editor's own buffer, which outlives this call, and snprintf
    // cuts it to that size.
    std::snprintf(editor.distanceText.data(), editor.distanceText.size(), msg::EditorDistance,
                  editor.MeasuredDistance());
    AddControl(nullptr, kColumnX0, y, 1, y + kRow, {}, editor.distanceText.data(), {}, {}, CTL_TEXT,
               &g_interfaceColours.titleGrey, nullptr);
}

// An interface frame (the loading background of a far replay seek) lies
// over the view: the option rows and the key help step aside.
bool OptionsCovered() {
    return TopFrameBackgroundMode() == kInterfaceFrameBackground;
}

void AddOptionRows(LayoutEditor& editor) {
    if (OptionsCovered()) return;
    SelectOptionRowLayout(kOptionRowLayout);
    float y = -1;
    // There are four separate speeds, chosen by low or high view and by following or free flight.
    // The slider edits the one now in use, so changing view or following swaps the value it shows.
    const bool following = editor.Following();
    if (g_editorView.mode == EDITOR_VIEW_LOW)
        AddOptionSliderRow(&editor, msg::EditorLowSpeedRow, y,
                           following ? &g_editorView.lowFollowSpeed : &g_editorView.lowSpeed, 1, 80, nullptr);
    else
        AddOptionSliderRow(&editor, msg::EditorHighSpeedRow, y,
                           following ? &g_editorView.highFollowSpeed : &g_editorView.highSpeed, 1, 160, nullptr);
    // The label is built anew for the frame and kept in the editor, so the character pointer
    // passed below does not refer to a temporary string.
    editor.followLabel = editor.FollowCarLabel();
    AddOptionFlagRow(&editor, editor.followLabel.c_str(), y += kRow, &g_settings.screenFlags, kEditorFollowCar,
                     kEditorNoYes, OnFollowCar);
    // The upper limit depends on the view mode, so the same slider covers a different range in the
    // low view than in the high one.
    AddOptionSliderRow(&editor, msg::EditorHeightRow, y += kRow, &g_editorView.height, kEditorLowestHeight,
                       g_editorView.mode == EDITOR_VIEW_LOW ? kEditorLowViewTop : kEditorHighViewTop, nullptr);
    AddOptionAngleSliderRow(&editor, msg::EditorRollRow, y += kRow, &editor.roll, -kPi / 2, kPi / 2, nullptr);
    AddOptionSliderRow(&editor, msg::EditorSmoothingRow, y += kRow, &g_settings.editorSoft, 0.1f, 2.5f, nullptr);
    AddOptionFlagRow(&editor, msg::EditorInvertLook, y += kRow, &g_settings.screenFlags, kEditorInvertLook,
                     kEditorNoYes, nullptr);
    AddOptionSliderRow(&editor, msg::EditorFovRow, y += kRow, &g_settings.editorFov, 10, 120, nullptr);
    AddOptionFlagRow(&editor, msg::EditorHideKeys, y += kRow, &g_editorView.flags, kEditorHideKeys, kEditorNoYes, nullptr);
    if (!editor.canEdit) return;
    AddOptionFlagRow(&editor, msg::EditorPlaceObjects, y += kRow, &g_editorView.flags, kEditorPlaceObjects, kEditorNoYes,
                     nullptr);
    // Width and heading apply to objects being placed, so their rows come last and disappear
    // together with placing; the rows above keep their positions.
    if ((g_editorView.flags & kEditorPlaceObjects) == 0) return;
    AddOptionSliderRow(&editor, msg::EditorWidthRow, y += kRow, &editor.width, kEditorLeastWidth, kEditorMostWidth,
                       nullptr);
    AddOptionAngleSliderRow(&editor, msg::EditorHeadingRow, y += kRow, &editor.heading, -kPi, kPi, nullptr);
}

void AddKeyHelp(const LayoutEditor& editor) {
    if ((g_editorView.flags & kEditorHideKeys) != 0 || OptionsCovered()) return;
    float y = 1 - kRow;
    // Captures y by reference and steps upward after a line is added. The texts are therefore
    // listed in reverse, from the bottom line to the group's title.
    const auto line = [&y](const char* text, RgbColour* style) {
        AddControl(nullptr, -1, y, kKeyHelpX1, y + kRow, {}, text, {}, {}, CTL_TEXT_NO_BOX, style, nullptr);
        y -= kRow;
    };
    const bool placing = editor.EditingActive();
    // From the bottom edge upward: the lowest line is the last of its group.
    if (placing) {
        for (const char* text : {msg::EditorKeyClear, msg::EditorKeyMove, msg::EditorKeyDelete, msg::EditorKeyWidth,
                                 msg::EditorKeyRotate, msg::EditorKeyCheckpoint, msg::EditorKeyFinish,
                                 msg::EditorKeyStart, msg::EditorKeyObject})
            line(text, &g_keyHelpStyle);
        line(msg::EditorEditKeys, &g_interfaceColours.titleGrey);
        // Half a row separates the editing keys from the general keys above them.
        y -= kRow / 2;
    }
    line(msg::EditorKeyView, &g_keyHelpStyle);
    line(msg::EditorKeyRightMouse, &g_keyHelpStyle);
    line(msg::EditorKeyLeftMouse, &g_keyHelpStyle);
    if (!placing) line(msg::EditorKeyRoll, &g_keyHelpStyle);
    line(msg::EditorKeyHeight, &g_keyHelpStyle);
    line(msg::EditorKeyArrows, &g_keyHelpStyle);
    line(msg::EditorKeyHide, &g_keyHelpStyle);
    line(msg::EditorKeyExit, &g_keyHelpStyle);
    line(msg::EditorKeys, &g_interfaceColours.titleGrey);
}

// Held keys: "," and "." turn the heading, E and W widen and narrow.
void StepHeldEditKeys(LayoutEditor& editor, float seconds) {
    // Reads the held state rather than key events, so the change is smooth and depends on time,
    // not on the keyboard's repeat rate.
    const auto held = [](int32_t key) { return g_keys.keyDown[static_cast<size_t>(key)] != 0; };
    // The turn is one radian per second, and at most pi in a frame. From a heading within -pi to
    // pi, a single correction by 2 pi then brings it back in range: 3.14 + 0.02 = 3.16 becomes
    // about -3.12.
    const float turn = std::min(seconds, kPi);
    if (held(kVkComma)) editor.heading += turn;
    if (held(kVkPeriod)) editor.heading -= turn;
    if (editor.heading > kPi) editor.heading -= 2 * kPi;
    if (editor.heading < -kPi) editor.heading += 2 * kPi;
    // The width changes by 4 per second, at most 1 per frame so that a long frame does not jump.
    // At 20 ms a frame the step is 0.08, and the result is held between the least and the most
    // width.
    const float widen = std::min(4 * seconds, 1.0f);
    if (held('E')) editor.width = std::min(editor.width + widen, kEditorMostWidth);
    if (held('W')) editor.width = std::max(editor.width - widen, kEditorLeastWidth);
}

// --- The screen -------------------------------------------------------------------------

void UpdateGroundPoint(LayoutEditor& editor, int32_t pixelX, int32_t pixelY) {
    // The pointer is projected onto a horizontal plane, not onto objects. Outside the game view
    // that plane lies the set height below the camera: a camera at 25 with a height of 20 picks at
    // 5. The ground point may be used just while groundValid is set.
    const int32_t plane = g_editorView.mode == EDITOR_VIEW_GAME
                              ? 0
                              : WrapSub(g_camera.position.z, Nearest(g_editorView.height * 65536));
    editor.groundValid = PickGroundPoint(pixelX, pixelY, plane, editor.ground);
}

// The movers glide to a changed pose (and to the roll setting); paused,
// when no step moves them, the camera stands there at once.
void GlideCamera(const LayoutEditor& editor, const FixedVec3& previousTarget, const FixedVec3& previousDirection) {
    // The lower limit keeps the glide's duration above zero even if the setting holds nothing or
    // less.
    const float seconds = std::max(g_settings.editorSoft, 0.01f);
    SmoothMover& roll = g_freeCamera.movers[kFreeCameraRollMover];
    // A new move is planned just when the setting differs from the mover's target, so an unchanged
    // roll does not begin a new glide in every frame.
    if (roll.target != editor.roll) roll.PlanMove(editor.roll, 0, seconds);
    const FixedVec3& p = g_camera.position;
    CameraDirectionFromAngles(); // a new view mode's pitch
    const FixedVec3& d = g_camera.direction;
    // The movers keep the direction to a few units of 16.16.
    constexpr int32_t kTurnedBy = 8;
    // In 16.16 a tolerance of 8 is about 0.00012, small enough to keep real turns and large enough
    // to ignore rounding. The position needs no such tolerance and is compared exactly.
    const bool turned = std::abs(d.x - previousDirection.x) > kTurnedBy ||
                        std::abs(d.y - previousDirection.y) > kTurnedBy ||
                        std::abs(d.z - previousDirection.z) > kTurnedBy;
    if (turned || p.x != previousTarget.x || p.y != previousTarget.y || p.z != previousTarget.z)
        RetargetCameraMovers();
    else
        ApplyCameraMovers();
    // The roll is set directly in 16-bit units, since it is not part of the position and direction
    // handled above; the reset then makes the movers start from this pose.
    if (g_paused) {
        g_camera.roll = static_cast<uint16_t>(Nearest(editor.roll * 10430));
        ResetCameraMovers();
    }
}

// Puts back what CreateLayoutEditor changed and frees the editor. The overlay, the step hook and
// g_layoutEditor are cleared before the delete, so none of them can reach the freed object; the
// view mode must be set while it still exists.
void FinishEditor(LayoutEditor* editor) {
    SetInRaceDisplayMode(editor->savedInRaceDisplay);
    editor->SetViewMode(EDITOR_VIEW_GAME);
    g_camera.roll = 0;
    g_freeCamera.movingFov = 0;
    if (g_gameSession != nullptr) g_gameSession->freeView = false;
    SetWorldPassOverlay(nullptr);
    SetFreeCameraStepHook(nullptr);
    g_freeViewVisibility = {};
    g_layoutEditor = nullptr;
    delete editor;
}

Screen* LayoutEditorFrame(Screen* base) {
    auto* editor = static_cast<LayoutEditor*>(base);
    // Closing takes effect here, at the start of a frame, rather than inside a key or button
    // handler that still uses the editor. Returning null tells the caller that the screen no
    // longer exists.
    if (!editor->alive) {
        FinishEditor(editor);
        return nullptr;
    }
    // The race it edits has gone, or the camera found no place on its path.
    if (g_gameSession == nullptr || g_world == nullptr || editor->FollowerLost()) {
        // The editor is not freed at this point. It is returned as still present, and FinishEditor
        // runs in a frame that finds alive cleared.
        CloseScreen(editor);
        return editor;
    }
    RunSubScreen(editor);
    const float seconds = static_cast<float>(g_gameClock.frameRealMs) * 0.001f;
    // A program's timed move glides where it asked, whatever the path's limits.
    const bool programMove = editor->StepCameraRequest(seconds);
    // The frame moves the pose the camera glides to, not where it is on the way.
    FixedVec3 target, direction;
    // The key and path steps below work on the glide's end point. The values read here are kept so
    // that GlideCamera can tell whether those steps changed the pose and a new glide is needed.
    GetCameraPose(target, direction);
    g_camera.position = target;
    // While following, the race's steps move the camera (StepCamera).
    if (!editor->Following() || g_paused) editor->RunPendingRelocate();
    // A sub-screen such as the chat entry keeps the keys to itself. The movement keys also rest
    // while following, unless paused, but the zoom keys still work then.
    if (editor->subScreen == nullptr && (!editor->Following() || g_paused)) editor->StepKeys(seconds);
    if (editor->subScreen == nullptr) editor->StepZoomKeys(seconds);
    if (!programMove) editor->KeepCameraAbovePath();
    GlideCamera(*editor, target, direction);
    editor->TrackView();
    // The pointer as the window last saw it, whichever screen had its events.
    UpdateGroundPoint(*editor, g_drivingControls.pointerX, g_drivingControls.pointerY);
    editor->NoticeGuests();
    // The camera, the ground point and the guests have been dealt with by now, so a blocked or
    // hidden interface drops the controls without stopping the view.
    if (ScreenIsBlocked(editor)) return editor;
    if ((g_editorView.flags & kEditorHideInterface) != 0) return editor;

    // While a layout transfer is pending, the loading line replaces the controls. The edit keys
    // are handled in AddLayoutEditorControls too, so the layout is not edited from there until the
    // transfer is done.
    if (g_layoutTransfer.pending > 0) {
        AddControl(nullptr, kColumnX0, -1, 1, -1 + kRow, {}, msg::EditorLoading, {}, {}, CTL_TEXT_NO_BOX,
                   &g_keyHelpStyle, nullptr);
        return editor;
    }
    AddLayoutEditorControls(*editor, seconds);
    return editor;
}

// Hands the key to the screen under the editor, with that screen as the receiver. Without a parent
// or a key handler the key is dropped silently.
void PassKeyToGame(LayoutEditor& editor, int32_t key) {
    if (editor.parent != nullptr && editor.parent->key != nullptr) editor.parent->key(editor.parent, key);
}

void LayoutEditorKey(Screen* base, int32_t key) {
    auto& editor = *static_cast<LayoutEditor*>(base);
    if (editor.subScreen != nullptr) return;
    // Noted before the switch, so that keys which merely return below still reach HandleEditKeys
    // in the next frame that builds the controls.
    if (editor.EditingActive()) editor.NoteKeyDown(key);
    const bool shift = g_keys.shiftDown != 0;
    switch (key) {
    case kVkTab:
    case 'V':
        // Alternates between modes 0 and 1.
        editor.SetViewMode((g_editorView.mode + 1) % 2);
        editor.cameraMoved = true;
        return;
    case kVkEscape:
    case 'X':
        editor.RequestExit();
        return;
    case kVkSpace:
        if (shift) {
            editor.OnCategoryButton((editor.category + 1) % kObjectCategoryCount);
        } else {
            SetEditorInterfaceHidden((g_editorView.flags & kEditorHideInterface) == 0);
        }
        return;
    case 'C':
        // -1 means nothing is selected. With both cleared, the pointer shows no shape or marker
        // preview; in the marshal category the circle preview remains.
        editor.selectedShape = -1;
        editor.selectedItem = -1;
        return;
    case 'D':
        if (!editor.ToggleMeasure()) PlayInterfaceSound(kEditorInvalidKeySound);
        return;
    case 'O':
        if (shift) OpenSubScreen(&editor, OpenOptionsMenu(&editor, 0));
        return;
    case 'T':
    case kVkSlash:
    case kVkDivide:
        // The slash keys open the entry with a slash already typed, ready for a command; T opens
        // it without a text.
        OpenSubScreen(&editor, OpenChatEntry(&editor, key == 'T' ? nullptr : "/"));
        return;
    case 'F':
        if (shift) {
            // The race's display level changes only while it shows; the editor keeps the new one.
            if ((g_editorView.flags & kEditorHideInterface) == 0) return;
            PassKeyToGame(editor, key);
            editor.savedInRaceDisplay = CurrentInRaceDisplayMode();
        } else if (!editor.EditingActive()) {
            PassKeyToGame(editor, key);
        }
        return;
    case kVkComma:
    case kVkPeriod:
        // While objects are being placed these two keys turn the heading through StepHeldEditKeys,
        // so the game must not act on them as well.
        if (!editor.EditingActive()) PassKeyToGame(editor, key);
        return;
    case 'P':
        if (!shift) PassKeyToGame(editor, key);
        return;
    case 'B':
    case 'I':
    case 'K':
    case 'Q':
    case 'R':
    case 'Z':
        if (shift) PassKeyToGame(editor, key);
        return;
    case 'H':
    case 'N':
        PassKeyToGame(editor, key);
        return;
    case 'E':
    case 'M':
    case 'S':
    case 'W':
    case KEY_DELETE:
        return; // edit keys: they act on their down edge in the frame
    default:
        // The digits 1 to 7 and the four consecutive codes from KEY_UP are accepted without a
        // sound, so that they are not reported as invalid keys.
        if ((key >= '1' && key <= '7') || (key >= KEY_UP && key <= KEY_UP + 3)) return;
        PlayInterfaceSound(kEditorInvalidKeySound);
        return;
    }
}

void LayoutEditorMouse(Screen* base, const MouseState& mouse) {
    auto& editor = *static_cast<LayoutEditor*>(base);
    // A nonzero result means a control took the mouse. Stopping here keeps a click on a button or
    // a slider drag from moving the camera too.
    if (HandleControlMouse(&editor, mouse) != 0) return;
    FreeCameraMouseEvent event;
    event.dx = mouse.moveX;
    event.dy = mouse.moveY;
    event.x = mouse.pixelX;
    event.y = mouse.pixelY;
    event.left = mouse.leftHeld != 0;
    event.right = mouse.rightHeld != 0;
    event.ctrl = g_keys.ctrlDown != 0;
    event.wheel = mouse.wheel;
    // Uses the same plane as UpdateGroundPoint, so dragging and pointing agree on where the ground
    // is. It must be set before MoveFreeCameraByMouse reads it.
    g_freeCamera.dragHeight = g_editorView.mode == EDITOR_VIEW_GAME
                                  ? 0
                                  : WrapSub(g_camera.position.z, Nearest(g_editorView.height * 65536));
    const FixedVec3 before = g_camera.position;
    MoveFreeCameraByMouse(event);
    // A change in height alone does not count as a move, since just x and y are compared.
    if (g_camera.position.x != before.x || g_camera.position.y != before.y) editor.cameraMoved = true;
    // Picked again after the move, because the same pixel now looks at another spot on the ground.
    UpdateGroundPoint(editor, mouse.pixelX, mouse.pixelY);
}

} // namespace

void AddLayoutEditorControls(LayoutEditor& editor, float seconds) {
    if (editor.EditingActive()) {
        // The held keys go first, so the width and heading rows added below already show this
        // frame's values.
        StepHeldEditKeys(editor, seconds);
        AddLabels(editor);
    }
    AddOptionRows(editor);
    if (editor.EditingActive()) {
        AddEditButtons(editor);
        editor.HandleEditKeys();
    }
    // The inner call adds the panel and returns the free row under it, which is where the distance
    // goes.
    AddMeasureRow(editor, AddLayoutPanel(editor));
    AddKeyHelp(editor);
    // The RaceLink programs' buttons, which the game's screen under the editor leaves out.
    AddRaceLinkButtonControls(&editor, true);
}

void SetEditorInterfaceHidden(bool hidden) {
    // The flag is flipped below rather than assigned, so a call that asks for the present state
    // has to stop here or it would do the opposite.
    if (hidden == ((g_editorView.flags & kEditorHideInterface) != 0)) return;
    g_editorView.flags ^= kEditorHideInterface;
    // The race's own display shows while the editor's is hidden.
    if (g_layoutEditor != nullptr) SetInRaceDisplayMode(hidden ? g_layoutEditor->savedInRaceDisplay : kEditorRaceDisplay);
}

LayoutEditor* CreateLayoutEditor(Screen* parent) {
    // There is one editor at a time, held in g_layoutEditor; a second request gets null and
    // changes nothing.
    if (g_layoutEditor != nullptr) return nullptr;
    auto* editor = new LayoutEditor;
    InitScreen(editor, parent, LayoutEditorFrame, LayoutEditorKey, LayoutEditorMouse, nullptr, true);
    editor->canEdit = PermittedToEdit();
    // Must be read before the reduced display is set on the next line, or closing would restore
    // the editor's own display mode instead of the race's.
    editor->savedInRaceDisplay = CurrentInRaceDisplayMode();
    if ((g_editorView.flags & kEditorHideInterface) == 0) SetInRaceDisplayMode(kEditorRaceDisplay);
    g_layoutEditor = editor;
    g_freeCamera.mode = FREE_CAMERA_FLIGHT;
    if (g_world != nullptr)
        for (const ObjectShape& shape : g_world->shapes) editor->shapeNames.emplace_back(shape.GetName());
    editor->savedHeight = {g_editorView.height, kEditorHighViewHeight};
    // The mode is written directly so that SetViewMode starts from the game view, whatever mode
    // the last editor session left behind. The remembered height was stored just before that.
    g_editorView.mode = EDITOR_VIEW_GAME;
    editor->SetViewMode(EDITOR_VIEW_LOW);
    // The followers need a path whose loop has at least two nodes. On other worlds both pointers
    // stay empty, and code using them must allow for that.
    if (g_world != nullptr && g_world->configPath != nullptr && g_world->configPath->loopNodeCount >= 2) {
        editor->follower = std::make_unique<PathFollower>();
        editor->viewFollower = std::make_unique<PathFollower>();
        editor->LocateFollowerAtCamera();
    }
    editor->KeepCameraAbovePath();
    // Comes after the view mode and the path limit have settled the camera's pose, so the editor
    // opens there instead of gliding from an older target.
    ResetCameraMovers();
    SetWorldPassOverlay(DrawLayoutEditorMarkers);
    // The hook runs with the race's steps, separately from the editor's frame, so it looks the
    // editor up through the global and does nothing when there is none.
    SetFreeCameraStepHook([] {
        if (g_layoutEditor != nullptr) g_layoutEditor->StepCamera();
    });
    editor->OnFollowCarToggled(); // following on from the last time: the nearest car
    SetCurrentScreen(editor);
    return editor;
}

} // namespace qv
