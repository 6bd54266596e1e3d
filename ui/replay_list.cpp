/*
 * Lets the user browse, play, rename and delete saved replays of two kinds, single-player and
 * multiplayer. FillList scans the folders and selects the remembered replay again; SelectEntry
 * remembers a row and reads its header into the details panel, and Play hands the name to the
 * callback for its kind. The kind filter, the sort order and the remembered replay are file-level
 * state, so they outlast the screen. Any change of filter, order or files goes through FillList,
 * which makes earlier row indexes and entry references stale.
 */
#include "ui/replay_list.h"

#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/file_names.h"
#include "core/keys.h"
#include "core/leave_request.h"
#include "core/message_table.h"
#include "core/screen.h"
#include "core/string_helpers.h"
#include "net/messages.h"
#include "net/replay/mpr_recorder.h"
#include "net/replay/spr_reader.h"
#include "platform/files.h"
#include "race/race_setup_settings.h"
#include "ui/control_list.h"
#include "ui/file_list.h"
#include "ui/interface_boxes.h"
#include "ui/interface_colours.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry_dialog.h"
#include "ui/text_panel.h"
#include "world/track_table.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace qv {

namespace {

enum ReplayListKind : int32_t {
    REPLAY_LIST_ALL = 0,
    REPLAY_LIST_SPR = 1,
    REPLAY_LIST_MPR = 2,
};

constexpr int32_t kReplayShownRows = 35;
constexpr float kReplayRowsTop = -0.875f;
constexpr float kReplayRowHeight = 0.05f;
constexpr int32_t kReplayNameLength = 64;
constexpr const char* kReplaySprPattern = "data\\spr\\*.spr";
constexpr float kReplayInfoLineHeight = 0.05f;

// Every opening starts from these.
int32_t g_listKind = REPLAY_LIST_ALL;
int32_t g_sortMode = SORT_BY_NAME;
int32_t g_rememberedKind = REPLAY_CHOICE_SINGLE;
char g_rememberedName[kReplayNameLength] = {};

struct ReplayListScreen : Screen {
    FileList files;
    ReplayChoiceCallback singleCallback = nullptr;
    ReplayChoiceCallback multiCallback = nullptr;
    TextPanel info;
};

// The list opened last, not an owner: the screen is freed in ReplayListFrame, which also clears
// this pointer.
ReplayListScreen* g_openList = nullptr;

// The scan's pattern mark is the only record of an entry's kind, and it decides the path, the
// header reader and the callback, so FillList must set it correctly for each filter.
int32_t EntryKind(const FileListEntry& entry) {
    return entry.secondPattern != 0 ? REPLAY_CHOICE_MULTI : REPLAY_CHOICE_SINGLE;
}

bool HasSelection(const ReplayListScreen& list) {
    return list.files.selected >= 0 && list.files.selected < list.files.count;
}

// Indexes without a check: call it only after HasSelection, or just after a valid index was
// stored. The reference lasts until the next FillList.
const FileListEntry& SelectedEntry(const ReplayListScreen& list) {
    return list.files.entries[static_cast<size_t>(list.files.selected)];
}

// data\spr\<name>.spr or data\<mpr folder>\<name>.mpr; empty for a name that is not plain.
std::string ReplayPath(int32_t kind, const char* name) {
    return kind == REPLAY_CHOICE_MULTI ? MprPath(name) : MakeDataPath("data\\spr", name, ".spr");
}

char* InfoLine(ReplayListScreen& list, int32_t line) {
    return list.info.lines[static_cast<size_t>(line)].data();
}

// What the details panel shows of a replay's header.
struct ReplayDetails {
    const char* trackName = "";
    int32_t config = 0;
    bool reversed = false;
    int32_t lighting = 0;
    const char* kind = "";
    int32_t playerCount = 0;
    bool hotLap = false;
    int32_t wind = 0;
    int32_t raceLength = 0;
    const char* version = "";
    uint32_t frames = 0;
};

// A refused header shows the reason alone (with the name when the text ends in ':').
void ShowReplayRefusal(ReplayListScreen& list, const char* name, const char* error) {
    const std::string text = error != nullptr ? error : msg::ReplayCorrupted;
    const bool named = !text.empty() && text.back() == ':';
    // The name is passed in both cases; with the plain format the extra argument is ignored.
    std::snprintf(InfoLine(list, 0), kTextPanelLineSize, named ? "%s %s" : "%s", text.c_str(), name);
}

void ShowReplayDetails(ReplayListScreen& list, const char* name, const ReplayDetails& details) {
    std::snprintf(InfoLine(list, 0), kTextPanelLineSize, "^7%s", name);
    int32_t line = 2;
    CopyStringPadded(InfoLine(list, line++), details.trackName, kTextPanelLineSize);
    if (const int track = FindTrackIndex(details.trackName); track >= 0) {
        const TrackTableEntry& entry = TrackTable()[static_cast<size_t>(track)];
        const int32_t config = details.config;
        // The replay counts configurations from 1 and the table from 0, so config 2 reads
        // configNames[1]; a number outside the table gives an empty name.
        const char* configName = config >= 1 && config <= entry.configCount
                                     ? *entry.configNames[static_cast<size_t>(config - 1)]
                                     : "";
        std::snprintf(InfoLine(list, line++), kTextPanelLineSize, details.reversed ? "%s %s" : "%s",
                      configName, msg::ReversedConfigButton);
        // A negative number becomes a huge unsigned one, so the single comparison below rejects
        // both ends of the range.
        const auto scheme = static_cast<size_t>(details.lighting);
        if (scheme < kMaxTrackLightSchemes)
            FormatLightSchemeName(InfoLine(list, line), kTextPanelLineSize, entry.weatherTime[scheme],
                                  entry.weatherSky[scheme]);
        // Advances even without a valid scheme, which leaves the lighting line blank.
        ++line;
    }
    // A lone player gets the kind without a count.
    if (details.playerCount == 1)
        CopyStringPadded(InfoLine(list, line++), details.kind, kTextPanelLineSize);
    else
        std::snprintf(InfoLine(list, line++), kTextPanelLineSize, msg::ReplayInfoCount, details.kind,
                      details.playerCount);
    if (!details.hotLap) {
        CopyStringPadded(InfoLine(list, line++), FormatWindText(details.wind).c_str(), kTextPanelLineSize);
        CopyStringPadded(InfoLine(list, line++), FormatRaceLengthText(details.raceLength).c_str(),
                         kTextPanelLineSize);
    }
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, msg::ReplayInfoVersion, details.version);
    // The version text becomes the prefix of the time, so both share the last line.
    FormatRaceTime(InfoLine(list, line), kTextPanelLineSize, prefix, true, static_cast<int32_t>(details.frames), 0);
}

void ReadSprDetails(ReplayListScreen& list, const char* name) {
    DataFile file;
    const auto header = std::make_unique<SprHeader>(); // its player records make it large
    const char* error = nullptr;
    const SprOpenResult opened = OpenSprFile(file, name, *header, &error);
    // Closed before the result is looked at, so a refused header doesn't leave the file open.
    CloseDataFile(file);
    if (opened != SPR_OPEN_OK) return ShowReplayRefusal(list, name, error);
    const bool hotLap = header->hotLapMode != 0;
    // The braces follow the field order of ReplayDetails; header stays alive until the call
    // returns, which the borrowed texts need.
    ShowReplayDetails(list, name,
                {header->trackName.data(), header->config, header->reversed != 0, header->lighting,
                 hotLap ? msg::ReplayInfoHotLapping : msg::ReplayInfoSingle, header->playerCount, hotLap,
                 header->wind, header->raceLength, header->versionText.data(), header->frameCount});
}

void ReadMprDetails(ReplayListScreen& list, const char* name) {
    MprInfo info;
    // A non-null text is the reason for the refusal, and null means info was filled.
    if (const char* error = PeekMprHeader(name, info)) return ShowReplayRefusal(list, name, error);
    ShowReplayDetails(list, name,
                {info.trackName, info.config, info.reversed != 0, info.lightScheme, msg::ReplayInfoMulti,
                 info.playerCount, false, info.wind, info.raceLength, info.version, info.frames});
}

// A row chosen: it is selected and remembered, and its header read.
void SelectEntry(ReplayListScreen& list, int32_t index) {
    list.info.Init(TEXTPANEL_PLAIN);
    list.files.selected = index;
    const FileListEntry& entry = SelectedEntry(list);
    // Remembered before the header is read, so even an unreadable replay is selected again after
    // the next fill.
    RememberReplayChoice(EntryKind(entry), entry.name);
    if (EntryKind(entry) == REPLAY_CHOICE_MULTI)
        ReadMprDetails(list, entry.name);
    else
        ReadSprDetails(list, entry.name);
}

// Fills the list for its kind and sort; the remembered replay is selected
// and scrolled into view.
void FillList(ReplayListScreen& list) {
    FileList& files = list.files;
    files.Clear();
    const std::string mprPattern = MprSearchPattern();
    if (g_listKind == REPLAY_LIST_MPR) {
        files.Scan(mprPattern.c_str(), g_sortMode, kReplayNameLength, nullptr, false, nullptr, false);
        // Here the multiplayer pattern is the first and only one, so the entries have to be marked
        // by hand for EntryKind to report them as multiplayer.
        files.MarkAllSecondPattern();
    } else {
        // Only the combined list passes a second pattern; with null the scan finds .spr files
        // alone.
        files.Scan(kReplaySprPattern, g_sortMode, kReplayNameLength, nullptr, false,
                   g_listKind == REPLAY_LIST_ALL ? mprPattern.c_str() : nullptr, false);
    }
    files.firstShown = 0;
    // Old indexes mean nothing in the new list. Unless the remembered replay is found below,
    // nothing is selected, and the Play button and the details panel disappear.
    files.selected = -1;
    list.info.Init(TEXTPANEL_PLAIN);
    for (int32_t i = 0; i < files.count; ++i) {
        const FileListEntry& entry = files.entries[static_cast<size_t>(i)];
        // Kind and name must both match, since a single-player and a multiplayer replay may share
        // a name. Letter case is ignored.
        if (EntryKind(entry) != g_rememberedKind || !EqualsNoCase(entry.name, g_rememberedName)) continue;
        SelectEntry(list, i);
        if (i > kReplayShownRows) files.firstShown = i - (kReplayShownRows - 1);
        break;
    }
}

void Play(ReplayListScreen& list) {
    if (!HasSelection(list)) return;
    const FileListEntry& entry = SelectedEntry(list);
    const ReplayChoiceCallback callback =
        EntryKind(entry) == REPLAY_CHOICE_MULTI ? list.multiCallback : list.singleCallback;
    // The callback comes before the close because the name it gets lives in the list. It also gets
    // the list's parent, not the list, since the list is about to go. Without a callback the list
    // just closes.
    if (callback != nullptr) callback(list.parent, entry.name);
    CloseScreen(&list);
}

// The first click on a row selects it and a click on the selected row plays it, so there is no
// timing as with a double click.
void RowClicked(Screen* screen, const ControlWord&, const ControlWord& index) {
    auto& list = *static_cast<ReplayListScreen*>(screen);
    const int32_t row = index.As<int32_t>();
    if (row < 0 || row >= list.files.count) return;
    if (row == list.files.selected)
        Play(list);
    else
        SelectEntry(list, row);
}

void PlayClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    Play(*static_cast<ReplayListScreen*>(screen));
}

void CancelClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    CloseScreen(screen);
}

void KindClicked(Screen* screen, const ControlWord&, const ControlWord& kind) {
    // Clicking the present kind does nothing, while clicking the present sort order scans the
    // folders again.
    if (g_listKind == kind.As<int32_t>()) return;
    g_listKind = kind.As<int32_t>();
    FillList(*static_cast<ReplayListScreen*>(screen));
}

void SortClicked(Screen* screen, const ControlWord&, const ControlWord& sort) {
    g_sortMode = sort.As<int32_t>();
    FillList(*static_cast<ReplayListScreen*>(screen));
}

void DeleteConfirmed(Screen* screen, int32_t, int32_t) {
    auto& list = *static_cast<ReplayListScreen*>(screen);
    // The question was asked in an earlier frame, so the selection is tested again; the deletion
    // applies to whatever is selected now.
    if (!HasSelection(list)) return;
    const FileListEntry& entry = SelectedEntry(list);
    const std::string path = ReplayPath(EntryKind(entry), entry.name);
    // An empty path means the name wasn't plain and must not reach the file system. On failure the
    // list and its selection stay as they were.
    if (path.empty() || !platform::DeleteFile(path)) {
        ShowScreenMessage(screen, msg::ReplayNotDeleted);
        return;
    }
    // The remembered name is still the deleted one, so the refill normally finds no match and
    // leaves nothing selected. The entry reference is stale from here on.
    FillList(list);
}

void DeleteClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    auto& list = *static_cast<ReplayListScreen*>(screen);
    if (HasSelection(list))
        OpenMessageBox(screen, DeleteConfirmed, msg::ReplayDeleteQuestion, SelectedEntry(list).name, 0, 0,
                       MESSAGEBOX_NAME);
}

// The new name is refused when empty or taken; a file that appears under it
// meanwhile is never replaced.
void RenameEntered(Screen* screen, const char* text, int32_t) {
    auto& list = *static_cast<ReplayListScreen*>(screen);
    if (!HasSelection(list)) return;
    if (text == nullptr || text[0] == '\0') {
        ShowScreenMessage(screen, msg::ReplayUnnamed);
        return;
    }
    const FileListEntry& entry = SelectedEntry(list);
    const int32_t kind = EntryKind(entry);
    // Both paths are built for the same kind, so a rename changes neither folder nor extension.
    const std::string from = ReplayPath(kind, entry.name);
    const std::string to = ReplayPath(kind, text);
    if (to.empty()) {
        ShowScreenMessage(screen, msg::SprInvalidCharacters);
        return;
    }
    // The existence test catches the ordinary case; the rename itself refuses to replace, which
    // covers a file created between the two. Any other rename failure gets the same message.
    if (FileExists(to.c_str()) || !platform::RenameFileNoReplace(from, to)) {
        ShowScreenMessage(screen, GetNumberedText(MSGNUM_NAME_USED));
        return;
    }
    // The new name must be remembered before the refill, because FillList selects by the
    // remembered name; in the other order the renamed replay would lose its selection.
    RememberReplayChoice(kind, text);
    FillList(list);
}

void RenameClicked(Screen* screen, const ControlWord&, const ControlWord&) {
    auto& list = *static_cast<ReplayListScreen*>(screen);
    if (HasSelection(list))
        OpenTextEntry(screen, RenameEntered, msg::ReplayRenameTitle, kReplayNameLength, 0, SelectedEntry(list).name,
                      0, ENTRY_FILE_NAME, nullptr);
}

RgbColour* ChoiceStyle(bool chosen) {
    return chosen ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
}

void AddRows(ReplayListScreen& list) {
    FileList& files = list.files;
    float rowsEnd = 0.95f;
    if (files.count > kReplayShownRows) {
        // Keeps the row loop inside the entries whatever the scroll bar has left in firstShown: 50
        // files allow 0 to 15.
        files.firstShown = std::clamp(files.firstShown, 0, files.count - kReplayShownRows);
        AddScrollBar(&list, 0.2f, 0.925f, kReplayRowsTop, 0.95f, -kReplayRowsTop, &files.firstShown, kReplayShownRows,
                     files.count);
        // The date column gives up 0.025 at its right for the scroll bar.
        rowsEnd = 0.925f;
    } else {
        files.firstShown = 0;
    }
    // Only the combined list needs the kind column; the name gives up 0.65 to 0.75 for it.
    const bool both = g_listKind == REPLAY_LIST_ALL;
    float y = kReplayRowsTop;
    for (int32_t row = 0; row < kReplayShownRows && files.firstShown + row < files.count; ++row, y += kReplayRowHeight) {
        const int32_t index = files.firstShown + row;
        const FileListEntry& entry = files.entries[static_cast<size_t>(index)];
        RgbColour* style = ChoiceStyle(index == files.selected);
        AddPlainControl(&list, 0.2f, y, both ? 0.65f : 0.75f, y + kReplayRowHeight, index, entry.name, {}, {},
                        CTL_BUTTON, style, RowClicked);
        if (both)
            AddControl(&list, 0.65f, y, 0.75f, y + kReplayRowHeight, index,
                       EntryKind(entry) == REPLAY_CHOICE_MULTI ? msg::ReplayKindMpr : msg::ReplayKindSpr, {},
                       {}, CTL_BUTTON, style, RowClicked);
        // The date belongs to no screen and has no handler, so clicking it does nothing.
        AddPlainControl(nullptr, 0.75f, y, rowsEnd, y + kReplayRowHeight, {}, entry.dateText, {}, {}, CTL_BUTTON,
                        style, nullptr);
    }
}

void AddListButtons(ReplayListScreen& list) {
    AddControl(&list, 0.2f, -0.95f, 0.75f, -0.9f, SORT_BY_NAME, msg::SortByName, {}, {}, CTL_BUTTON,
               ChoiceStyle(g_sortMode == SORT_BY_NAME), SortClicked);
    AddControl(&list, 0.75f, -0.95f, 0.95f, -0.9f, SORT_BY_DATE, msg::SortByDate, {}, {}, CTL_BUTTON,
               ChoiceStyle(g_sortMode == SORT_BY_DATE), SortClicked);
    AddControl(&list, 0.2f, 0.9f, 0.45f, 0.95f, REPLAY_LIST_ALL, msg::ReplayKindAll, {}, {}, CTL_BUTTON,
               ChoiceStyle(g_listKind == REPLAY_LIST_ALL), KindClicked);
    AddControl(&list, 0.45f, 0.9f, 0.7f, 0.95f, REPLAY_LIST_SPR, msg::ReplayKindSpr, {}, {}, CTL_BUTTON,
               ChoiceStyle(g_listKind == REPLAY_LIST_SPR), KindClicked);
    AddControl(&list, 0.7f, 0.9f, 0.95f, 0.95f, REPLAY_LIST_MPR, msg::ReplayKindMpr, {}, {}, CTL_BUTTON,
               ChoiceStyle(g_listKind == REPLAY_LIST_MPR), KindClicked);
    // Play is offered only with a selection; Play itself tests again, because Enter reaches it
    // without this button.
    if (HasSelection(list))
        AddControl(&list, -1, 0.675f, -0.75f, 0.825f, {}, msg::ReplayPlay, {}, {}, CTL_SOLID_BUTTON,
                   &g_interfaceColours.buttonGreen, PlayClicked);
    AddControl(&list, -1, 0.85f, -0.75f, 1, {}, msg::ButtonCancel, {}, {}, CTL_SOLID_BUTTON,
               &g_interfaceColours.buttonRed, CancelClicked);
}

// The selected replay's details on a white panel, "Delete" and "Rename" below it.
void AddInfoPanel(ReplayListScreen& list) {
    if (!HasSelection(list) || list.info.lines[0][0] == '\0') return;
    // The box grows with its text: a LineCount of 9 gives -0.65 + 0.45 + 0.04 = -0.16 and puts the
    // buttons below at -0.135.
    const float bottom = -0.65f + kReplayInfoLineHeight * static_cast<float>(list.info.LineCount()) + 0.04f;
    DrawPanelBox(*NamedStyle(kNamedWhite), false, -0.5f, -0.65f, 0.1f, bottom, kBoxOpaque, false);
    list.info.Draw(-0.48f, 0.1f, -0.63f, kReplayInfoLineHeight, NamedStyle(kNamedBlack));
    const float y = bottom + 0.025f;
    AddControl(&list, -0.2f, y, -0.05f, y + 0.05f, {}, msg::DeleteFile, {}, {}, CTL_BUTTON,
               &g_interfaceColours.bigText, DeleteClicked);
    AddControl(&list, -0.05f, y, 0.1f, y + 0.05f, {}, msg::RenameFile, {}, {}, CTL_BUTTON,
               &g_interfaceColours.bigText, RenameClicked);
}

const char* ListTitle() {
    return g_listKind == REPLAY_LIST_SPR   ? msg::SprReplaysTitle
           : g_listKind == REPLAY_LIST_MPR ? msg::MprReplaysTitle
                                           : msg::ReplaysTitle;
}

Screen* ReplayListFrame(Screen* screen) {
    auto* list = static_cast<ReplayListScreen*>(screen);
    if (!list->alive) {
        // Cleared only when it still names this list, so the end of an old list can't hide a newer
        // one.
        if (g_openList == list) g_openList = nullptr;
        delete list;
        return nullptr;
    }
    // A pending leave closes the list by itself, but only when no dialog is open over it. The
    // object is still returned here and is freed by a later frame that finds it not alive.
    if (LeavePending() && !list->subScreen) {
        CloseScreen(list);
        return list;
    }
    RunSubScreen(list);
    // While a dialog blocks the list no controls are added, so no click can change the selection
    // that the dialog's callback will use.
    if (ScreenIsBlocked(list)) return list;
    BeginOptionPage(ListTitle(), 0);
    AddRows(*list);
    AddListButtons(*list);
    AddInfoPanel(*list);
    return list;
}

void ReplayListKey(Screen* screen, int32_t key) {
    // Enter does the same as the Play button and is ignored without a selection.
    if (key == kVkEnter)
        Play(*static_cast<ReplayListScreen*>(screen));
    else
        DefaultScreenKeys(screen, key);
}

} // namespace

void OpenReplayList(Screen* parent, ReplayChoiceCallback singleCallback, ReplayChoiceCallback multiCallback) {
    // A parent holds one sub-screen at a time, so a second request while one is open is ignored,
    // callbacks included.
    if (parent == nullptr || parent->subScreen != nullptr) return;
    auto* list = new ReplayListScreen;
    InitScreen(list, parent, ReplayListFrame, ReplayListKey, DefaultScreenMouse, "replay", true);
    list->singleCallback = singleCallback;
    list->multiCallback = multiCallback;
    // The file list has to be initialised before FillList scans into it. The filling already
    // selects the remembered replay and reads its header, so the first frame can show the details.
    list->files.Init();
    FillList(*list);
    g_openList = list;
    SetCurrentScreen(list);
    OpenSubScreen(parent, list);
}

// Also sets the choice from outside, for the next opening to select. A null name is stored as an
// empty one.
void RememberReplayChoice(int32_t kind, const char* name) {
    g_rememberedKind = kind;
    CopyStringPadded(g_rememberedName, name != nullptr ? name : "", sizeof g_rememberedName);
}

bool IsReplayListOpen() {
    // False while a rename or delete dialog is open over the list, and false once it has been
    // closed but not yet freed.
    return g_openList != nullptr && g_openList->alive && g_openList->subScreen == nullptr;
}

} // namespace qv
