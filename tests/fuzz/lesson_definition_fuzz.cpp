// Reads a lesson definition from arbitrary bytes: a refused one leaves the
// definition unchanged; an accepted one names a catalogue car, a known track
// and a finite minimum speed.
//
// Input: a whole <lesson>.lsn file.
#include "core/car_catalogue.h"
#include "race/lessons/lesson_files.h"
#include "world/track_table.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::LessonDefinition lesson;
    lesson.stopTimeLimit = -77;
    if (!lesson.ReadImage(data, size)) {
        if (lesson.stopTimeLimit != -77) __builtin_trap();
        return 0;
    }
    if (qv::CarIndexForName(lesson.car.data()) < 0 || qv::FindTrackIndex(lesson.track.data()) < 0)
        __builtin_trap();
    if (!std::isfinite(lesson.minimumSpeed) || lesson.mode > 3) __builtin_trap();
    return 0;
}
