/*
 * Lists the files that one or two wildcard patterns name and keeps them sorted for a screen to
 * show and pick from. Scan gathers the folder entries, shortens each name, filters it and inserts
 * it at its sorted place. The lookups and AddRowControls then work on entries and count, which
 * agree in size once Scan has returned. A scan resets selected, while firstShown is only brought
 * back into range when the rows are drawn.
 */
#include "ui/file_list.h"

#include "core/language_files.h"
#include "core/string_helpers.h"
#include "platform/files.h"
#include "ui/interface_colours.h"
#include "ui/option_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace qv {

namespace {

// The position in this table is the sort key of SORT_BY_LANGUAGE, so moving a name changes the
// order shown. Scan stores the key in a uint8_t with 255 for unlisted names, so the table must not
// grow past 255 names.
constexpr const char* kLanguageOrder[] = {
    "English",    "Deutsch",   "Portuguese", "French",     "Suomi",       "Norsk",
    "Nederlands", "Catalan",   "Turkish",    "Castellano", "Italiano",    "Dansk",
    "Czech",      "Russian",   "Estonian",   "Serbian",    "Greek",       "Polski",
    "Croatian",   "Hungarian", "Brazilian",  "Swedish",    "Slovak",      "Galego",
    "Slovenski",  "Belarussian", "Latvian",  "Lithuanian", "Traditional_Chinese", "Simplified_Chinese",
    "Japanese",   "Korean",    "Bulgarian",
};
constexpr float kScrollBarWidth = 0.025f;

struct Found {
    std::string name;
    platform::FileTime lastWrite = 0;
    bool second = false;
};

// The files (not folders) a pattern such as "data\\setups\\*.set" names.
void FindFiles(const char* pattern, bool second, std::vector<Found>& out) {
    if (!pattern || !*pattern) return;
    const std::string text = pattern;
    const size_t slash = text.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : text.substr(0, slash);
    const std::string files = slash == std::string::npos ? text : text.substr(slash + 1);
    for (const platform::FolderEntry& entry : platform::ListFolder(folder, files))
        if (!entry.isFolder) out.push_back({entry.name, entry.lastWrite, second});
}

// Whether `entry` goes after a new entry `found` in the sort.
bool InsertBefore(const FileListEntry& entry, const Found& found, uint8_t foundOrder, int32_t sortMode) {
    // Scan puts the new file in front of the first entry for which this is true. Dates therefore
    // run newest first, languages and names upwards, and files that tie end up in the reverse of
    // the order they were found.
    switch (sortMode) {
    case SORT_BY_DATE:
    case SORT_BY_DATE_LAYOUTS:
        return entry.lastWrite <= found.lastWrite;
    case SORT_BY_LANGUAGE:
        return entry.languageOrder >= foundOrder;
    default:
        return strcasecmp(entry.name, found.name.c_str()) >= 0;
    }
}

} // namespace

int32_t GetLanguageOrder(const char* name) {
    for (size_t i = 0; i < std::size(kLanguageOrder); ++i)
        if (name && strcasecmp(name, kLanguageOrder[i]) == 0) return static_cast<int32_t>(i);
    return 255;
}

void FileList::Init() {
    selected = -1;
    count = 0;
    entries.clear();
}

void FileList::Clear() {
    entries.clear();
    entries.shrink_to_fit();
    selected = -1;
    count = 0;
}

void FileList::Destroy() {
    Clear();
}

void FileList::MakeEntryName(char* destination, const char* foundName, bool keepExtension) const {
    std::memset(destination, 0, kFileListNameSize);
    // One byte is kept for the terminator that the memset wrote. With a maxNameLength of 8,
    // "monaco1.trk" is copied as "monaco1", and as the next character is the dot, nothing more is
    // stripped.
    const size_t limit = static_cast<size_t>(std::max(maxNameLength - 1, 0));
    const size_t length = std::min(std::strlen(foundName), limit);
    std::memcpy(destination, foundName, length);
    if (keepExtension) return;
    // The extension: from the last dot copied, or a dot right after the copied part.
    if (foundName[length] == '.') return;
    if (char* dot = std::strrchr(destination, '.')) std::memset(dot, 0, static_cast<size_t>(destination + kFileListNameSize - dot));
}

bool FileList::AcceptName(const char* name, const char* excludedPrefix, bool onlyPlainCharacters, bool layoutRule,
                          bool noDuplicates) const {
    const size_t length = std::strlen(name);
    // This rule replaces all the other tests, including the one for duplicates. The length is
    // checked first, so name[3] is always inside the string; "abc_d" has the shortest length that
    // passes.
    if (layoutRule) return length >= 5 && length <= 19 && name[3] == '_';
    if (noDuplicates)
        for (int32_t i = 0; i < count; ++i)
            if (strcasecmp(entries[static_cast<size_t>(i)].name, name) == 0) return false;
    if (excludedPrefix && *excludedPrefix && strncasecmp(name, excludedPrefix, std::strlen(excludedPrefix)) == 0)
        return false;
    if (onlyPlainCharacters) {
        const size_t limit = std::min(length, static_cast<size_t>(std::max(maxNameLength - 1, 0)));
        for (size_t i = 0; i < limit; ++i)
            if (static_cast<uint8_t>(name[i]) > 126) return false;
    }
    return true;
}

bool FileList::Scan(const char* pattern, int32_t sortMode, int32_t nameLength, const char* excludedPrefix,
                    bool onlyPlainCharacters, const char* secondPattern, bool noDuplicates) {
    Clear();
    maxNameLength = std::clamp(nameLength, 1, static_cast<int32_t>(kFileListNameSize));
    // A pattern that ends in '*', such as "*.*", keeps the extensions in the names, while "*.set"
    // drops them. The first pattern decides this for the files of the second too.
    const bool keepExtension = pattern && *pattern && pattern[std::strlen(pattern) - 1] == '*';
    const bool layoutRule = sortMode == SORT_BY_DATE_LAYOUTS;
    std::vector<Found> found;
    FindFiles(pattern, false, found);
    if (secondPattern && *secondPattern) FindFiles(secondPattern, true, found);
    char name[kFileListNameSize];
    size_t accepted = 0;
    // This pass only counts, without the duplicate test, so accepted is an upper bound for the
    // entries filled below. The array is sized once from it, and the insertion relies on count
    // staying below that size.
    for (const Found& f : found) {
        MakeEntryName(name, f.name.c_str(), keepExtension);
        if (AcceptName(name, excludedPrefix, onlyPlainCharacters, layoutRule, false)) ++accepted;
    }
    entries.assign(accepted, FileListEntry{});
    for (const Found& f : found) {
        MakeEntryName(name, f.name.c_str(), keepExtension);
        // Duplicates are tested against the entries already inserted, so the file found first
        // stays, and files of the first pattern come before those of the second.
        if (!AcceptName(name, excludedPrefix, onlyPlainCharacters, layoutRule, noDuplicates)) continue;
        const auto order = static_cast<uint8_t>(GetLanguageOrder(name));
        int32_t at = 0;
        while (at < count && !InsertBefore(entries[static_cast<size_t>(at)], f, order, sortMode)) ++at;
        std::move_backward(entries.begin() + at, entries.begin() + count, entries.begin() + count + 1);
        FileListEntry& e = entries[static_cast<size_t>(at)];
        e = FileListEntry{};
        std::memcpy(e.name, name, sizeof e.name);
        e.lastWrite = f.lastWrite;
        const platform::TimeOfDay t = platform::LocalTimeOfDayAt(f.lastWrite);
        std::snprintf(e.timeText, sizeof e.timeText, "%.2d:%.2d.%.2d", t.hour % 100, t.minute % 100, t.second % 100);
        std::snprintf(e.dateText, sizeof e.dateText, "%d/%d/%.2d", t.day % 100, t.month % 100, t.year % 100);
        e.secondPattern = f.second ? 1 : 0;
        e.languageOrder = order;
        ++count;
    }
    // Drops the blank entries left over where duplicates were refused.
    entries.resize(static_cast<size_t>(count));
    return count > 0;
}

// Returns 0 for an empty list as well, so check count before using the result as an index. Among
// equal times the lowest index wins.
int32_t FileList::FindNewest() const {
    int32_t newest = 0;
    for (int32_t i = 1; i < count; ++i)
        if (entries[static_cast<size_t>(i)].lastWrite > entries[static_cast<size_t>(newest)].lastWrite) newest = i;
    return newest;
}

void FileList::MarkAllSecondPattern() {
    for (FileListEntry& e : entries) e.secondPattern = 1;
}

void FileList::ReadLanguageNames() {
    Remove("max_len");
    for (FileListEntry& e : entries) {
        CopyStringPadded(e.translatedName, e.name, sizeof e.translatedName);
        ReadLanguageInfo(e.name, e.translatedName, sizeof e.translatedName);
    }
}

// Removes every entry of this name, ignoring case, and keeps the order of the rest. The index in
// selected is not adjusted unless the list becomes empty, so call Select after this, not before.
void FileList::Remove(const char* name) {
    const auto end = std::remove_if(entries.begin(), entries.begin() + count,
                                    [name](const FileListEntry& e) { return strcasecmp(e.name, name) == 0; });
    count = static_cast<int32_t>(end - entries.begin());
    entries.resize(static_cast<size_t>(count));
    if (count == 0) Clear();
}

// Compares without case and only up to the first dot, so "Monaco.trk" selects the entry "monaco".
// The length test keeps "mon" from selecting it. Null or no match leaves selected at -1; among
// several matches the last wins.
void FileList::Select(const char* name) {
    selected = -1;
    if (!name) return;
    const char* dot = std::strchr(name, '.');
    const size_t length = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    for (int32_t i = 0; i < count; ++i) {
        const char* entry = entries[static_cast<size_t>(i)].name;
        if (std::strlen(entry) == length && strncasecmp(entry, name, length) == 0) selected = i;
    }
}

int32_t FileList::FindPrefix(const char* text) const {
    const size_t length = text ? std::strlen(text) : 0;
    for (int32_t i = 0; i < count; ++i)
        if (strncasecmp(entries[static_cast<size_t>(i)].name, text ? text : "", length) == 0) return i;
    return -1;
}

float FileList::AddRowControls(Screen* owner, ControlCallback callback, float x0, float x1, float y0, float rowHeight,
                               int32_t shownRows, int32_t highlighted) {
    float rowsEnd = x1;
    if (count > shownRows) {
        // The list may have shrunk since the last frame. With 25 entries and 10 shown rows,
        // firstShown may run from 0 to 15, so the window stays full.
        firstShown = std::clamp(firstShown, 0, count - shownRows);
        AddScrollBar(owner, x0, x1 - kScrollBarWidth, y0, x1, y0 + rowHeight * static_cast<float>(shownRows),
                     &firstShown, shownRows, count);
        rowsEnd = x1 - kScrollBarWidth;
    } else {
        firstShown = 0;
    }
    float y = y0;
    InterfaceColours& colours = g_interfaceColours;
    for (int32_t row = 0; row < shownRows && firstShown + row < count; ++row) {
        const int32_t index = firstShown + row;
        // The control carries the index into entries, not the row on screen, so the choice stays
        // right when the list is scrolled.
        AddPlainControl(owner, x0, y, rowsEnd, y + rowHeight, index, entries[static_cast<size_t>(index)].name, {}, {},
                        CTL_BUTTON, index == highlighted ? &colours.textSelected : &colours.textUnselected, callback);
        y += rowHeight;
    }
    return y;
}

} // namespace qv
