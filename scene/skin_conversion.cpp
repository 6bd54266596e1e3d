/*
 * Turns the JPG skins without a DDS of the same name at least as new into DXT1 DDS files, one JPG
 * a call. BeginSkinConversion lists both folders into g_conversion and sets its cursor on the
 * first stale JPG. ConvertNextSkin converts the one under the cursor, moves on to the next stale
 * one and empties the lists at the end. ConvertSkin handles a single name and touches none of that
 * shared state.
 */
#include "scene/skin_conversion.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/string_helpers.h"
#include "gfx/messages.h"
#include "gfx/texture_files.h"
#include "platform/dds.h"
#include "platform/files.h"
#include "platform/image.h"
#include "scene/skin_files.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv {

namespace {

struct SkinFile {
    std::string name; // without the extension
    platform::FileTime lastWrite = 0;
};

// Both folders newest first, the next JPG to convert and the number converted.
struct SkinConversion {
    std::vector<SkinFile> jpgs;
    std::vector<SkinFile> ddss;
    size_t next = 0;
    int32_t converted = 0;
};
SkinConversion g_conversion;

// The skins of `folder` with the extension, newest first; names that could
// not be a skin's are left out.
std::vector<SkinFile> ListSkinFiles(const char* folder, std::string_view extension) {
    std::vector<SkinFile> files;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder, "*" + std::string(extension))) {
        // An entry named just ".jpg" would leave an empty skin name once the extension is cut off.
        if (entry.isFolder || entry.name.size() <= extension.size()) continue;
        std::string name = entry.name.substr(0, entry.name.size() - extension.size());
        if (!IsPlainFileName(name, kFullSkinNameSize)) continue;
        files.push_back({std::move(name), entry.lastWrite});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const SkinFile& a, const SkinFile& b) { return a.lastWrite > b.lastWrite; });
    return files;
}

// A DDS of the same name, written no earlier than the JPG.
bool IsUpToDate(const SkinFile& jpg) {
    for (const SkinFile& dds : g_conversion.ddss) {
        // The list is newest first, so the first DDS older than the JPG ends the search: those
        // after it are no newer. For a JPG of time 50 and DDS times 70, 60 and 40, only the names
        // at 70 and 60 are compared.
        if (dds.lastWrite < jpg.lastWrite) return false;
        if (EqualsNoCase(dds.name, jpg.name.c_str())) return true;
    }
    return false;
}

// The first JPG from `from` on that is not up to date (the list's end when none is).
size_t NextToConvert(size_t from) {
    while (from < g_conversion.jpgs.size() && IsUpToDate(g_conversion.jpgs[from])) ++from;
    return from;
}

void Announce(bool announce) {
    if (announce && g_conversion.next < g_conversion.jpgs.size())
        AddSystemLine(g_conversion.jpgs[g_conversion.next].name.c_str(), kColourInfo);
}

// Leaves the converted count alone, so that ConvertedSkinCount still answers after a run has
// ended.
void FreeLists() {
    g_conversion.jpgs = {};
    g_conversion.ddss = {};
    g_conversion.next = 0;
}

} // namespace

int32_t BeginSkinConversion(bool announce) {
    FreeLists();
    g_conversion.converted = 0;
    g_conversion.jpgs = ListSkinFiles("data\\skins", ".jpg");
    g_conversion.ddss = ListSkinFiles("data\\skins_dds", ".dds");
    const auto count =
        static_cast<int32_t>(std::count_if(g_conversion.jpgs.begin(), g_conversion.jpgs.end(),
                                           [](const SkinFile& jpg) { return !IsUpToDate(jpg); }));
    if (count == 0) {
        FreeLists();
        return 0;
    }
    g_conversion.next = NextToConvert(0);
    Announce(announce);
    return count;
}

bool ConvertNextSkin(bool announce) {
    if (g_conversion.next >= g_conversion.jpgs.size()) {
        FreeLists();
        return false;
    }
    if (ConvertSkin(g_conversion.jpgs[g_conversion.next].name)) ++g_conversion.converted;
    // Moves on whether or not the conversion worked, so a JPG that cannot be converted does not
    // hold up the rest.
    g_conversion.next = NextToConvert(g_conversion.next + 1);
    // The call that handles the last stale JPG already returns false: with one to convert, the
    // first call converts it and returns false.
    if (g_conversion.next >= g_conversion.jpgs.size()) {
        FreeLists();
        return false;
    }
    Announce(announce);
    return true;
}

// The pointer leads into the list, so it holds only until the lists are freed or filled again.
const char* NextSkinToConvert() {
    return g_conversion.next < g_conversion.jpgs.size() ? g_conversion.jpgs[g_conversion.next].name.c_str() : "";
}

bool ConvertSkin(std::string_view name) {
    const std::string jpgPath = SkinJpgPath(name);
    const std::string ddsPath = SkinDdsPath(name);
    if (jpgPath.empty()) return false;
    LogF("convert : %.*s", static_cast<int>(name.size()), name.data());
    platform::Image picture;
    if (!platform::LoadJpegFile(jpgPath, picture)) {
        AddSystemLinePair(msg::ModelTextureMissing, PathForMessage(jpgPath).c_str(), kColourError);
        return false;
    }
    // The save is tried only once the folder is there; either failure gives the same message.
    if (!platform::CreateFolders("data\\skins_dds") ||
        !platform::SaveDdsFile(ddsPath, Dxt1DdsFromPicture(picture))) {
        AddSystemLinePair(msg::CouldNotSaveSurface, PathForMessage(ddsPath).c_str(), kColourError);
        return false;
    }
    return true;
}

int32_t ConvertedSkinCount() {
    return g_conversion.converted;
}

} // namespace qv
