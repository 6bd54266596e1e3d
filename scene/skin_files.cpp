/*
 * Joins a prefix and a skin into one file name, checks such names and builds the paths where their
 * pictures may lie. SkinExists runs the name checks first and only then asks the disk through
 * SkinFileExists.
 */
#include "scene/skin_files.h"

#include "core/car_catalogue.h"
#include "core/file_names.h"
#include "core/settings.h"
#include "platform/files.h"

namespace qv {

std::string FormatSkinName(std::string_view prefix, std::string_view skin) {
    std::string name(prefix);
    name += '_';
    name += skin;
    return name;
}

bool IsSkinNameAllowed(std::string_view prefix, std::string_view skin) {
    if (!IsPlainFileName(skin, kSkinNameSize)) return false;
    if (prefix == kHelmetSkinPrefix) return true;
    const std::string code(prefix);
    // As with kSkinNameSize, a size of 4 allows three characters.
    return IsPlainFileName(code, 4) && CarIndexForCode(code.c_str()) >= 0;
}

std::string SkinJpgPath(std::string_view name) {
    return MakeDataPath("data\\skins", name, ".jpg");
}

std::string SkinDdsPath(std::string_view name) {
    return MakeDataPath("data\\skins_dds", name, ".dds");
}

std::string DownloadedSkinPath(std::string_view name, bool secondSize) {
    return MakeDataPath(secondSize ? "data\\skins_y" : "data\\skins_x", name, ".dds");
}

bool SkinFileExists(std::string_view name) {
    if (!IsPlainFileName(name, kFullSkinNameSize)) return false;
    // With the setting off, the JPG is looked for first and a DDS alone is still enough; with it
    // on, a JPG alone counts as missing.
    if (!g_settings.localSkinsDds && platform::IsFile(SkinJpgPath(name))) return true;
    return platform::IsFile(SkinDdsPath(name));
}

bool SkinExists(std::string_view prefix, std::string_view skin) {
    return IsSkinNameAllowed(prefix, skin) && SkinFileExists(FormatSkinName(prefix, skin));
}

} // namespace qv
