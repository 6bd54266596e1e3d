/*
 * Shows files matching one or two patterns as rows of name and date over a parent screen, and
 * hands the chosen name to a callback. Opening stores the request in the picker and fills its
 * list. Each frame then rebuilds the rows from that list, and their buttons lead back to the
 * handlers through the control's value. Choosing or going back only closes the screen; the frame
 * function frees it later.
 */
#include "ui/file_picker.h"

#include "core/screen.h"
#include "ui/control_list.h"
#include "ui/file_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry.h"

#include <algorithm>
#include <string>

namespace qv {

namespace {

// With the height and top below, 36 rows span 36 * 0.05 = 1.8, from -0.875 to 0.925, where the
// scroll bar ends too.
constexpr int32_t kRows = 36;
constexpr float kFileRowHeight = 0.05f;
constexpr float kRowsTop = -0.875f;

// Keeps its own copies of the patterns and the name to select, because every change of sorting
// scans again.
struct FilePickerScreen : Screen {
    FileList files;
    char title[128] = {};
    int32_t maxNameLength = 0;
    int32_t sortMode = SORT_BY_NAME;
    std::string pattern;
    std::string secondPattern;
    std::string selectName; // empty: none
    FilePickerCallback callback = nullptr;
};

// Duplicates are dropped only when a second pattern is given. Selecting comes after the scan,
// since an index depends on the new order.
void Fill(FilePickerScreen& picker) {
    const bool second = !picker.secondPattern.empty();
    picker.files.Scan(picker.pattern.c_str(), picker.sortMode, picker.maxNameLength, nullptr, false,
                      second ? picker.secondPattern.c_str() : nullptr, second);
    if (!picker.selectName.empty()) picker.files.Select(picker.selectName.c_str());
}

void Choose(Screen* screen, const ControlWord&, const ControlWord& value) {
    auto* picker = static_cast<FilePickerScreen*>(screen);
    const int32_t index = value.As<int32_t>();
    if (index < 0 || index >= picker->files.count) return;
    // Copied, so the callback's text does not depend on the list once the picker is closed.
    const std::string name = picker->files.entries[static_cast<size_t>(index)].name;
    CloseScreen(picker);
    if (picker->callback) picker->callback(picker->parent, name.c_str(), index);
}

void Sort(Screen* screen, const ControlWord&, const ControlWord& value) {
    auto* picker = static_cast<FilePickerScreen*>(screen);
    picker->sortMode = value.As<int32_t>();
    Fill(*picker);
}

void Back(Screen* screen, const ControlWord&, const ControlWord&) {
    CloseScreen(screen);
}

Screen* PickerFrame(Screen* screen) {
    auto* picker = static_cast<FilePickerScreen*>(screen);
    if (!picker->alive) {
        // The picker is freed here, so handlers may still read it after closing it.
        delete picker;
        return nullptr;
    }
    RunSubScreen(screen);
    if (ScreenIsBlocked(screen)) return screen;
    BeginOptionPage(picker->title, 0);
    FileList& files = picker->files;
    InterfaceColours& c = g_interfaceColours;
    float rowsEnd = 0.95f;
    if (files.count >= kRows + 1) {
        // Clamped each frame, as a new scan may find fewer files: with 40, the first row shown is
        // at most 4.
        files.firstShown = std::clamp(files.firstShown, 0, files.count - kRows);
        AddScrollBar(screen, 0.2f, 0.925f, kRowsTop, 0.95f, 0.925f, &files.firstShown, kRows, files.count);
        rowsEnd = 0.925f;
    } else {
        files.firstShown = 0;
    }
    for (int32_t row = 0; row < kRows && files.firstShown + row < files.count; ++row) {
        const int32_t index = files.firstShown + row;
        const FileListEntry& e = files.entries[static_cast<size_t>(index)];
        const float y = kRowsTop + kFileRowHeight * static_cast<float>(row);
        RgbColour* style = index == files.selected ? &c.textSelected : &c.textUnselected;
        // The value is the index in the whole list, not the row, so Choose needs no scroll offset.
        AddPlainControl(screen, 0.2f, y, 0.75f, y + kFileRowHeight, index, e.name, {}, {}, CTL_BUTTON, style, Choose);
        AddPlainControl(nullptr, 0.75f, y, rowsEnd, y + kFileRowHeight, {}, e.dateText, {}, {}, CTL_BUTTON, style, nullptr);
    }
    AddControl(screen, 0.2f, -0.95f, 0.75f, -0.9f, SORT_BY_NAME, msg::SortByName, {}, {}, CTL_BUTTON,
               picker->sortMode == SORT_BY_NAME ? &c.textSelected : &c.textUnselected, Sort);
    AddControl(screen, 0.75f, -0.95f, 0.95f, -0.9f, SORT_BY_DATE, msg::SortByDate, {}, {}, CTL_BUTTON,
               picker->sortMode == SORT_BY_DATE ? &c.textSelected : &c.textUnselected, Sort);
    AddBackButton(screen, {}, Back);
    return screen;
}

} // namespace

Screen* OpenFilePicker(Screen* parent, FilePickerCallback callback, const char* pattern, const char* title,
                       int32_t maxNameLength, const char* selectName, int32_t sortMode, const char* secondPattern) {
    if (!parent || parent->subScreen) return nullptr;
    auto* picker = new FilePickerScreen;
    InitScreen(picker, parent, PickerFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    CopyCodedText(picker->title, title, sizeof picker->title);
    picker->maxNameLength = maxNameLength;
    picker->sortMode = sortMode;
    // Null becomes an empty string, which Fill takes as "none" for the second pattern and the
    // selection.
    picker->pattern = pattern ? pattern : "";
    picker->secondPattern = secondPattern ? secondPattern : "";
    picker->selectName = selectName ? selectName : "";
    picker->callback = callback;
    Fill(*picker);
    SetCurrentScreen(picker);
    return OpenSubScreen(parent, picker);
}

// For example, 76 entries give 0.5; a count of zero takes the first branch and never divides.
float ListRowScale(int32_t count) {
    return count <= 38 ? 1.0f : 38.0f / static_cast<float>(count);
}

} // namespace qv
