// Reads arbitrary bytes as drv.nam (versions up to 247) or fkeys.msg (248 to
// 250): every name and text must end up terminated inside its field, and
// every driver model 0 or 1.
#include "core/data_file.h"
#include "race/ai_names.h"
#include "race/quick_messages.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::DataFile stream;
    int32_t version = 0;
    if (qv::OpenDataFileFromMemory(stream, data, size, qv::kAiNamesMagic, version, qv::kQuickMessagesVersion))
        return 0;
    if (version <= qv::kAiNamesVersion) {
        qv::AiNameTable names;
        qv::SetDefaultAiNames(names);
        qv::ReadAiNames(stream, names);
        for (const qv::AiNameRecord& record : names) {
            if (strnlen(record.name, sizeof record.name) >= sizeof record.name || record.model > 1)
                __builtin_trap();
        }
    } else {
        qv::QuickMessageTexts texts;
        qv::SetDefaultQuickMessages(texts);
        qv::ReadFunctionKeyMessages(stream, version, texts);
        for (const auto& text : texts) {
            if (strnlen(text.data(), text.size()) >= text.size()) __builtin_trap();
        }
    }
    return 0;
}
