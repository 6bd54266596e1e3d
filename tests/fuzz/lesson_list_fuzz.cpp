// Reads a lessons list from arbitrary bytes: refused whole (an empty list)
// or at most 256 entries whose names are plain file names or empty.
//
// Input: a whole lessons.lll file.
#include "core/file_names.h"
#include "race/lessons/lesson_files.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::LessonList list;
    const bool read = list.ReadImage(data, size);
    if (!read && !list.entries.empty()) __builtin_trap();
    if (list.entries.size() > static_cast<size_t>(qv::kMaxLessons)) __builtin_trap();
    for (const qv::LessonListEntry& entry : list.entries) {
        if (entry.name[31] != '\0') __builtin_trap();
        if (entry.name[0] != '\0' && !qv::IsPlainFileName(entry.name.data(), 32)) __builtin_trap();
    }
    return 0;
}
