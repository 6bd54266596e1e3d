#include "ui/language_choice.h"

#include "core/file_names.h"
#include "core/language_files.h"
#include "core/string_helpers.h"
#include "gfx/text/code_pages.h"

namespace qv {

namespace {

constexpr char kLanguagePattern[] = "data\\language\\*.txt";
constexpr char kHelpFilePrefix[] = "help"; // the help texts share the languages' folder

} // namespace

void ScanLanguageFiles(FileList& list) {
    list.Scan(kLanguagePattern, SORT_BY_LANGUAGE, static_cast<int32_t>(kFileListNameSize), kHelpFilePrefix, false,
              nullptr, true);
    for (int32_t i = list.count - 1; i >= 0; --i) {
        const char* name = list.entries[static_cast<size_t>(i)].name;
        if (!IsPlainFileName(name, kFileListNameSize)) list.Remove(name);
    }
    list.ReadLanguageNames();
}

bool IsLanguageInUse(const FileListEntry& entry) {
    return EqualsNoCase(entry.name, g_languageSetting[0] != '\0' ? g_languageSetting : "English");
}

void ChooseLanguage(const char* name) {
    SetLanguage(name);
    // The translation's code page and word order; an unknown page warns and takes page 0.
    SelectTranslationCodePage();
}

} // namespace qv
