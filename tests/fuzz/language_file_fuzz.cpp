// Loads arbitrary bytes as a language file: every text taken must fit its
// message and ask for the same printf arguments as its English text, and the
// texts used as formats right after must format safely.
#include "core/language_files.h"
#include "core/message_lines.h"
#include "core/message_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = std::filesystem::create_directories("data/language") || true;
    (void)ready;
    if (std::FILE* file = std::fopen("data/language/Fuzz.txt", "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    qv::g_messageArea = {};
    qv::ResetMessageTexts();
    qv::LoadLanguageFile("Fuzz", true);
    for (const qv::MessageRecord& record : qv::MessageTable()) {
        if (std::strlen(*record.text) >= record.maxLength) __builtin_trap();
        if (qv::FormatSignature(*record.text) != qv::FormatSignature(record.defaultText)) __builtin_trap();
    }
    qv::AddLabelledLine("label", "text", qv::kColourInfo);
    qv::ReportLoadFailed("data\\language\\Fuzz.txt");
    char listed[32] = {};
    qv::ReadLanguageInfo("Fuzz", listed, sizeof listed);
    if (listed[sizeof listed - 1] != '\0') __builtin_trap();
    return 0;
}
