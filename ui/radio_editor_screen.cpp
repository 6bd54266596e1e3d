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

constexpr float kChannelX0 = -0.65f;
constexpr float kChannelX1 = -0.35f;
constexpr float kChannelTop = -0.69f;
constexpr float kRowHeight = 0.06f;
constexpr float kTrackRight = 0.9f;
constexpr float kWeightWidth = 0.08f;
constexpr float kArrowWidth = 0.04f;
constexpr float kTrackNameWidth = 0.5f;
constexpr float kTrackTop = -0.89f;
constexpr int32_t kChannelNameLength = 32;
constexpr int32_t kTrackFileLength = 40;
const char kLowerSign[] = "\x8B";
const char kRaiseSign[] = "\x9B";
const char* const kWeightTexts[] = {"-", "1", "2", "3"};

enum EditorButton : int32_t {
    BUTTON_LEAVE,
    BUTTON_UNDO,
    BUTTON_SAVE,
    BUTTON_NEW_CHANNEL,
    BUTTON_NAME_CHANNEL,
    BUTTON_DELETE_CHANNEL,
    BUTTON_NEW_TRACK,
    BUTTON_SELECT_TRACK_FILE,
    BUTTON_DELETE_TRACK,
    BUTTON_PAGE_BACK,
    BUTTON_PAGE_FORWARD,
};

RadioEditorScreen& Editor(Screen* screen) {
    return *static_cast<RadioEditorScreen*>(screen);
}

// The left edge of the weight columns: one more column's room than channels.
float WeightColumnsX0() {
    return kTrackRight - static_cast<float>(g_radio.channelCount + 1) * kWeightWidth;
}

void CloseEditor(Screen* screen, int32_t, int32_t) {
    // Leaving without saving drops the changes: the radio plays what the file holds.
    if (Editor(screen).modified) ReadRadioFile();
    CloseScreen(screen);
}

void Leave(RadioEditorScreen& editor) {
    if (!editor.modified) {
        CloseScreen(&editor);
        return;
    }
    OpenMessageBox(&editor, CloseEditor, msg::RadioExitQuestion, msg::RadioChangesLost, 0, 0,
                   MESSAGEBOX_PLAIN);
}

void ReloadFile(RadioEditorScreen& editor) {
    ReadRadioFile();
    editor.modified = false;
    editor.selectedChannel = editor.selectedTrack = editor.firstRow = 0;
}

void Save(RadioEditorScreen& editor) {
    // A failed write is shown over the screen by the data-file layer and keeps the changes.
    if (!WriteRadioFile(&editor)) return;
    editor.modified = false;
    AddSystemLine(msg::RadioSaved, kColourInfo);
}

void AddChannel(RadioEditorScreen& editor) {
    if (g_radio.channelCount >= kMaxRadioChannels) return;
    const int32_t channel = g_radio.channelCount++;
    RadioChannel& c = g_radio.channels[static_cast<size_t>(channel)];
    std::snprintf(c.name, sizeof c.name, msg::RadioNewChannel, channel + 1);
    for (int32_t t = 0; t < g_radio.trackCount; ++t)
        g_radio.tracks[static_cast<size_t>(t)].weights[channel] = 0;
    editor.selectedChannel = channel;
    editor.modified = true;
}

void RenameChannel(Screen* screen, const char* text, int32_t channel) {
    if (channel <= 0 || channel >= g_radio.channelCount) return;
    RadioChannel& c = g_radio.channels[static_cast<size_t>(channel)];
    std::snprintf(c.name, sizeof c.name, "%s", text);
    Editor(screen).modified = true;
}

void AskChannelName(RadioEditorScreen& editor) {
    if (editor.selectedChannel == 0) {
        ShowScreenMessage(&editor, msg::RadioCantRenameSetup);
        return;
    }
    OpenTextEntry(&editor, RenameChannel, msg::RadioChannelNameTitle, kChannelNameLength,
                  editor.selectedChannel, g_radio.channels[static_cast<size_t>(editor.selectedChannel)].name,
                  0, ENTRY_ANY_TEXT, nullptr);
}

// The last channel moves into the gap, with every track's weight for it.
void DeleteChannel(Screen* screen, int32_t channel, int32_t) {
    RadioEditorScreen& editor = Editor(screen);
    if (channel <= 0 || channel >= g_radio.channelCount) return;
    const int32_t last = --g_radio.channelCount;
    g_radio.channels[static_cast<size_t>(channel)] = g_radio.channels[static_cast<size_t>(last)];
    g_radio.channels[static_cast<size_t>(last)] = RadioChannel{};
    for (int32_t t = 0; t < g_radio.trackCount; ++t) {
        auto& weights = g_radio.tracks[static_cast<size_t>(t)].weights;
        weights[channel] = weights[last];
        weights[last] = 0;
    }
    if (g_settings.musicChannel >= g_radio.channelCount) g_settings.musicChannel = g_radio.channelCount - 1;
    editor.selectedChannel = std::min(editor.selectedChannel, g_radio.channelCount - 1);
    editor.modified = true;
}

void AskDeleteChannel(RadioEditorScreen& editor) {
    if (editor.selectedChannel == 0) {
        ShowScreenMessage(&editor, msg::RadioCantDeleteSetup);
        return;
    }
    OpenMessageBox(&editor, DeleteChannel, msg::RadioDeleteChannelQuestion,
                   g_radio.channels[static_cast<size_t>(editor.selectedChannel)].name, editor.selectedChannel,
                   0, MESSAGEBOX_NAME);
}

void ShowTrack(RadioEditorScreen& editor, int32_t track) {
    editor.selectedTrack = track;
    editor.firstRow = track - track % kRadioEditorRows;
}

void AddTrack(RadioEditorScreen& editor) {
    if (g_radio.trackCount >= kMaxRadioTracks) return;
    const int32_t track = g_radio.trackCount++;
    RadioTrack& t = g_radio.tracks[static_cast<size_t>(track)];
    t = RadioTrack{};
    std::snprintf(t.name, sizeof t.name, msg::RadioNewTrack, track + 1);
    ShowTrack(editor, track);
    editor.modified = true;
}

// The music file chosen for the selected track: only a plain name of the music folder.
void TrackFileChosen(Screen* screen, const char* text, int32_t track) {
    if (track < 0 || track >= g_radio.trackCount) return;
    if (!IsPlainFileName(text, kRadioTrackNameBytes - 1)) {
        ShowScreenMessage(screen, msg::CouldNotFindFile);
        return;
    }
    RadioTrack& t = g_radio.tracks[static_cast<size_t>(track)];
    std::snprintf(t.name, sizeof t.name, "%s", text);
    t.failed = false;
    Editor(screen).modified = true;
}

void AskTrackFile(RadioEditorScreen& editor) {
    if (editor.selectedTrack >= g_radio.trackCount) return;
    const std::string format = MusicFileFormat(g_settings.musicDir);
    OpenTextEntry(&editor, TrackFileChosen, msg::AudioSelect, kTrackFileLength, editor.selectedTrack, "", 0,
                  ENTRY_LOAD_FILE, format.c_str());
}

// The last track moves into the gap; the radio forgets a current track that moved.
void DeleteTrack(RadioEditorScreen& editor) {
    const int32_t track = editor.selectedTrack;
    if (track < 0 || track >= g_radio.trackCount) return;
    const int32_t last = --g_radio.trackCount;
    g_radio.tracks[static_cast<size_t>(track)] = g_radio.tracks[static_cast<size_t>(last)];
    g_radio.tracks[static_cast<size_t>(last)] = RadioTrack{};
    if (g_radio.currentTrack == last || g_radio.currentTrack == track) g_radio.currentTrack = -1;
    // The recent list names tracks by place: it starts again.
    g_radio.recentCount = 0;
    if (editor.selectedTrack >= g_radio.trackCount)
        editor.selectedTrack = std::max(g_radio.trackCount - 1, 0);
    editor.modified = true;
}

void EditorButtonClicked(Screen* screen, const ControlWord&, const ControlWord& button) {
    RadioEditorScreen& editor = Editor(screen);
    switch (button.As<int32_t>()) {
    case BUTTON_LEAVE:
        Leave(editor);
        break;
    case BUTTON_UNDO:
        ReloadFile(editor);
        break;
    case BUTTON_SAVE:
        Save(editor);
        break;
    case BUTTON_NEW_CHANNEL:
        AddChannel(editor);
        break;
    case BUTTON_NAME_CHANNEL:
        AskChannelName(editor);
        break;
    case BUTTON_DELETE_CHANNEL:
        AskDeleteChannel(editor);
        break;
    case BUTTON_NEW_TRACK:
        AddTrack(editor);
        break;
    case BUTTON_SELECT_TRACK_FILE:
        AskTrackFile(editor);
        break;
    case BUTTON_DELETE_TRACK:
        DeleteTrack(editor);
        break;
    case BUTTON_PAGE_BACK:
        editor.firstRow = std::max(editor.firstRow - kRadioEditorRows, 0);
        break;
    case BUTTON_PAGE_FORWARD:
        if (editor.firstRow + kRadioEditorRows < g_radio.trackCount) editor.firstRow += kRadioEditorRows;
        break;
    default:
        break;
    }
}

void SelectChannel(Screen* screen, const ControlWord&, const ControlWord& channel) {
    Editor(screen).selectedChannel = channel.As<int32_t>();
}

void SelectTrack(Screen* screen, const ControlWord&, const ControlWord& track) {
    Editor(screen).selectedTrack = track.As<int32_t>();
}

// The value is track * 2, plus 1 to raise.
void StepWeight(Screen* screen, const ControlWord&, const ControlWord& value) {
    RadioEditorScreen& editor = Editor(screen);
    const int32_t track = value.As<int32_t>() / 2;
    if (track < 0 || track >= g_radio.trackCount) return;
    uint8_t& weight = g_radio.tracks[static_cast<size_t>(track)].weights[editor.selectedChannel];
    const int32_t stepped = std::clamp(weight + (value.As<int32_t>() % 2 != 0 ? 1 : -1), 0, kMaxRadioWeight);
    if (stepped == weight) return;
    weight = static_cast<uint8_t>(stepped);
    editor.modified = true;
}

RgbColour* Highlight(bool selected) {
    return selected ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

void AddButton(RadioEditorScreen& editor, float x0, float y0, float x1, float y1, EditorButton button,
               const char* text) {
    AddControl(&editor, x0, y0, x1, y1, int32_t{button}, text, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, EditorButtonClicked);
}

void AddChannelColumn(RadioEditorScreen& editor) {
    AddControl(nullptr, kChannelX0, -0.75f, kChannelX1, kChannelTop, {}, msg::AudioChannels, {}, {}, CTL_TEXT,
               &g_interfaceColours.titleGrey, nullptr);
    float y = kChannelTop;
    for (int32_t c = 0; c < g_radio.channelCount; ++c, y += kRowHeight)
        AddPlainControl(&editor, kChannelX0, y, kChannelX1, y + kRowHeight, c,
                        g_radio.channels[static_cast<size_t>(c)].name, {}, {}, CTL_PARAM_BUTTON,
                        Highlight(c == editor.selectedChannel), SelectChannel);
    const float buttonsY = kChannelTop + static_cast<float>(kMaxRadioChannels + 1) * kRowHeight;
    AddButton(editor, -0.65f, buttonsY, -0.55f, buttonsY + kRowHeight, BUTTON_NEW_CHANNEL, msg::RadioNew);
    AddButton(editor, -0.55f, buttonsY, -0.45f, buttonsY + kRowHeight, BUTTON_NAME_CHANNEL, msg::RadioName);
    AddButton(editor, -0.45f, buttonsY, -0.35f, buttonsY + kRowHeight, BUTTON_DELETE_CHANNEL,
              msg::RadioDelete);
}

// A track's weight cells, the selected channel's highlighted, and in the
// spare column at the right the arrows that lower and raise that weight.
void AddWeightCells(RadioEditorScreen& editor, int32_t track, float y) {
    const RadioTrack& t = g_radio.tracks[static_cast<size_t>(track)];
    float x = WeightColumnsX0();
    for (int32_t c = 0; c < g_radio.channelCount; ++c, x += kWeightWidth) {
        const int32_t weight = std::min<int32_t>(t.weights[c], kMaxRadioWeight);
        AddPlainControl(nullptr, x, y, x + kWeightWidth, y + kRowHeight, {}, kWeightTexts[weight], {}, {},
                        CTL_TEXT, Highlight(c == editor.selectedChannel), nullptr);
    }
    AddPlainControl(&editor, x, y, x + kArrowWidth, y + kRowHeight, track * 2, kLowerSign, {}, {},
                    CTL_PARAM_BUTTON, &g_interfaceColours.textUnselected, StepWeight);
    AddPlainControl(&editor, x + kArrowWidth, y, x + 2 * kArrowWidth, y + kRowHeight, track * 2 + 1,
                    kRaiseSign, {}, {}, CTL_PARAM_BUTTON, &g_interfaceColours.textUnselected, StepWeight);
}

void AddTrackArea(RadioEditorScreen& editor) {
    const float v = WeightColumnsX0();
    const float x0 = v - kTrackNameWidth;
    AddControl(nullptr, x0, -0.95f, v, kTrackTop, {}, msg::RadioTracks, {}, {}, CTL_TEXT,
               &g_interfaceColours.titleGrey, nullptr);
    float y = kTrackTop;
    for (int32_t row = 0; row < kRadioEditorRows; ++row, y += kRowHeight) {
        const int32_t track = editor.firstRow + row;
        if (track >= g_radio.trackCount) break;
        AddPlainControl(&editor, x0, y, v, y + kRowHeight, track,
                        g_radio.tracks[static_cast<size_t>(track)].name, {}, {}, CTL_PARAM_BUTTON,
                        Highlight(track == editor.selectedTrack), SelectTrack);
        AddWeightCells(editor, track, y);
    }
    const float buttonsY = kTrackTop + static_cast<float>(kRadioEditorRows) * kRowHeight;
    const float third = (kTrackRight - x0) / 3;
    AddButton(editor, x0, buttonsY, x0 + third, buttonsY + kRowHeight, BUTTON_NEW_TRACK, msg::RadioNew);
    AddButton(editor, x0 + third, buttonsY, x0 + 2 * third, buttonsY + kRowHeight, BUTTON_SELECT_TRACK_FILE,
              msg::AudioSelect);
    AddButton(editor, x0 + 2 * third, buttonsY, kTrackRight, buttonsY + kRowHeight, BUTTON_DELETE_TRACK,
              msg::RadioDelete);
    const float centre = (x0 + kTrackRight) / 2;
    AddButton(editor, centre - 0.15f, 0.9f, centre, 0.95f, BUTTON_PAGE_BACK, kLowerSign);
    AddButton(editor, centre, 0.9f, centre + 0.15f, 0.95f, BUTTON_PAGE_FORWARD, kRaiseSign);
}

Screen* RadioEditorFrame(Screen* screen) {
    RadioEditorScreen& editor = Editor(screen);
    if (!editor.alive) {
        delete &editor;
        return nullptr;
    }
    RunSubScreen(&editor);
    if (ScreenIsBlocked(&editor)) return &editor;
    SelectOptionRowLayout(0);
    // The file may have changed under the screen (undo, a failed read).
    editor.selectedChannel = std::clamp(editor.selectedChannel, 0, std::max(g_radio.channelCount - 1, 0));
    AddChannelColumn(editor);
    AddTrackArea(editor);
    AddBackButton(&editor, int32_t{BUTTON_LEAVE}, EditorButtonClicked);
    AddButton(editor, -0.7f, 0.85f, -0.45f, 1.0f, BUTTON_UNDO, msg::RadioUndo);
    AddButton(editor, -0.4f, 0.85f, -0.15f, 1.0f, BUTTON_SAVE, msg::RadioSave);
    return &editor;
}

void RadioEditorKey(Screen* screen, int32_t key) {
    RadioEditorScreen& editor = Editor(screen);
    switch (key) {
    case kVkEnter:
    case kVkEscape:
    case 'Q':
    case 'X':
        Leave(editor);
        return;
    case KEY_PAGE_UP:
        EditorButtonClicked(screen, {}, int32_t{BUTTON_PAGE_BACK});
        return;
    case KEY_PAGE_DOWN:
        EditorButtonClicked(screen, {}, int32_t{BUTTON_PAGE_FORWARD});
        return;
    default:
        DefaultScreenKeys(screen, key);
        return;
    }
}

} // namespace

Screen* CreateRadioEditorScreen(Screen* parent) {
    auto* editor = new RadioEditorScreen;
    InitScreen(editor, parent, RadioEditorFrame, RadioEditorKey, DefaultScreenMouse, nullptr, true);
    SetCurrentScreen(editor);
    return editor;
}

} // namespace qv
