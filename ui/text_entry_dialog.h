// The text entry dialog: one line of text over any screen, optionally a
// file name with the folder's files listed (rename, delete, overwrite
// questions), colour buttons while Ctrl is held, a character picker and the
// keyboard's code page. It is the screen's sub-screen while open and hands
// the encoded text (ui/text_entry.h) to the caller's callback when confirmed.
//
// One instance exists. Main thread only.
#pragma once

#include "core/screen.h"
#include "ui/file_list.h"

#include <cstdint>
#include <string>

namespace qv {

using TextEntryCallback = void (*)(Screen* parent, const char* text, int32_t value);

// How the typed text is limited and which file rules apply.
enum TextEntryType : int32_t {
    ENTRY_ANY_TEXT = 0,    // colour codes and double-byte characters allowed
    ENTRY_FILE_NAME = 1,
    ENTRY_PASSWORD = 2,    // single-byte, shown as bullets, never copied
    ENTRY_SINGLE_BYTE = 3,
    ENTRY_LOAD_FILE = 4,   // the name must exist
    ENTRY_FILE_COLUMNS = 5, // a file name, the list with dates
    ENTRY_SAVE_FILE = 6,   // longer than the locked prefix; an existing file asks first
};

enum TextEntryState : uint8_t {
    ENTRY_TYPING = 0,
    ENTRY_RENAMING = 1,
    ENTRY_ASK_DELETE = 2,
    ENTRY_ASK_OVERWRITE = 3,
    ENTRY_RENAME_REFUSED = 4,
    ENTRY_LOAD_REFUSED = 5,
    ENTRY_NOTHING_TO_LOAD = 6,
    ENTRY_SAVE_REFUSED = 7,
};

inline constexpr int32_t kEntryListRows = 16;

struct TextEntryDialog : Screen {
    int32_t firstShownRow = 0;
    bool pickerShown = false;
    int32_t entryType = ENTRY_ANY_TEXT;
    int32_t sortMode = SORT_BY_DATE;
    uint8_t state = ENTRY_TYPING;
    uint8_t leadByte = 0; // chosen in the character picker, 0 none
    int32_t savedModalOrder = 0;
    char title[128] = {};
    char lockedPrefix[8] = {}; // a locked start of 1..7 characters; it filters the file list
    char oldName[64] = {};     // the file being renamed
    TextEntryCallback callback = nullptr;
    int32_t value = 0;         // passed back to the callback
    std::string folderFormat;  // "data\\setups\\%s.set"; empty: no folder
    bool hasFileList = false;
    FileList files;
};
extern TextEntryDialog g_textEntryDialog;
// Names a caller puts here before opening a dialog without a folder are
// listed by it (and taken out of here).
extern FileList g_sharedEntryFiles;

// Opens the dialog as the screen's sub-screen unless it has one (or the
// dialog is open already): null then. `lockedLength` leading characters of
// the initial text cannot be edited (-1: all of it). `folderFormat` turns a
// name into a path with its one "%s".
Screen* OpenTextEntry(Screen* screen, TextEntryCallback callback, const char* title, int32_t maxLength,
                      int32_t value, const char* initialText, int32_t lockedLength, int32_t entryType,
                      const char* folderFormat);
// True while the dialog is open (typing goes to the text entry line).
bool TextEntryDialogOpen();

} // namespace qv
