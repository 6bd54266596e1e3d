// The training lesson files under data\training: the lessons list
// (lessons.lll) and one definition per lesson (<lesson>.lsn), with the title
// a lesson's text file may give (docs/race-files.md). A bad file is refused
// whole: the list stays empty, the definition unchanged. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace qv {

inline constexpr int32_t kMaxLessons = 256;

struct LessonListEntry {
    std::array<char, 32> name{}; // also the base name of the lesson's files
    uint8_t difficulty = 0;      // 0 easy, 1 medium, 2 hard
    uint8_t reserved = 0;
    std::array<uint8_t, 2> extra{};
    std::array<char, 48> title{};
};

struct LessonList {
    std::vector<LessonListEntry> entries;

    // data\training\lessons.lll; a missing or refused file gives an empty list.
    void Load();
    // The bytes of a whole file; false (empty list) when refused.
    bool ReadImage(const uint8_t* bytes, size_t size);
    void Clear() { entries.clear(); }
};

struct LessonDefinition {
    uint8_t mode = 0; // 0 timed, 1 timed ending by stopping, 2 race against AI, 3 untimed
    uint8_t configuration = 0;
    uint8_t minimumStop = 0;
    uint8_t reserved = 1;
    int32_t bestLimit = 0;
    int32_t secondLimit = 0;
    int32_t timeLimit = 0;
    int32_t stopTimeLimit = 0;
    float minimumSpeed = 0;
    std::array<char, 32> car{};
    std::array<char, 32> track{};
    std::array<char, 32> layout{};
    std::array<char, 16> spare{};

    // data\training\<lesson>.lsn; false (unchanged) when missing or refused.
    bool Read(const char* lessonName);
    bool ReadImage(const uint8_t* bytes, size_t size);
};

// The lesson's text file, open for reading from its start: <lesson>_<language>.txt
// for the interface language, else for its sister language, else
// <lesson>.txt; null when none opens or the name is not a plain file name.
std::FILE* OpenLessonText(const char* lessonName);

// The title a lesson's text file gives: the rest of a first line that starts
// with '@' (at most 48 characters); false when the file gives none.
bool ReadLessonTitle(const char* lessonName, std::array<char, 48>& title);

} // namespace qv
