/*
 * Runs the text entry dialog as a small state machine over the shared text line. OpenTextEntry
 * sets up the single dialog and the line, then DialogFrame lays out controls for the current state
 * while keys and clicks end in Confirm, Cancel or the line itself. Confirm either moves to a
 * question or refusal state, carries out a rename or delete, or closes and calls the caller back;
 * Cancel steps back or closes without a callback. The text lives in g_textEntry, not in the
 * dialog, so the handlers read it from there. FillList rebuilds the list after a sort, rename or
 * delete and may change the state itself.
 */
#include "ui/text_entry_dialog.h"

#include "core/file_names.h"
#include "core/keys.h"
#include "core/program_state.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/keyboard_code_page.h"
#include "platform/files.h"
#include "platform/window.h"
#include "ui/character_picker.h"
#include "ui/control_mouse.h"
#include "ui/ime_input.h"
#include "ui/interface_colours.h"
#include "ui/interface_drawing.h"
#include "ui/interface_geometry.h"
#include "ui/list_picker.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace qv {

TextEntryDialog g_textEntryDialog;
FileList g_sharedEntryFiles;

namespace {

// Short name for the one instance, shared by the helpers and handlers below.
TextEntryDialog& d = g_textEntryDialog;

constexpr float kLeft = -0.42f, kRight = 0.42f;
constexpr float kPanelTop = -0.47f;
constexpr float kTitleTop = -0.45f, kLineTop = -0.37f, kLineBottom = -0.29f;
constexpr float kButtonsBottom = -0.21f;
constexpr float kEntryRowHeight = 0.06f;
constexpr float kRowsTop = -0.11f;
// One less than the 16 rows shown, so a page step keeps one row of the previous page in view.
constexpr int32_t kPageRows = 15;
constexpr int32_t kFoundRow = 7; // the entry found by typing is shown as the eighth row

// Values passed to OnButton. They stay clear of 0..8, which the same handler takes as typing
// colours.
enum DialogButton : int32_t {
    BUTTON_SORT_NAME = 9,
    BUTTON_SORT_DATE = 10,
    BUTTON_RENAME = 11,
    BUTTON_DELETE = 12,
    BUTTON_CODE_PAGE = -1,
    BUTTON_PICKER = -2,
};

// These types list names beside dates, can be sorted by date, and offer rename and delete for a
// listed name.
bool TwoColumns() {
    return d.entryType == ENTRY_LOAD_FILE || d.entryType == ENTRY_FILE_COLUMNS || d.entryType == ENTRY_SAVE_FILE;
}

// Points into the shared line rather than at a copy, so what it shows changes with the next edit
// or ResetTextEntry.
const char* EntryText() {
    return g_textEntry.encoded.data();
}

// The path of a name in the dialog's folder; empty unless the name is plain.
std::string PathOf(const char* name) {
    if (d.folderFormat.empty() || !IsPlainFileName(name, kFileListNameSize)) return {};
    std::string path = d.folderFormat;
    // The name replaces the marker as plain text instead of going through printf, so a percent
    // sign in it has no meaning. With "data\setups\%s.set" the name "fort" gives
    // "data\setups\fort.set".
    const size_t at = path.find("%s");
    if (at == std::string::npos) return {};
    path.replace(at, 2, name);
    return path;
}

// A name that gives no path counts as not existing, which includes any name when the dialog has no
// folder.
bool FileExists(const char* name) {
    const std::string path = PathOf(name);
    return !path.empty() && platform::IsFile(path);
}

// Finds a listed name without regard to case and returns its index, or -1. It looks at the list as
// last filled, while FileExists asks the disk.
int32_t FindEntry(const char* name) {
    for (int32_t i = 0; i < d.files.count; ++i)
        if (strcasecmp(d.files.entries[static_cast<size_t>(i)].name, name) == 0) return i;
    return -1;
}

// Rebuilds the list from the shared names or from a folder scan. It can move the state to
// ENTRY_NOTHING_TO_LOAD, so callers that also set the state must do that first.
void FillList() {
    d.files.Clear();
    if (!d.hasFileList) return;
    if (d.folderFormat.empty()) {
        // The names are taken over and the shared list emptied, so the next dialog does not
        // inherit them. Sorting by name also lets ShowTypedEntry follow the typing.
        d.files = g_sharedEntryFiles;
        g_sharedEntryFiles.Clear();
        d.sortMode = SORT_BY_NAME;
        return;
    }
    // The locked start narrows the scan: prefix "ab" turns "data\setups\%s.set" into
    // "data\setups\ab*.set".
    std::string prefix = d.lockedPrefix;
    prefix += '*';
    std::string pattern = d.folderFormat;
    const size_t at = pattern.find("%s");
    if (at == std::string::npos) return;
    pattern.replace(at, 2, prefix);
    d.files.Scan(pattern.c_str(), d.sortMode, g_textEntry.maxLength, nullptr, false, nullptr, false);
    // The wildcard also matches nothing at all, so a file named just like the prefix could turn
    // up; it is not offered.
    if (d.lockedPrefix[0] != '\0') d.files.Remove(d.lockedPrefix);
    if (d.entryType == ENTRY_LOAD_FILE && d.files.count == 0) d.state = ENTRY_NOTHING_TO_LOAD;
}

// Every way out: the flags back as they were, the list freed, no composition.
void CloseDialog() {
    // The text line is not reset here, because Confirm still passes its text to the callback after
    // closing. Clearing alive makes the next DialogFrame return null.
    Screen* parent = d.parent;
    d.alive = 0;
    g_modalOrder = d.savedModalOrder;
    g_keys.modalDialogOpen = 0;
    d.files.Clear();
    d.leadByte = 0;
    CloseTextEntryIme();
    if (parent) ReturnToScreen(parent);
}

// Acts on OK, Enter or Yes according to the state. Refusals step back to the editing they came
// from, with the typed text kept, and an empty load list closes the dialog. The other states go on
// to the checks below.
void Confirm() {
    switch (d.state) {
    case ENTRY_RENAME_REFUSED:
        d.state = ENTRY_RENAMING;
        return;
    case ENTRY_LOAD_REFUSED:
    case ENTRY_SAVE_REFUSED:
        d.state = ENTRY_TYPING;
        return;
    case ENTRY_NOTHING_TO_LOAD:
        CloseDialog();
        return;
    default:
        break;
    }
    // Trimming comes before the checks, so they and the callback see the same final name.
    TrimTextEntry();
    const char* text = EntryText();
    if (d.state == ENTRY_RENAMING) {
        const std::string from = PathOf(d.oldName), to = PathOf(text);
        // A name that gives no path and a name already taken are both refused. Since the state
        // goes back to ENTRY_RENAMING from there, oldName still holds the file to rename.
        if (to.empty() || platform::IsFile(to)) {
            d.state = ENTRY_RENAME_REFUSED;
            return;
        }
        if (!from.empty() && !platform::RenameFileNoReplace(from, to)) {
            d.state = ENTRY_RENAME_REFUSED;
            return;
        }
        d.state = ENTRY_TYPING;
        FillList();
        return;
    }
    if (d.state == ENTRY_ASK_DELETE) {
        const std::string path = PathOf(text);
        if (!path.empty()) platform::DeleteFile(path);
        // The state is set before the list is filled: deleting the last loadable file makes
        // FillList choose ENTRY_NOTHING_TO_LOAD, and setting the state afterwards would hide that.
        d.state = ENTRY_TYPING;
        FillList();
        return;
    }
    if (d.state == ENTRY_TYPING && d.entryType == ENTRY_SAVE_FILE) {
        // At least one character must follow the locked prefix: with "ab" locked, "ab" is refused
        // and "abc" passes. Without a prefix this refuses the empty text.
        if (std::strlen(text) <= std::strlen(d.lockedPrefix)) {
            d.state = ENTRY_SAVE_REFUSED;
            return;
        }
        if (!d.folderFormat.empty() && PathOf(text).empty()) {
            d.state = ENTRY_SAVE_REFUSED; // not a name the folder can hold
            return;
        }
        // Yes to the question enters Confirm again with ENTRY_ASK_OVERWRITE. The save checks need
        // ENTRY_TYPING, so that second pass skips them and reaches the callback.
        if (FileExists(text)) {
            d.state = ENTRY_ASK_OVERWRITE;
            return;
        }
    }
    if (d.state == ENTRY_TYPING && d.entryType == ENTRY_LOAD_FILE && !FileExists(text)) {
        d.state = ENTRY_LOAD_REFUSED;
        return;
    }
    // Done: the dialog closes before the caller hears of it (the callback may open another).
    Screen* parent = d.parent;
    // Taken out first because a callback that opens the dialog again overwrites these fields. The
    // text is still the shared line's buffer, so the callback must use or copy it before it resets
    // that line.
    const TextEntryCallback callback = d.callback;
    const int32_t value = d.value;
    CloseDialog();
    if (callback) callback(parent, EntryText(), value);
}

// Steps back one level. A question returns to typing with the text as it was, a rename also puts
// the old name back, and plain typing closes the dialog without telling the caller.
void Cancel() {
    switch (d.state) {
    case ENTRY_RENAMING:
        ResetTextEntry(g_textEntry.maxLength, d.oldName, static_cast<int32_t>(std::strlen(d.lockedPrefix)),
                       static_cast<TextEntryMode>(g_textEntry.mode));
        d.state = ENTRY_TYPING;
        return;
    case ENTRY_ASK_DELETE:
    case ENTRY_ASK_OVERWRITE:
        d.state = ENTRY_TYPING;
        return;
    default:
        CloseDialog();
        return;
    }
}

// The picker's table is built in code page order, so the chosen index is the code page number.
void CodePageChosen(Screen*, int32_t, int32_t index) {
    SelectKeyboardFontCodePage(index);
}

void OpenCodePagePicker() {
    // Static, because the picker receives pointers to these and is still open after this function
    // returns. Each table entry points at a name pointer, not at the name itself.
    static const char* names[kCodePageCount];
    static const char* const* table[kCodePageCount];
    static const char* title;
    for (int32_t i = 0; i < kCodePageCount; ++i) {
        names[i] = CodePageName(i);
        table[i] = &names[i];
    }
    title = msg::SelectDefaultCodePage;
    OpenListPicker(&d, CodePageChosen, &title, table, kCodePageCount, 0, KeyboardFontCodePage());
}

void OnButton(Screen*, const ControlWord&, const ControlWord& value) {
    const int32_t v = value.As<int32_t>();
    if (v >= 0 && v <= 8) {
        g_textEntry.typingColour = static_cast<uint8_t>(v);
        return;
    }
    switch (v) {
    case BUTTON_SORT_NAME:
    case BUTTON_SORT_DATE:
        d.sortMode = v == BUTTON_SORT_NAME ? SORT_BY_NAME : SORT_BY_DATE;
        // The order is applied by the scan, so a new sort mode needs the list filled again.
        FillList();
        return;
    case BUTTON_RENAME:
        TrimTextEntry();
        // The entry line is about to be edited into the new name, so the old one is kept for
        // Confirm to rename from and for Cancel to restore.
        CopyStringPadded(d.oldName, EntryText(), sizeof d.oldName);
        d.state = ENTRY_RENAMING;
        return;
    case BUTTON_DELETE:
        TrimTextEntry();
        d.state = ENTRY_ASK_DELETE;
        return;
    case BUTTON_CODE_PAGE:
        OpenCodePagePicker();
        return;
    case BUTTON_PICKER:
        d.pickerShown = !d.pickerShown;
        // A lead byte chosen without its trail is dropped, so it cannot pair with a byte picked
        // after the picker is reopened.
        d.leadByte = 0;
        return;
    default:
        return;
    }
}

void OnConfirm(Screen*, const ControlWord&, const ControlWord&) {
    Confirm();
}

void OnCancel(Screen*, const ControlWord&, const ControlWord&) {
    Cancel();
}

// A row of the file list: the first click copies its name into the entry,
// a click on the row that holds the entry's text confirms.
void OnRow(Screen*, const ControlWord&, const ControlWord& value) {
    const int32_t index = value.As<int32_t>();
    if (index < 0 || index >= d.files.count) return;
    const char* name = d.files.entries[static_cast<size_t>(index)].name;
    if (strcasecmp(name, EntryText()) == 0) {
        Confirm();
        return;
    }
    // The locked length is taken from the prefix again, so a name picked from the filtered list
    // keeps the same start locked.
    ResetTextEntry(g_textEntry.maxLength, name, static_cast<int32_t>(std::strlen(d.lockedPrefix)),
                   static_cast<TextEntryMode>(g_textEntry.mode));
}

// The panel grows with the rows shown: 3 files give -0.19 + 0.18 + 0.1 = 0.09, and 16 or more give
// 0.87. Questions and refusals hide the list and use the short panel.
float PanelBottom() {
    if (d.hasFileList && (d.state == ENTRY_TYPING || d.state == ENTRY_RENAMING))
        return -0.19f + kEntryRowHeight * static_cast<float>(std::min(d.files.count, kEntryListRows)) + 0.1f;
    return -0.19f;
}

const char* StateTitle() {
    switch (d.state) {
    case ENTRY_RENAMING:
        return msg::EnterNewFileName;
    case ENTRY_ASK_DELETE:
        return msg::DeleteExistingFile;
    case ENTRY_ASK_OVERWRITE:
        return msg::OverwriteFileQuestion;
    case ENTRY_RENAME_REFUSED:
        return msg::FileNameExists;
    case ENTRY_LOAD_REFUSED:
        return msg::CouldNotFindFile;
    case ENTRY_SAVE_REFUSED:
        return msg::CantSaveWithNoName;
    default:
        return d.title;
    }
}

void AddScrollBarForList(Screen* screen, float right) {
    // The bar gets the address of firstShownRow, the same field the page keys and ShowTypedEntry
    // move.
    AddScrollBar(screen, -0.4f, right - 0.025f, kRowsTop, right, kRowsTop + kEntryRowHeight * kEntryListRows,
                 &d.firstShownRow, kEntryListRows, d.files.count);
}

void AddFileRows(Screen* screen) {
    InterfaceColours& c = g_interfaceColours;
    if (TwoColumns()) {
        AddControl(screen, -0.4f, -0.19f, 0.1f, -0.13f, BUTTON_SORT_NAME, msg::SortByName, {}, {}, CTL_BUTTON,
                   d.sortMode == SORT_BY_NAME ? &c.textSelected : &c.textUnselected, OnButton);
        AddControl(screen, 0.1f, -0.19f, 0.4f, -0.13f, BUTTON_SORT_DATE, msg::SortByDate, {}, {}, CTL_BUTTON,
                   d.sortMode != SORT_BY_NAME ? &c.textSelected : &c.textUnselected, OnButton);
    } else {
        AddControl(screen, -0.35f, -0.19f, 0.35f, -0.13f, BUTTON_SORT_NAME, msg::SortByName, {}, {}, CTL_BUTTON,
                   &c.textUnselected, OnButton);
    }
    const int32_t count = d.files.count;
    float right = 0.4f;
    if (count > kEntryListRows) {
        // The list may have shrunk since the last frame, after a delete for instance. With 20
        // files the first row stays within 0..4, so 16 rows are always filled.
        d.firstShownRow = std::clamp(d.firstShownRow, 0, count - kEntryListRows);
        AddScrollBarForList(screen, right);
        right -= 0.025f;
    } else {
        d.firstShownRow = 0;
    }
    for (int32_t row = 0; row < kEntryListRows && d.firstShownRow + row < count; ++row) {
        const int32_t index = d.firstShownRow + row;
        const FileListEntry& e = d.files.entries[static_cast<size_t>(index)];
        const float y = kRowsTop + kEntryRowHeight * static_cast<float>(row);
        // The same comparison as in OnRow, so the highlighted row is the one where a click
        // confirms.
        RgbColour* style = strcasecmp(e.name, EntryText()) == 0 ? &c.textSelected : &c.textUnselected;
        AddPlainControl(screen, -0.4f, y, TwoColumns() ? 0.1f : right, y + kEntryRowHeight, index, e.name, {}, {},
                        CTL_BUTTON, style, OnRow);
        if (TwoColumns())
            AddPlainControl(nullptr, 0.1f, y, right, y + kEntryRowHeight, {}, e.dateText, {}, {}, CTL_TEXT,
                            &c.textUnselected, nullptr);
    }
}

// Lays out the dialog for one frame and returns null once it is closed. The state decides the
// title and the buttons; the list, colours and picker appear only while text can be typed.
Screen* DialogFrame(Screen* screen) {
    if (!d.alive) {
        EndComposition();
        return nullptr;
    }
    // A stored text that went in whole confirms at once. Confirm may close the dialog, or may
    // leave it open with a question or refusal, in which case the frame carries on in the new
    // state.
    if (!d.subScreen && InsertPendingStoredText()) {
        Confirm();
        if (!d.alive) return nullptr;
    }
    // A sub-screen such as the code page list runs first; if it blocks this screen, none of the
    // dialog's own controls are added.
    RunSubScreen(screen);
    if (ScreenIsBlocked(screen)) return screen;
    InterfaceColours& c = g_interfaceColours;
    const bool typing = d.state == ENTRY_TYPING || d.state == ENTRY_RENAMING;

    // Kept because the character picker's height is known only after it has been laid out; the
    // bottom edge is then moved to fit.
    InterfaceControl* panel = AddControl(nullptr, kLeft, kPanelTop, kRight, PanelBottom(), {}, {}, {}, {},
                                         CTL_PARAM_BUTTON, NamedStyle(kNamedGrey), nullptr);
    AddControl(nullptr, kLeft, kTitleTop, kRight, kLineTop, {}, StateTitle(), -1, {}, CTL_STRIP_TEXT,
               NamedStyle(kNamedBlack), nullptr);
    if (d.state == ENTRY_NOTHING_TO_LOAD) {
        AddControl(nullptr, kLeft, kLineTop, kRight, kLineBottom, {}, msg::NoFilesToLoad, -1, {}, CTL_STRIP_TEXT,
                   NamedStyle(kNamedBlack), nullptr);
    } else {
        // The byte index is used because the drawn text contains the caret codes. After three
        // letters behind one colour code the caret cell is 3 but its byte index is 5. Outside
        // typing, -1 is passed instead.
        const int32_t caret = typing ? g_textEntry.caretEncoded : -1;
        AddPlainControl(nullptr, kLeft, kLineTop, kRight, kLineBottom, {}, EntryText(), caret, {},
                        d.entryType == ENTRY_PASSWORD ? CTL_HIDDEN_EDIT_LINE : CTL_STRIP_TEXT, NamedStyle(3),
                        nullptr);
    }
    // The answers.
    if (d.state == ENTRY_ASK_DELETE || d.state == ENTRY_ASK_OVERWRITE || typing) {
        AddControl(screen, -0.35f, kLineBottom, -0.15f, kButtonsBottom, 1, typing ? msg::ButtonCancel : msg::ButtonNo,
                   {}, {}, CTL_SOLID_BUTTON, &c.buttonRed, OnCancel);
        AddControl(screen, 0.15f, kLineBottom, 0.35f, kButtonsBottom, 0, typing ? msg::ButtonOk : msg::ButtonYes, {},
                   {}, CTL_SOLID_BUTTON, &c.buttonGreen, OnConfirm);
    } else {
        AddControl(screen, -0.13f, kLineBottom, 0.13f, kButtonsBottom, 1, msg::ButtonOk, {}, {}, CTL_SOLID_BUTTON,
                   &c.buttonGreen, OnConfirm);
    }
    if (!typing) return screen;

    const bool ctrl = g_keys.ctrlDown != 0;
    if (ctrl) {
        // The typing colours: black, red, green, yellow, blue, magenta, cyan, white, and the default.
        for (int32_t i = 0; i <= 8; ++i) {
            const float x = -0.1f + 0.0222f * static_cast<float>(i);
            // Nine marks, each 0.0222 wide, run from -0.1 to about 0.1. Their value is the colour
            // itself, which OnButton stores directly.
            AddControl(screen, x, -0.24f, x + 0.0222f, kButtonsBottom, i, g_textEntry.typingColour == i ? 1 : 0, {},
                       {}, CTL_MARK_BUTTON, NamedStyle(i < 8 ? i + 1 : kNamedGrey), OnButton);
        }
    }
    if (!d.pickerShown && d.hasFileList) AddFileRows(screen);
    bool renameShown = false;
    // Offered only when the text names a listed file. Ctrl hides the pair because the delete
    // button lies where the colour marks go.
    if (TwoColumns() && !ctrl && d.state == ENTRY_TYPING && FindEntry(EntryText()) >= 0) {
        AddControl(screen, -0.13f, kLineBottom, 0.13f, -0.25f, BUTTON_RENAME, msg::RenameFile, {}, {}, CTL_BUTTON,
                   &c.textUnselected, OnButton);
        AddControl(screen, -0.13f, -0.25f, 0.13f, kButtonsBottom, BUTTON_DELETE, msg::DeleteFile, {}, {}, CTL_BUTTON,
                   &c.textUnselected, OnButton);
        renameShown = true;
    }
    if (d.pickerShown) {
        const float bottom = AddCharacterPicker(screen, d.leadByte);
        if (panel) panel->y1 = bottom;
    }
    // The code page button and picker switch share their place with the rename button, so one or
    // the other is shown.
    if (!renameShown) {
        // The keyboard's code page and the character picker's switch.
        AddControl(screen, -0.13f, kLineBottom, 0.1f, -0.25f, BUTTON_CODE_PAGE, CodePageName(KeyboardFontCodePage()),
                   {}, {}, CTL_BUTTON, &c.textUnselected, OnButton);
        AddSymbolControl(screen, 0.1f, kLineBottom, 0.13f, -0.25f, BUTTON_PICKER, d.pickerShown ? "\xB9" : "\xBA", {},
                         {}, CTL_BUTTON, &c.textUnselected, OnButton);
    }
    return screen;
}

// The list moves so that the first entry beginning with the typed text is the eighth row.
void ShowTypedEntry() {
    // Following the typing needs a list in name order and more entries than rows.
    if (d.sortMode != SORT_BY_NAME || d.files.count <= kEntryListRows) return;
    const int32_t found = d.files.FindPrefix(EntryText());
    // With 40 files, a match at 20 puts row 13 first and so lands on the eighth row. A match at 3
    // gives 0, and one at 38 stops at 24, the last full page.
    if (found >= 0) d.firstShownRow = std::min(d.files.count - kEntryListRows, std::max(found - kFoundRow, 0));
}

// Questions take Enter or Y as yes and any other key as no. Refusals and the empty list react to
// Enter, Escape and space, all going to Confirm.
void DialogKey(Screen*, int32_t key) {
    const bool yes = key == 'y' || key == 'Y';
    switch (d.state) {
    case ENTRY_ASK_DELETE:
    case ENTRY_ASK_OVERWRITE:
        if (key == kVkEnter || yes)
            Confirm();
        else
            Cancel();
        return;
    case ENTRY_TYPING:
    case ENTRY_RENAMING:
        break;
    default:
        if (key == kVkEnter || key == kVkEscape || key == ' ') Confirm();
        return;
    }
    switch (key) {
    case kVkEnter:
        Confirm();
        return;
    case kVkEscape:
        Cancel();
        return;
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN:
        // The clamp needs an upper bound of at least 0, which this test ensures. Returning here
        // also keeps ShowTypedEntry from undoing the scroll.
        if (d.files.count > kEntryListRows)
            d.firstShownRow = std::clamp(d.firstShownRow + (key == KEY_PAGE_UP ? -kPageRows : kPageRows), 0,
                                         d.files.count - kEntryListRows);
        return;
    case KEY_COPY:
        if (d.entryType == ENTRY_PASSWORD) return; // a password is never copied
        break;
    default:
        break;
    }
    TextEntryKey(key);
    ShowTypedEntry();
}

// Where the input method puts its candidates: under the entry line, in client pixels.
void PlaceCandidateWindow() {
    float x0, y0, x1, y1;
    InterfaceUnitsToPixel(kLeft, kLineTop, x0, y0);
    InterfaceUnitsToPixel(kRight, kLineBottom, x1, y1);
    platform::SetTextInputRect(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                               static_cast<int32_t>(y1 - y0));
}

} // namespace

Screen* OpenTextEntry(Screen* screen, TextEntryCallback callback, const char* title, int32_t maxLength,
                      int32_t value, const char* initialText, int32_t lockedLength, int32_t entryType,
                      const char* folderFormat) {
    if (!screen || screen->subScreen || d.alive) return nullptr;
    if (g_graphicsOn == 0) return nullptr;
    InitScreen(&d, screen, DialogFrame, DialogKey, DefaultScreenMouse, nullptr, false);
    d.callback = callback;
    d.value = value;
    d.entryType = entryType;
    d.state = ENTRY_TYPING;
    d.pickerShown = false;
    d.leadByte = 0;
    d.firstShownRow = 0;
    d.oldName[0] = '\0';
    CopyCodedText(d.title, title, sizeof d.title);
    d.folderFormat = folderFormat ? folderFormat : "";
    // Must be decided before FillList, which empties the shared list. When a folder is given, the
    // shared names are left alone.
    d.hasFileList = !d.folderFormat.empty() || g_sharedEntryFiles.count > 0;
    const TextEntryMode mode = entryType == ENTRY_PASSWORD || entryType == ENTRY_SINGLE_BYTE ? TEXT_MODE_SINGLE_BYTE
                               : entryType == ENTRY_ANY_TEXT                                   ? TEXT_MODE_ANY
                                                                                                : TEXT_MODE_FILE_NAME;
    // Comes before FillList, whose scan reads the line's maxLength.
    ResetTextEntry(maxLength, initialText, lockedLength, mode);
    std::memset(d.lockedPrefix, 0, sizeof d.lockedPrefix);
    // At most 7 characters go into the 8 cleared bytes, so the prefix stays terminated. A fully
    // locked text (-1) or a longer lock leaves it empty and the list unfiltered.
    if (lockedLength >= 1 && lockedLength <= 7 && initialText)
        std::memcpy(d.lockedPrefix, initialText, std::min(std::strlen(initialText), static_cast<size_t>(lockedLength)));
    // Saving without a suggested name starts in name order; the rest start by date. FillList
    // replaces this for shared names.
    d.sortMode = entryType == ENTRY_SAVE_FILE && (!initialText || !*initialText) ? SORT_BY_NAME : SORT_BY_DATE;
    FillList();
    // The previous order is saved before it is overwritten, and CloseDialog puts it back.
    d.savedModalOrder = g_modalOrder;
    g_modalOrder = MODAL_ORDER_DIALOG;
    g_keys.modalDialogOpen = 1;
    EndComposition();
    PlaceCandidateWindow();
    OpenSubScreen(screen, &d);
    SetCurrentScreen(&d);
    return &d;
}

bool TextEntryDialogOpen() {
    return d.alive != 0;
}

} // namespace qv
