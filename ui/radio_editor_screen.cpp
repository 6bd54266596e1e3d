/*
 * Draws the radio editor and applies its clicks and keys directly to g_radio, so the way back from
 * an edit is to read the file again. Each frame lays the controls out anew from g_radio and the
 * screen's selection, and a click returns the index or button number its control was given.
 * Handlers that change the data set modified; a reload or a successful save clears it, and it
 * decides whether leaving asks first. Renaming a channel, choosing a track's file and deleting a
 * channel finish later, in the callback of a dialog opened over the screen.
 */
#include "ui/radio_editor_screen.h"

#include "core/colours.h"
#include "core/file_names.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "sound/radio.h"
#include "ui/audio_options_page.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

constexpr float kRadioChannelX0 = -0.65f;
constexpr float kRadioChannelX1 = -0.35f;
constexpr float kRadioChannelTop = -0.69f;
constexpr float kRadioRowHeight = 0.06f;
constexpr float kRadioTrackRight = 0.9f;
constexpr float kRadioWeightWidth = 0.08f;
constexpr float kRadioArrowWidth = 0.04f;
constexpr float kRadioTrackNameWidth = 0.5f;
constexpr float kRadioTrackTop = -0.89f;
constexpr int32_t kRadioChannelNameLength = 32;
constexpr int32_t kRadioTrackFileLength = 40;
const char kRadioLowerSign[] = "\x8B";
const char kRadioRaiseSign[] = "\x9B";
// Indexed by weight, so it needs one text for each value from 0 to kMaxRadioWeight; a weight of 0
// shows as a dash.
const char* const kRadioWeightTexts[] = {"-", "1", "2", "3"};

enum RadioEditorButton : int32_t {
    RADIO_LEAVE,
    RADIO_UNDO,
    RADIO_SAVE,
    RADIO_NEW_CHANNEL,
    RADIO_NAME_CHANNEL,
    RADIO_DELETE_CHANNEL,
    RADIO_NEW_TRACK,
    RADIO_SELECT_TRACK_FILE,
    RADIO_DELETE_TRACK,
    RADIO_PAGE_BACK,
    RADIO_PAGE_FORWARD,
};

RadioEditorScreen& RadioEditorOf(Screen* screen) {
    return *static_cast<RadioEditorScreen*>(screen);
}

// The left edge of the weight columns: one more column's room than channels.
float RadioWeightColumnsX0() {
    // With 4 channels this is 0.9 - 5 x 0.08 = 0.5: the weights fill 0.5 to 0.82 and the arrows
    // the spare column up to 0.9. More channels push the edge left, and the track names move with
    // it.
    return kRadioTrackRight - static_cast<float>(g_radio.channelCount + 1) * kRadioWeightWidth;
}

void CloseRadioEditor(Screen* screen, int32_t, int32_t) {
    // Leaving without saving drops the changes: the radio plays what the file holds.
    if (RadioEditorOf(screen).modified) ReadRadioFile();
    CloseScreen(screen);
}

// An unchanged editor closes at once. Otherwise nothing closes here: the message box gets
// CloseRadioEditor as its callback, and that rereads the file before it closes the screen.
void LeaveRadioEditor(RadioEditorScreen& editor) {
    if (!editor.modified) {
        CloseScreen(&editor);
        return;
    }
    OpenMessageBox(&editor, CloseRadioEditor, msg::RadioExitQuestion, msg::RadioChangesLost, 0, 0,
                   MESSAGEBOX_PLAIN);
}

// The selection and the page go back to 0 because the reread lists may be shorter or ordered
// differently, so old indexes would name other entries.
void ReloadRadioFile(RadioEditorScreen& editor) {
    ReadRadioFile();
    editor.modified = false;
    editor.selectedChannel = editor.selectedTrack = editor.firstRow = 0;
}

// modified is cleared only after the write has succeeded, so leaving after a failed save still
// asks about the changes.
void SaveRadioFile(RadioEditorScreen& editor) {
    // A failed write is shown over the screen by the data-file layer and keeps the changes.
    if (!WriteRadioFile(&editor)) return;
    editor.modified = false;
    AddSystemLine(msg::RadioSaved, kColourInfo);
}

// Appends a channel and selects it; a full table is left as it is. The new name is made from the
// channel's place counted from 1, so the channel at index 4 gets the number 5.
void AddRadioChannel(RadioEditorScreen& editor) {
    if (g_radio.channelCount >= kMaxRadioChannels) return;
    const int32_t channel = g_radio.channelCount++;
    RadioChannel& c = g_radio.channels[static_cast<size_t>(channel)];
    std::snprintf(c.name, sizeof c.name, msg::RadioNewChannel, channel + 1);
    // The weight column may hold values from earlier use, so each track in the list starts with
    // weight 0 for the new channel.
    for (int32_t t = 0; t < g_radio.trackCount; ++t)
        g_radio.tracks[static_cast<size_t>(t)].weights[channel] = 0;
    editor.selectedChannel = channel;
    editor.modified = true;
}

// Callback of the dialog opened by AskRadioChannelName; the last argument is the channel index
// that was handed to the dialog. The range is tested again before g_radio is indexed, and channel
// 0 is refused here as well as before the dialog opens.
void RenameRadioChannel(Screen* screen, const char* text, int32_t channel) {
    if (channel <= 0 || channel >= g_radio.channelCount) return;
    RadioChannel& c = g_radio.channels[static_cast<size_t>(channel)];
    std::snprintf(c.name, sizeof c.name, "%s", text);
    RadioEditorOf(screen).modified = true;
}

void AskRadioChannelName(RadioEditorScreen& editor) {
    // Channel 0 keeps its name: the user gets a message instead of the dialog.
    // AskDeleteRadioChannel guards the same channel in the same way.
    if (editor.selectedChannel == 0) {
        ShowScreenMessage(&editor, msg::RadioCantRenameSetup);
        return;
    }
    OpenTextEntry(&editor, RenameRadioChannel, msg::RadioChannelNameTitle, kRadioChannelNameLength,
                  editor.selectedChannel, g_radio.channels[static_cast<size_t>(editor.selectedChannel)].name,
                  0, ENTRY_ANY_TEXT, nullptr);
}

// The last channel moves into the gap, with every track's weight for it.
void DeleteRadioChannel(Screen* screen, int32_t channel, int32_t) {
    RadioEditorScreen& editor = RadioEditorOf(screen);
    // Refusing channel 0 also means that at least one channel is left after a deletion, so
    // channelCount - 1 below can't become negative.
    if (channel <= 0 || channel >= g_radio.channelCount) return;
    // With 5 channels and channel 1 deleted, last is 4: channel 4 is copied to place 1, place 4 is
    // cleared and the count is 4. Deleting the last channel copies it onto itself and then clears
    // it.
    const int32_t last = --g_radio.channelCount;
    g_radio.channels[static_cast<size_t>(channel)] = g_radio.channels[static_cast<size_t>(last)];
    g_radio.channels[static_cast<size_t>(last)] = RadioChannel{};
    // Weights are stored by channel index, so each track has to make the same move as the channel
    // table, or the moved channel would play with the deleted one's weights. The vacated weight is
    // zeroed after the copy.
    for (int32_t t = 0; t < g_radio.trackCount; ++t) {
        auto& weights = g_radio.tracks[static_cast<size_t>(t)].weights;
        weights[channel] = weights[last];
        weights[last] = 0;
    }
    // The setting and the selection are both indexes into the channel table, so both are brought
    // below the new count.
    if (g_settings.musicChannel >= g_radio.channelCount) g_settings.musicChannel = g_radio.channelCount - 1;
    editor.selectedChannel = std::min(editor.selectedChannel, g_radio.channelCount - 1);
    editor.modified = true;
}

void AskDeleteRadioChannel(RadioEditorScreen& editor) {
    if (editor.selectedChannel == 0) {
        ShowScreenMessage(&editor, msg::RadioCantDeleteSetup);
        return;
    }
    OpenMessageBox(&editor, DeleteRadioChannel, msg::RadioDeleteChannelQuestion,
                   g_radio.channels[static_cast<size_t>(editor.selectedChannel)].name, editor.selectedChannel,
                   0, MESSAGEBOX_NAME);
}

// Selects a track and turns to the page that holds it. Pages start at multiples of
// kRadioEditorRows: track 30 gives 30 - 30 % 24 = 24, the second page.
void ShowRadioTrack(RadioEditorScreen& editor, int32_t track) {
    editor.selectedTrack = track;
    editor.firstRow = track - track % kRadioEditorRows;
}

// Appends a track under a numbered placeholder name and shows its page; the real file is chosen
// afterwards through AskRadioTrackFile. A full table is left unchanged.
void AddRadioTrack(RadioEditorScreen& editor) {
    if (g_radio.trackCount >= kMaxRadioTracks) return;
    const int32_t track = g_radio.trackCount++;
    RadioTrack& t = g_radio.tracks[static_cast<size_t>(track)];
    // The whole entry is reset first, so the new track takes over no weights or failure mark from
    // an earlier one in this place.
    t = RadioTrack{};
    std::snprintf(t.name, sizeof t.name, msg::RadioNewTrack, track + 1);
    ShowRadioTrack(editor, track);
    editor.modified = true;
}

// The music file chosen for the selected track: only a plain name of the music folder.
void RadioTrackFileChosen(Screen* screen, const char* text, int32_t track) {
    // The index was fixed when the dialog opened, so it is checked against the present count
    // before it is used.
    if (track < 0 || track >= g_radio.trackCount) return;
    // One byte less than the name buffer leaves room for the terminator, so an accepted name is
    // stored without being cut.
    if (!IsPlainFileName(text, kRadioTrackNameBytes - 1)) {
        ShowScreenMessage(screen, msg::CouldNotFindFile);
        return;
    }
    RadioTrack& t = g_radio.tracks[static_cast<size_t>(track)];
    std::snprintf(t.name, sizeof t.name, "%s", text);
    // The failure mark belonged to the previous file name and must not stay on the new one.
    t.failed = false;
    RadioEditorOf(screen).modified = true;
}

void AskRadioTrackFile(RadioEditorScreen& editor) {
    // With no tracks selectedTrack is 0 and so is the count, so this test also covers the empty
    // list.
    if (editor.selectedTrack >= g_radio.trackCount) return;
    const std::string format = MusicFileFormat(g_settings.musicDir);
    OpenTextEntry(&editor, RadioTrackFileChosen, msg::AudioSelect, kRadioTrackFileLength,
                  editor.selectedTrack, "", 0, ENTRY_LOAD_FILE, format.c_str());
}

// The last track moves into the gap; the radio forgets a current track that moved.
void DeleteRadioTrack(RadioEditorScreen& editor) {
    // Deletes without a question, unlike a channel; until the user saves, undo brings the track
    // back from the file. With 10 tracks and track 3 deleted, track 9 is copied to place 3 and
    // place 9 is reset.
    const int32_t track = editor.selectedTrack;
    if (track < 0 || track >= g_radio.trackCount) return;
    const int32_t last = --g_radio.trackCount;
    g_radio.tracks[static_cast<size_t>(track)] = g_radio.tracks[static_cast<size_t>(last)];
    g_radio.tracks[static_cast<size_t>(last)] = RadioTrack{};
    // A playing index equal to track now names another entry, and one equal to last lies past the
    // end. Any other index still names the same track and is kept.
    if (g_radio.currentTrack == last || g_radio.currentTrack == track) g_radio.currentTrack = -1;
    // The recent list names tracks by place: it starts again.
    g_radio.recentCount = 0;
    // Deleting the last track selects the one before it; an emptied list gives 0 rather than -1.
    if (editor.selectedTrack >= g_radio.trackCount)
        editor.selectedTrack = std::max(g_radio.trackCount - 1, 0);
    editor.modified = true;
}

// One handler for all the command buttons: the button's number travels as the control's value.
// RadioEditorKey calls it too, so the page keys and the page buttons obey the same limits.
void RadioEditorButtonClicked(Screen* screen, const ControlWord&, const ControlWord& button) {
    RadioEditorScreen& editor = RadioEditorOf(screen);
    switch (button.As<int32_t>()) {
    case RADIO_LEAVE:
        LeaveRadioEditor(editor);
        break;
    case RADIO_UNDO:
        ReloadRadioFile(editor);
        break;
    case RADIO_SAVE:
        SaveRadioFile(editor);
        break;
    case RADIO_NEW_CHANNEL:
        AddRadioChannel(editor);
        break;
    case RADIO_NAME_CHANNEL:
        AskRadioChannelName(editor);
        break;
    case RADIO_DELETE_CHANNEL:
        AskDeleteRadioChannel(editor);
        break;
    case RADIO_NEW_TRACK:
        AddRadioTrack(editor);
        break;
    case RADIO_SELECT_TRACK_FILE:
        AskRadioTrackFile(editor);
        break;
    case RADIO_DELETE_TRACK:
        DeleteRadioTrack(editor);
        break;
    case RADIO_PAGE_BACK:
        editor.firstRow = std::max(editor.firstRow - kRadioEditorRows, 0);
        break;
    case RADIO_PAGE_FORWARD:
        // Turns the page only when the next one has at least one row: with 24 tracks the first
        // page stays, with 25 firstRow becomes 24.
        if (editor.firstRow + kRadioEditorRows < g_radio.trackCount) editor.firstRow += kRadioEditorRows;
        break;
    default:
        break;
    }
}

void SelectRadioChannel(Screen* screen, const ControlWord&, const ControlWord& channel) {
    RadioEditorOf(screen).selectedChannel = channel.As<int32_t>();
}

void SelectRadioTrack(Screen* screen, const ControlWord&, const ControlWord& track) {
    RadioEditorOf(screen).selectedTrack = track.As<int32_t>();
}

// The value is track * 2, plus 1 to raise.
void StepRadioWeight(Screen* screen, const ControlWord&, const ControlWord& value) {
    RadioEditorScreen& editor = RadioEditorOf(screen);
    // Undoes the encoding of AddRadioWeightCells: 6 lowers track 3 and 7 raises it, since both
    // divide to 3 and only the odd value raises.
    const int32_t track = value.As<int32_t>() / 2;
    if (track < 0 || track >= g_radio.trackCount) return;
    // The arrows act on the selected channel's weight, whichever column they stand beside.
    // RadioEditorFrame keeps selectedChannel within the channel count before it draws them.
    uint8_t& weight = g_radio.tracks[static_cast<size_t>(track)].weights[editor.selectedChannel];
    // The sum is computed as int, so lowering 0 gives -1 and is clamped to 0 instead of wrapping
    // round to 255.
    const int32_t stepped = std::clamp(weight + (value.As<int32_t>() % 2 != 0 ? 1 : -1), 0, kMaxRadioWeight);
    // A step against either limit changes nothing, so it must not mark the radio as modified.
    if (stepped == weight) return;
    weight = static_cast<uint8_t>(stepped);
    editor.modified = true;
}

RgbColour* RadioHighlight(bool selected) {
    return selected ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

void AddRadioEditorButton(RadioEditorScreen& editor, float x0, float y0, float x1, float y1,
                          RadioEditorButton button, const char* text) {
    AddControl(&editor, x0, y0, x1, y1, int32_t{button}, text, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, RadioEditorButtonClicked);
}

void AddRadioChannelColumn(RadioEditorScreen& editor) {
    AddControl(nullptr, kRadioChannelX0, -0.75f, kRadioChannelX1, kRadioChannelTop, {}, msg::AudioChannels,
               {}, {}, CTL_TEXT, &g_interfaceColours.titleGrey, nullptr);
    float y = kRadioChannelTop;
    for (int32_t c = 0; c < g_radio.channelCount; ++c, y += kRadioRowHeight)
        AddPlainControl(&editor, kRadioChannelX0, y, kRadioChannelX1, y + kRadioRowHeight, c,
                        g_radio.channels[static_cast<size_t>(c)].name, {}, {}, CTL_PARAM_BUTTON,
                        RadioHighlight(c == editor.selectedChannel), SelectRadioChannel);
    // Placed by the largest possible channel count, not the present one, so the buttons stay where
    // they are as channels come and go.
    const float buttonsY = kRadioChannelTop + static_cast<float>(kMaxRadioChannels + 1) * kRadioRowHeight;
    AddRadioEditorButton(editor, -0.65f, buttonsY, -0.55f, buttonsY + kRadioRowHeight, RADIO_NEW_CHANNEL,
                         msg::RadioNew);
    AddRadioEditorButton(editor, -0.55f, buttonsY, -0.45f, buttonsY + kRadioRowHeight, RADIO_NAME_CHANNEL,
                         msg::RadioName);
    AddRadioEditorButton(editor, -0.45f, buttonsY, -0.35f, buttonsY + kRadioRowHeight, RADIO_DELETE_CHANNEL,
                         msg::RadioDelete);
}

// A track's weight cells, the selected channel's highlighted, and in the
// spare column at the right the arrows that lower and raise that weight.
void AddRadioWeightCells(RadioEditorScreen& editor, int32_t track, float y) {
    const RadioTrack& t = g_radio.tracks[static_cast<size_t>(track)];
    float x = RadioWeightColumnsX0();
    for (int32_t c = 0; c < g_radio.channelCount; ++c, x += kRadioWeightWidth) {
        // Guards the text table against a larger weight in the data. Only the display is limited;
        // the stored value stays until an arrow changes it.
        const int32_t weight = std::min<int32_t>(t.weights[c], kMaxRadioWeight);
        AddPlainControl(nullptr, x, y, x + kRadioWeightWidth, y + kRadioRowHeight, {},
                        kRadioWeightTexts[weight], {}, {}, CTL_TEXT,
                        RadioHighlight(c == editor.selectedChannel), nullptr);
    }
    // The loop has left x at the spare column. Its two halves carry track * 2 and track * 2 + 1,
    // the values StepRadioWeight takes apart.
    AddPlainControl(&editor, x, y, x + kRadioArrowWidth, y + kRadioRowHeight, track * 2, kRadioLowerSign, {},
                    {}, CTL_PARAM_BUTTON, &g_interfaceColours.textUnselected, StepRadioWeight);
    AddPlainControl(&editor, x + kRadioArrowWidth, y, x + 2 * kRadioArrowWidth, y + kRadioRowHeight,
                    track * 2 + 1, kRadioRaiseSign, {}, {}, CTL_PARAM_BUTTON,
                    &g_interfaceColours.textUnselected, StepRadioWeight);
}

void AddRadioTrackArea(RadioEditorScreen& editor) {
    const float v = RadioWeightColumnsX0();
    // The area grows to the left from a fixed right edge: with 4 channels the names run from 0.0
    // to 0.5.
    const float x0 = v - kRadioTrackNameWidth;
    AddControl(nullptr, x0, -0.95f, v, kRadioTrackTop, {}, msg::RadioTracks, {}, {}, CTL_TEXT,
               &g_interfaceColours.titleGrey, nullptr);
    float y = kRadioTrackTop;
    for (int32_t row = 0; row < kRadioEditorRows; ++row, y += kRadioRowHeight) {
        const int32_t track = editor.firstRow + row;
        // The last page may be only partly filled; rows past the end of the list get no controls.
        if (track >= g_radio.trackCount) break;
        AddPlainControl(&editor, x0, y, v, y + kRadioRowHeight, track,
                        g_radio.tracks[static_cast<size_t>(track)].name, {}, {}, CTL_PARAM_BUTTON,
                        RadioHighlight(track == editor.selectedTrack), SelectRadioTrack);
        AddRadioWeightCells(editor, track, y);
    }
    // 24 rows of 0.06 below -0.89 put the buttons at 0.55 even on a short page.
    const float buttonsY = kRadioTrackTop + static_cast<float>(kRadioEditorRows) * kRadioRowHeight;
    // The three buttons share the width of names and weights: with 4 channels x0 is 0.0 and each
    // is 0.3 wide.
    const float third = (kRadioTrackRight - x0) / 3;
    AddRadioEditorButton(editor, x0, buttonsY, x0 + third, buttonsY + kRadioRowHeight, RADIO_NEW_TRACK,
                         msg::RadioNew);
    AddRadioEditorButton(editor, x0 + third, buttonsY, x0 + 2 * third, buttonsY + kRadioRowHeight,
                         RADIO_SELECT_TRACK_FILE, msg::AudioSelect);
    AddRadioEditorButton(editor, x0 + 2 * third, buttonsY, kRadioTrackRight, buttonsY + kRadioRowHeight,
                         RADIO_DELETE_TRACK, msg::RadioDelete);
    const float centre = (x0 + kRadioTrackRight) / 2;
    AddRadioEditorButton(editor, centre - 0.15f, 0.9f, centre, 0.95f, RADIO_PAGE_BACK, kRadioLowerSign);
    AddRadioEditorButton(editor, centre, 0.9f, centre + 0.15f, 0.95f, RADIO_PAGE_FORWARD, kRadioRaiseSign);
}

Screen* RadioEditorFrame(Screen* screen) {
    RadioEditorScreen& editor = RadioEditorOf(screen);
    // A closed screen is freed here, in its own frame, so callers of CloseScreen must not delete
    // it. Returning null reports that it is gone.
    if (!editor.alive) {
        delete &editor;
        return nullptr;
    }
    // The sub-screen runs first, and while it blocks this screen none of the editor's controls are
    // added, so they can't be clicked behind a dialog.
    RunSubScreen(&editor);
    if (ScreenIsBlocked(&editor)) return &editor;
    SelectOptionRowLayout(0);
    // The file may have changed under the screen (undo, a failed read).
    editor.selectedChannel = std::clamp(editor.selectedChannel, 0, std::max(g_radio.channelCount - 1, 0));
    AddRadioChannelColumn(editor);
    AddRadioTrackArea(editor);
    AddBackButton(&editor, int32_t{RADIO_LEAVE}, RadioEditorButtonClicked);
    AddRadioEditorButton(editor, -0.7f, 0.85f, -0.45f, 1.0f, RADIO_UNDO, msg::RadioUndo);
    AddRadioEditorButton(editor, -0.4f, 0.85f, -0.15f, 1.0f, RADIO_SAVE, msg::RadioSave);
    return &editor;
}

// Enter leaves like Escape and doesn't save; with changes pending each of the leave keys gets the
// same question as the back button.
void RadioEditorKey(Screen* screen, int32_t key) {
    RadioEditorScreen& editor = RadioEditorOf(screen);
    switch (key) {
    case kVkEnter:
    case kVkEscape:
    case 'Q':
    case 'X':
        LeaveRadioEditor(editor);
        return;
    case KEY_PAGE_UP:
        RadioEditorButtonClicked(screen, {}, int32_t{RADIO_PAGE_BACK});
        return;
    case KEY_PAGE_DOWN:
        RadioEditorButtonClicked(screen, {}, int32_t{RADIO_PAGE_FORWARD});
        return;
    default:
        DefaultScreenKeys(screen, key);
        return;
    }
}

} // namespace

// The screen is allocated here and frees itself in RadioEditorFrame once it is no longer alive, so
// the returned pointer must not be kept beyond that.
Screen* CreateRadioEditorScreen(Screen* parent) {
    auto* editor = new RadioEditorScreen;
    InitScreen(editor, parent, RadioEditorFrame, RadioEditorKey, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(editor);
    return editor;
}

} // namespace qv
