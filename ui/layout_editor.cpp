/*
 * Turns edit keys, buttons and labels into layout edits. BuildRecord packs the pointer's ground
 * point and the current settings into a record, SendLayoutEdit adds it as a store packet, and
 * MarkEdited sends the frame and marks the layout modified. Moving an item or changing its route
 * index is a removal followed by an addition, so the selected index is worked out from the counts
 * and not read back from a result. The text entry and message box callbacks return to the same
 * editor to load, save, renumber or close.
 */
#include "ui/layout_editor.h"

#include "core/data_paths.h"
#include "core/game_clock.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "core/screen.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/replay/spr_recorder.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "platform/files.h"
#include "race/race_setup_settings.h"
#include "scene/camera.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/options_menu.h"
#include "ui/text_entry_dialog.h"
#include "world/layout_file.h"
#include "world/messages.h"
#include "world/placed_object.h"
#include "world/world.h"
#include "world/world_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace qv {

EditorViewSettings g_editorView;
LayoutEditor* g_layoutEditor = nullptr;

namespace {

// "Can't move :" and "Can't add :" with their reason.
constexpr RgbColour kEditRefusalColour{250, 140, 120, 0};
// The notice to the guests while the layout changes: race control's vote cancel, once a second.
constexpr uint8_t kRaceControlCancelVotes = 8;
constexpr uint32_t kGuestNoticeMs = 1000;

// The layout's objects are the tail of the world's list: with 120 objects, 20 of them added, only
// 100 to 119 are accepted. Anything else, -1 included, gives null, and so does an object of
// another type, which makes the cast below valid.
PlacedObject* AddedObject(int32_t index) {
    World* world = g_world;
    if (world == nullptr || index < world->ObjectCount() - world->layoutObjectCount || index >= world->ObjectCount())
        return nullptr;
    WorldObject& object = *world->objects[static_cast<size_t>(index)];
    return object.TypeId() == WOT_PLACED ? &static_cast<PlacedObject&>(object) : nullptr;
}

// Gives null for -1 or an index past the count. The pointer leads into g_layout itself, so copy
// the record before sending edits that change the list.
const LayoutCircle* Circle(int32_t index) {
    if (index < 0 || index >= g_layout.circleCount) return nullptr;
    return &g_layout.circles[static_cast<size_t>(index)];
}

// Two limits apply: the layout's own, and the world's total, which also counts the objects that
// are not part of the layout.
bool ObjectsFull() {
    return AddedObjectCount() >= kMaxLayoutObjects ||
           (g_world != nullptr && g_world->ObjectCount() >= kMaxWorldObjects);
}

// What every edit that goes out does besides its packet.
void MarkEdited() {
    StopReplayRecording();
    g_layout.state = LAYOUT_MODIFIED;
    SendLayoutStoreFrame(true);
}

// The lap count travels in one byte, which holds the editor's highest count of 190.
void SendLaps(int32_t code) {
    const uint8_t packet[4] = {MPS_LAYOUT_LAPS, static_cast<uint8_t>(code), 0, 0};
    AddLayoutStorePacket(packet, sizeof packet);
}

// Records keep a width as half of it in whole metres, at most 15 so that it fits four bits. Width
// 6 gives 3, and 5 also gives 3, because lround rounds 2.5 away from zero.
int32_t RoundHalfWidth(float width) {
    return std::clamp(static_cast<int32_t>(std::lround(width / 2)), 0, 15);
}

bool KeyHeld(int32_t key) {
    return g_keys.keyDown[static_cast<size_t>(key)] != 0;
}

} // namespace

// The length is tested before comparing because a string_view need not end in a zero. An empty
// name matches no prefix and falls to objects, which OnObjectLabel relies on for a shape that is
// not found.
int32_t ShapeCategory(std::string_view name) {
    const auto starts = [name](std::string_view prefix) {
        return name.size() >= prefix.size() && strncasecmp(name.data(), prefix.data(), prefix.size()) == 0;
    };
    if (starts("chalk")) return OBJECT_CATEGORY_CHALK;
    if (starts("cone")) return OBJECT_CATEGORY_CONES;
    if (starts("tyre")) return OBJECT_CATEGORY_TYRES;
    return OBJECT_CATEGORY_OBJECTS;
}

const char* MarkerKindName(int32_t kind) {
    switch (kind) {
    case MARKER_START: return msg::EditorStartPosition;
    case MARKER_FINISH: return msg::EditorFinishLine;
    case MARKER_CHECKPOINT1: return msg::EditorCheckpoint1;
    case MARKER_CHECKPOINT2: return msg::EditorCheckpoint2;
    default: return msg::EditorCheckpoint3;
    }
}

std::string LayoutNamePrefix() {
    return CurrentLayoutTrackCode() + "_";
}

int32_t AddedObjectCount() {
    return g_world != nullptr ? g_world->layoutObjectCount : 0;
}

// The packet has a 4-byte head, the type, the edit kind and two zeros, with the packed record
// behind it.
void SendLayoutEdit(LayoutEditKind kind, const LayoutObject& record) {
    std::array<uint8_t, kLayoutEditPacketSize> packet{MPS_LAYOUT_OBJECT, kind};
    record.Pack(packet.data() + 4);
    AddLayoutStorePacket(packet.data(), packet.size());
}

void LayoutEditor::NoticeGuests() {
    if (!IsActiveHost() || g_connections.ownIndex != 0) return;
    if (g_layout.state != LAYOUT_MODIFIED && g_layoutTransfer.pending == 0) return;
    const uint32_t now = g_gameClock.gameMs;
    // The first notice goes out without waiting. The unsigned difference stays right when the game
    // clock wraps around.
    if (guestsNoticed && now - guestNoticeMs < kGuestNoticeMs) return;
    guestsNoticed = true;
    guestNoticeMs = now;
    const uint8_t packet[4] = {MPS_RACE_CONTROL, kRaceControlCancelVotes, 0, 0};
    AddLayoutStorePacket(packet, sizeof packet);
    SendLayoutStoreFrame(true);
}

// --- Records -------------------------------------------------------------------------

bool LayoutEditor::BuildRecord(LayoutObject& record, int32_t kind) const {
    if (!groundValid) return false;
    record = {};
    record.x = EncodeLayoutXY(ground.x);
    record.y = EncodeLayoutXY(ground.y);
    // The 1/4 m cell the point lies in, floored as the record's Z is.
    record.z = static_cast<int8_t>(std::clamp(ground.z >> 14, -128, 127));
    const int32_t halfWidth = RoundHalfWidth(width);
    if (kind == EDITOR_RECORD_OBJECT) {
        record.index = static_cast<uint8_t>(std::max(selectedShape, 0));
    } else if (kind == EDITOR_RECORD_START) {
        record.flags = kLayoutFlagMarker;
    } else if (kind < EDITOR_RECORD_CIRCLE) {
        // The low two bits tell the finish line and the checkpoints apart, and the half width sits
        // in the four bits above. Checkpoint 1 at width 6 has 3 << 2 | 1 = 13 beside the marker
        // flag.
        record.flags = static_cast<uint8_t>(kLayoutFlagMarker | halfWidth << 2 | (kind - EDITOR_RECORD_FINISH));
    } else {
        record.index = kLayoutCircleIndex;
        if (circleKind == CIRCLE_ROUTE_CHECKER) {
            // Without the marker flag, a circle record is a route checker. The heading byte stays
            // 0 here, and the callers fill in the route index.
            record.flags = static_cast<uint8_t>(halfWidth << 2);
            return true; // the route index goes in the heading byte
        }
        record.flags = static_cast<uint8_t>(kLayoutFlagMarker | halfWidth << 2 | (marshalKind & 3));
    }
    record.heading = EncodeLayoutHeading(heading);
    return true;
}

// Building a record and converting it back gives the place after the record's rounding, so the
// measure and a placed object agree.
bool LayoutEditor::PlaceAtPointer(FixedVec3& point) const {
    LayoutObject record;
    float height = 0, h = 0, pitch = 0, roll = 0;
    if (!BuildRecord(record, EDITOR_RECORD_OBJECT) || !record.ToPlacement(point, height, h, pitch, roll)) return false;
    point.z = Nearest(height * 65536);
    return true;
}

// --- The distance measure ------------------------------------------------------------

bool LayoutEditor::ToggleMeasure() {
    if (measureState != MEASURE_OFF) {
        measureState = MEASURE_OFF;
        return true;
    }
    if (!PlaceAtPointer(measureStart)) return false;
    measureState = MEASURE_STARTED;
    return true;
}

void LayoutEditor::UpdateMeasure() {
    if (measureState == MEASURE_OFF) return;
    // When the pointer leaves valid ground the state falls back to started, and the end post
    // returns once a place is found again.
    measureState = PlaceAtPointer(measureEnd) ? MEASURE_ENDED : MEASURE_STARTED;
}

// Only meaningful in MEASURE_ENDED, when both posts are set. Height counts too, so this is the
// straight line and not the distance over the ground.
float LayoutEditor::MeasuredDistance() const {
    const float dx = MetresBetween(measureEnd.x, measureStart.x);
    const float dy = MetresBetween(measureEnd.y, measureStart.y);
    const float dz = MetresBetween(measureEnd.z, measureStart.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// --- Edit keys -----------------------------------------------------------------------

bool LayoutEditor::EditingActive() const {
    return canEdit && (g_editorView.flags & kEditorPlaceObjects) != 0 &&
           (g_editorView.flags & kEditorHideInterface) == 0;
}

namespace {
// The order must match EditorEdgeKey, because one index serves this table, the key states and the
// actions.
constexpr std::array<int32_t, kEditorEdgeKeys> kEdgeKeys{'M', 'O', kVkDelete, 'S', 'F', '1', '2', '3'};
}

void LayoutEditor::NoteKeyDown(int32_t key) {
    // Delete arrives as its program code, its key already marked held.
    if (key == KEY_DELETE) {
        keyPressed[EDGE_DEL] = true;
        return;
    }
    for (size_t i = 0; i < kEdgeKeys.size(); ++i)
        if (kEdgeKeys[i] == key && !KeyHeld(key)) keyPressed[i] = true;
}

void LayoutEditor::HandleEditKeys() {
    std::array<bool, kEditorEdgeKeys> pressed{};
    for (size_t i = 0; i < kEdgeKeys.size(); ++i) {
        const bool down = KeyHeld(kEdgeKeys[i]);
        // A press counts if it was noted since the last frame or if the key is now seen to go
        // down. Storing the noted press as down below keeps a key that is still held on the next
        // frame from firing twice.
        pressed[i] = keyPressed[i] || (down && !keyWasDown[i]);
        keyWasDown[i] = down || keyPressed[i];
        keyPressed[i] = false;
    }
    const bool circles = category == OBJECT_CATEGORY_MARSHALL;

    if (pressed[EDGE_M]) {
        if (circles) {
            const LayoutCircle* circle = Circle(selectedItem);
            LayoutObject record;
            if (circle == nullptr) {
                ShowInfoMessage(msg::EditorNoObjectToMove);
                selectedItem = -1;
            } else if (BuildRecord(record, EDITOR_RECORD_CIRCLE)) {
                const LayoutObject old = circle->record;
                if (old.IsRouteChecker()) record.heading = old.heading; // it keeps its route index
                SendLayoutEdit(LAYOUT_EDIT_REMOVE, old);
                SendLayoutEdit(LAYOUT_EDIT_ADD, record);
                MarkEdited();
                // The removal and the addition leave the count unchanged, and the code counts on
                // the new circle being last. With 5 circles the moved one ends at index 4, whether
                // or not the edits have taken effect yet.
                selectedItem = g_layout.circleCount - 1;
            }
        } else {
            const PlacedObject* object = AddedObject(selectedItem);
            LayoutObject record;
            if (object == nullptr) {
                ShowInfoMessage(msg::EditorNoObjectToMove);
                selectedItem = -1;
            } else if (BuildRecord(record, GetMarkerKind(*object))) {
                FixedVec3 point;
                float height = 0, h = 0, pitch = 0, roll = 0;
                // The new place is tested before anything is sent, so a refused move leaves the
                // old object standing.
                if (!record.ToPlacement(point, height, h, pitch, roll)) {
                    AddSystemLinePair(msg::EditorCantMove, msg::LayoutInvalidPosition, kEditRefusalColour);
                } else {
                    SendLayoutEdit(LAYOUT_EDIT_REMOVE, LayoutObject::FromWorldObject(*object));
                    SendLayoutEdit(LAYOUT_EDIT_ADD, record);
                    MarkEdited();
                    selectedItem = g_world->ObjectCount() - 1;
                }
            }
        }
    }

    // O places; with Shift it is the options' key.
    if (pressed[EDGE_O] && g_keys.shiftDown == 0) {
        LayoutObject record;
        if (circles) {
            if (g_layout.circleCount >= kMaxLayoutCircles) {
                ShowInfoMessage(msg::EditorMoreCircles);
            } else if (!BuildRecord(record, EDITOR_RECORD_CIRCLE)) {
                selectedItem = -1;
            } else {
                // A new checker takes the next free number at the end of the route: with three
                // checkers, 0 to 2, it gets 3.
                if (record.IsRouteChecker()) record.heading = static_cast<uint8_t>(CountRouteCheckers());
                // The index is read before sending, because the addition may raise the count; the
                // new circle is expected at the old count.
                const int32_t index = g_layout.circleCount;
                SendLayoutEdit(LAYOUT_EDIT_ADD, record);
                MarkEdited();
                selectedItem = index;
            }
        } else if (selectedShape < 0) {
            ShowInfoMessage(msg::EditorNoObjectType);
        } else if (ObjectsFull()) {
            ShowInfoMessage(msg::EditorMoreObjects);
        } else if (!BuildRecord(record, EDITOR_RECORD_OBJECT)) {
            selectedItem = -1;
        } else {
            FixedVec3 point;
            float height = 0, h = 0, pitch = 0, roll = 0;
            if (!record.ToPlacement(point, height, h, pitch, roll)) {
                AddSystemLinePair(msg::LayoutCantAdd, msg::LayoutInvalidPosition, kEditRefusalColour);
            } else {
                const int32_t index = g_world->ObjectCount();
                SendLayoutEdit(LAYOUT_EDIT_ADD, record);
                MarkEdited();
                selectedItem = index;
            }
        }
    }

    if (pressed[EDGE_DEL]) {
        const LayoutCircle* circle = circles ? Circle(selectedItem) : nullptr;
        const PlacedObject* object = circles ? nullptr : AddedObject(selectedItem);
        if (circle == nullptr && object == nullptr) {
            ShowInfoMessage(msg::EditorNoObjectToDelete);
        } else {
            // The removal names the item by its record, not by its index, so an object is first
            // turned back into the record that describes it.
            SendLayoutEdit(LAYOUT_EDIT_REMOVE, circle != nullptr ? circle->record : LayoutObject::FromWorldObject(*object));
            MarkEdited();
        }
        selectedItem = -1;
    }

    // The keys S, F, 1, 2, 3 and the marker kinds run in the same order, so the offset from EDGE_S
    // picks the kind: key 2 is offset 3, checkpoint 2.
    for (int32_t i = EDGE_S; i <= EDGE_3; ++i)
        if (pressed[static_cast<size_t>(i)]) PlaceMarker(MARKER_START + (i - EDGE_S));
}

// A layout holds one marker of each kind, so an existing one must be moved or deleted and is not
// replaced here. The marshall category ignores these keys, since its selected index means a
// circle.
void LayoutEditor::PlaceMarker(int32_t kind) {
    if (category == OBJECT_CATEGORY_MARSHALL) return;
    LayoutObject record;
    if (LayoutMarkerExists(kind)) {
        char text[96];
        std::snprintf(text, sizeof text, msg::EditorAlreadyCreated, MarkerKindName(kind));
        ShowInfoMessage(text);
    } else if (ObjectsFull()) {
        ShowInfoMessage(msg::EditorMoreObjects);
    } else {
        if (BuildRecord(record, kind)) {
            const int32_t index = g_world != nullptr ? g_world->ObjectCount() : -1;
            SendLayoutEdit(LAYOUT_EDIT_ADD, record);
            selectedItem = index;
        } else {
            selectedItem = -1;
        }
        // A new course starts as one lap.
        SendLaps(1);
        MarkEdited();
    }
    // The shape is dropped even when the marker was refused, so O asks for an object type until
    // one is picked.
    selectedShape = -1;
}

// --- Buttons and labels ------------------------------------------------------------------

void LayoutEditor::OnCategoryButton(int32_t newCategory) {
    // Both selections are cleared because the same index means a world object in one category and
    // a circle in another.
    category = std::clamp(newCategory, 0, kObjectCategoryCount - 1);
    if (category == OBJECT_CATEGORY_MARSHALL) circleKind = CIRCLE_RESTRICTED;
    selectedShape = -1;
    selectedItem = -1;
}

void LayoutEditor::OnShapeButton(int32_t shape) {
    selectedItem = -1;
    // Pressing the chosen shape's button again clears the choice.
    selectedShape = selectedShape == shape ? -1 : shape;
}

void LayoutEditor::OnCircleKindButton(int32_t kind) {
    circleKind = kind;
    selectedItem = -1;
}

void LayoutEditor::OnObjectLabel(int32_t index) {
    if (index == selectedItem) {
        selectedItem = -1;
        return;
    }
    // The label's index may no longer name an added object; then the selection stays as it was.
    const PlacedObject* object = AddedObject(index);
    if (object == nullptr) return;
    selectedItem = index;
    selectedShape = object->shape;
    heading = object->heading;
    const int32_t kind = GetMarkerKind(*object);
    if (kind == MARKER_NONE) {
        const ObjectShape* shape = g_world->Shape(object->shape);
        category = ShapeCategory(shape != nullptr ? shape->GetName() : std::string_view{});
    } else if (kind != MARKER_START) {
        width = 2.0f * object->markerWidth;
    }
}

void LayoutEditor::OnCircleLabel(int32_t index) {
    const LayoutCircle* circle = Circle(index);
    if (index == selectedItem || circle == nullptr) {
        selectedItem = -1;
        return;
    }
    selectedItem = index;
    width = 2.0f * circle->record.Size();
    // A route checker's heading byte is its route index, so it must not be decoded into the
    // editor's heading.
    if (circle->record.IsRouteChecker()) {
        circleKind = CIRCLE_ROUTE_CHECKER;
    } else {
        circleKind = CIRCLE_RESTRICTED;
        marshalKind = circle->record.flags & 3;
        heading = DecodeLayoutHeading(circle->record.heading);
    }
}

void LayoutEditor::OnLapsButton(int32_t plus) {
    if (g_netFrames.guestConnecting) {
        ShowInfoMessage(msg::EditorGuestConnecting);
    } else {
        // A longer race counts as 190 laps here, so minus on a 200-lap race asks for 189.
        const int32_t length = std::min(g_raceSetup.raceLength, kLayoutMostLaps);
        if (plus != 0 && length < kLayoutMostLaps) SendLaps(length + 1);
        if (plus == 0 && length > 1) SendLaps(length - 1);
        g_layout.state = LAYOUT_MODIFIED;
    }
    SendLayoutStoreFrame(true);
}

// --- Files --------------------------------------------------------------------------

namespace {

constexpr int32_t kLayoutEntryLength = 32;
constexpr int32_t kRouteIndexEntryLength = 16;

// The text entry's folder: the layout folder with "%s.lyt".
std::string LayoutFolderFormat() {
    std::string pattern = LayoutSearchPattern(CurrentLayoutTrackCode());
    // Keeps the path up to its last slash and replaces the pattern: "dir\AB_*.lyt" gives
    // "dir\%s.lyt". Without a slash, npos + 1 is 0 and only "%s.lyt" is left.
    const size_t slash = pattern.find_last_of("\\/");
    return pattern.substr(0, slash + 1) + "%s.lyt";
}

// Refuses a name that is not a layout name of this track, with its message.
bool CheckLayoutName(Screen* screen, const char* name) {
    // A null name is refused as well, and shown as an empty one.
    if (name != nullptr && IsLayoutName(name, true)) return true;
    char text[128];
    std::snprintf(text, sizeof text, "%s %s", msg::EditorNotLayoutName, name != nullptr ? name : "");
    ShowScreenMessage(screen, text);
    return false;
}

} // namespace

void LayoutEditor::OnLayoutButton(int32_t value) {
    const std::string prefix = LayoutNamePrefix();
    const std::string folder = LayoutFolderFormat();
    const auto prefixLength = static_cast<int32_t>(prefix.size());
    switch (value) {
    case 0:
        OpenTextEntry(
            this, [](Screen* editor, const char* name, int32_t) { static_cast<LayoutEditor*>(editor)->OnLoadName(name); },
            msg::EditorLoadTitle, kLayoutEntryLength, 0, prefix.c_str(), prefixLength, ENTRY_LOAD_FILE, folder.c_str());
        return;
    case 1:
    case 4: {
        // "Save changes" offers the loaded layout's name, while "Save layout", or a layout without
        // a name, starts from the bare track prefix.
        const std::string start = value == 1 && g_layout.name[0] != 0 ? g_layout.name.data() : prefix;
        OpenTextEntry(
            this, [](Screen* editor, const char* name, int32_t) { static_cast<LayoutEditor*>(editor)->OnSaveName(name); },
            msg::EditorSaveTitle, kLayoutEntryLength, 0, start.c_str(), prefixLength, ENTRY_SAVE_FILE, folder.c_str());
        return;
    }
    case 2:
        OpenSubScreen(this, OpenOptionsMenu(this, 0));
        return;
    default:
        return;
    }
}

void LayoutEditor::OnLoadName(const char* name) {
    if (!CheckLayoutName(this, name)) return;
    // The chosen file becomes the newest of the list by its modification
    // time; the file itself is not touched.
    platform::TouchFile(LayoutPath(name));
    StopReplayRecording();
    LoadAndShareLayout(name);
    // The old index would point at some other object of the newly loaded layout.
    selectedItem = -1;
}

void LayoutEditor::OnSaveName(const char* name) {
    if (!CheckLayoutName(this, name)) return;
    if (!SaveLayout(name)) ShowScreenMessagePair(this, msg::CouldNotCreateFile, LayoutPath(name).c_str());
}

void LayoutEditor::ClearAll() {
    // The clear is added first and the store frame sent after it, as with the other edits.
    SendClearLayout();
    ClearLayoutName();
    SendLayoutStoreFrame(true);
    StopReplayRecording();
    WriteEmptyLayout(LayoutPath(LayoutNamePrefix()).c_str());
    selectedShape = -1;
    selectedItem = -1;
}

void LayoutEditor::OnRouteIndexButton() {
    const LayoutCircle* circle = Circle(selectedItem);
    if (circle == nullptr || !circle->record.IsRouteChecker()) return;
    char current[32], title[96];
    // The entry opens with the whole label as its text, which is why OnRouteIndexEntered has to
    // find the number within it.
    std::snprintf(current, sizeof current, msg::EditorRouteIndex, circle->record.heading);
    std::snprintf(title, sizeof title, msg::EditorEnterNewValue, current);
    OpenTextEntry(
        this,
        [](Screen* editor, const char* text, int32_t) { static_cast<LayoutEditor*>(editor)->OnRouteIndexEntered(text); },
        title, kRouteIndexEntryLength, 0, current, 0, ENTRY_ANY_TEXT, nullptr);
}

void LayoutEditor::OnRouteIndexEntered(const char* text) {
    // The indices run from 0 to one less than the number of checkers. Without checkers this is -1
    // and every number is refused.
    const int32_t most = CountRouteCheckers() - 1;
    // The entry starts with "route index : n": the number is what follows the last blank.
    const char* number = text != nullptr ? std::strrchr(text, ' ') : nullptr;
    // "route index : 4" leaves "4"; a text without a blank is read whole, and null counts as
    // empty.
    number = number != nullptr ? number + 1 : (text != nullptr ? text : "");
    char* end = nullptr;
    const long value = std::strtol(number, &end, 10);
    // The parse must use up the whole text: "4x" stops at the x and is refused, as is a text that
    // ends in a blank.
    if (*number == '\0' || end == nullptr || *end != '\0' || value < 0 || value > most) {
        char message[96];
        std::snprintf(message, sizeof message, msg::EditorIndexRange, std::max(most, 0));
        ShowScreenMessage(this, message);
        return;
    }
    // The selection is looked up again because the layout can change while the entry is open. An
    // unchanged index sends nothing.
    const LayoutCircle* circle = Circle(selectedItem);
    if (circle == nullptr || !circle->record.IsRouteChecker() || circle->record.heading == value) return;
    // A copy, so the removal carries the old index and the addition the new one, whatever happens
    // to the list in between.
    LayoutObject record = circle->record;
    SendLayoutEdit(LAYOUT_EDIT_REMOVE, record);
    record.heading = static_cast<uint8_t>(value);
    SendLayoutEdit(LAYOUT_EDIT_ADD, record);
    MarkEdited();
    selectedItem = g_layout.circleCount - 1;
}

// --- Closing ------------------------------------------------------------------------

void LayoutEditor::RequestExit() {
    // A pending layout transfer blocks closing for an editor that can edit. One that cannot edit
    // closes at once, even if the layout is modified.
    if (canEdit && g_layoutTransfer.pending > 0) {
        ShowInfoMessage(msg::EditorCantExitLoading);
    } else if (canEdit && g_layout.state == LAYOUT_MODIFIED) {
        OpenMessageBox(
            this, [](Screen* editor, int32_t, int32_t) { CloseScreen(editor); }, msg::EditorChangesNotSaved,
            msg::EditorExitAnyway, 0, 0, MESSAGEBOX_PLAIN);
    } else {
        CloseScreen(this);
    }
}

} // namespace qv
