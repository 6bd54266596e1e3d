/*
 * Keeps one global settings record in step with a text file. Reading resets the record and passes
 * the file line by line to ReadCardSettingsLine, which tries the keys in turn; writing prints the
 * whole record and commits it. Both directions share the key constants, so what is written matches
 * when read.
 */
#include "gfx/card_settings.h"

#include "core/exit_codes.h"
#include "platform/files.h"
#include "platform/save_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv {

CardSettings g_cardSettings;

namespace {

constexpr std::string_view kAdapterSelect = "Adapter Select ";
constexpr std::string_view kAdapterName = "Adapter Name ";
constexpr std::string_view kZbdSelect = "ZBD Select ";
constexpr std::string_view kSimpleTrack = "Simple Track ";

// True means the key matched, whatever its value, so the caller stops trying other keys.
bool ReadKey(std::string_view line, std::string_view key, int32_t low, int32_t high, int32_t& value) {
    if (!line.starts_with(key)) return false;
    const std::string text(line.substr(key.size()));
    // Text without digits parses as 0; the clamp then applies, so "Adapter Select 12" gives 7 and
    // "ZBD Select -5" gives -1.
    value = static_cast<int32_t>(
        std::clamp(std::strtol(text.c_str(), nullptr, 10), static_cast<long>(low), static_cast<long>(high)));
    return true;
}

} // namespace

void ReadCardSettingsLine(std::string_view line) {
    CardSettings& c = g_cardSettings;
    if (ReadKey(line, kAdapterSelect, 0, 7, c.adapterSelect)) return;
    if (ReadKey(line, kZbdSelect, -1, 3, c.zbdSelect)) return;
    ReadKey(line, kSimpleTrack, 0, 2, c.simpleTrack);
}

void ReadCardSettings() {
    // A key absent from the file falls back to its default instead of keeping an earlier value;
    // adapterName ends up empty, since no line sets it.
    g_cardSettings = CardSettings{};
    std::FILE* file = platform::OpenFile(kCardSettingsFile, "rt");
    if (!file) return;
    char line[600];
    while (std::fgets(line, sizeof line, file)) {
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        ReadCardSettingsLine(text);
    }
    std::fclose(file);
}

bool WriteCardSettings(bool reportFailure) {
    platform::SaveFile save;
    if (save.Open(kCardSettingsFile, "wt")) {
        std::FILE* f = save.Stream();
        std::fprintf(f, "%.*s%d\n", static_cast<int>(kAdapterSelect.size()), kAdapterSelect.data(),
                     g_cardSettings.adapterSelect);
        std::fprintf(f, "%.*s%s\n", static_cast<int>(kAdapterName.size()), kAdapterName.data(),
                     g_cardSettings.adapterName.c_str());
        std::fprintf(f, "%.*s%d\n", static_cast<int>(kZbdSelect.size()), kZbdSelect.data(),
                     g_cardSettings.zbdSelect);
        std::fprintf(f, "%.*s%d\n", static_cast<int>(kSimpleTrack.size()), kSimpleTrack.data(),
                     g_cardSettings.simpleTrack);
        if (save.Commit()) return true;
    }
    // Reached by a failed open as well as a failed commit.
    if (reportFailure) ReportFailedSave(kCardSettingsFile);
    return false;
}

} // namespace qv
