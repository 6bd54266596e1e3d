// Lists of files that screens offer (setups, replays, layouts, skins,
// languages, colours, the text entry's file names): filled from one or two
// patterns such as "data\\setups\\XRT*.set", sorted by name, by date or by
// the order of the languages, and shown as a column of row buttons with a
// scroll bar.
//
// A pattern's file part matches names in its folder without regard to case.
// Main thread only.
#pragma once

#include "platform/time_of_day.h"
#include "ui/control_list.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

inline constexpr size_t kFileListNameSize = 64;

struct FileListEntry {
    char name[kFileListNameSize] = {};  // cut to the list's maximum; without extension unless the pattern ends in '*'
    char translatedName[32] = {};       // language lists: the language's own name
    char timeText[12] = {};             // last write, local time "hh:mm.ss"
    char dateText[12] = {};             // last write, local date "d/m/yy"
    platform::FileTime lastWrite = 0;
    uint8_t secondPattern = 0; // found by the second pattern
    uint8_t languageOrder = 0; // 0..32, 255 for a name not in the table
};

enum FileSortMode : int32_t {
    SORT_BY_NAME = 0, // case ignored, ascending
    SORT_BY_DATE = 1, // newest first
    SORT_BY_DATE_LAYOUTS = 2, // by date, only names of layouts ("XXX_name")
    SORT_BY_LANGUAGE = 3,
};

// English 0, the known languages 1..32, any other name 255 (case ignored).
int32_t GetLanguageOrder(const char* name);

struct FileList {
    int32_t selected = -1;
    int32_t count = 0;
    int32_t firstShown = 0;
    int32_t maxNameLength = static_cast<int32_t>(kFileListNameSize); // terminator included
    std::vector<FileListEntry> entries;

    void Init();
    void Clear();
    void Destroy();
    // Fills the list from the pattern, and the second one when given (used
    // alone when the first finds nothing); true when files were found.
    bool Scan(const char* pattern, int32_t sortMode, int32_t nameLength, const char* excludedPrefix,
              bool onlyPlainCharacters, const char* secondPattern, bool noDuplicates);
    // The scan's filter on a name made by MakeEntryName.
    bool AcceptName(const char* name, const char* excludedPrefix, bool onlyPlainCharacters, bool layoutRule,
                    bool noDuplicates) const;
    // A found file's name cut to the maximum length, its extension removed
    // unless `keepExtension`.
    void MakeEntryName(char* destination, const char* foundName, bool keepExtension) const;
    // The entry written last (the first of equals); 0 for fewer than two.
    int32_t FindNewest() const;
    void MarkAllSecondPattern();
    // Language lists: drops "max_len" and reads each language's own name.
    void ReadLanguageNames();
    // Removes every entry of that name (case ignored).
    void Remove(const char* name);
    // Selects the last entry named as `name` before its first dot; -1 when none.
    void Select(const char* name);
    // The first entry beginning with `text` (case ignored), -1 when none.
    int32_t FindPrefix(const char* text) const;
    // Row buttons (value = index, text = name) from y0, with a scroll bar when
    // the list is longer than `shownRows`; returns the y below the last row.
    float AddRowControls(Screen* owner, ControlCallback callback, float x0, float x1, float y0, float rowHeight,
                         int32_t shownRows, int32_t highlighted);
};

} // namespace qv
