/*
 * Reads the lessons list and the lesson definitions from disk or from memory, and finds the text
 * file that gives a lesson its title. Both binary kinds take the same path: the file is opened
 * with its expected magic and version, then ReadList or ReadLesson parses into a local copy and
 * hands it over once the checks hold. LessonList::Load fills in the titles as a last step, while
 * LessonList::ReadImage leaves them empty.
 */
#include "race/lessons/lesson_files.h"

#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/language_files.h"
#include "core/string_helpers.h"
#include "platform/files.h"
#include "world/track_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

constexpr const char* kListMagic = "QVRLLL";
constexpr const char* kLessonMagic = "QVRLSN";
constexpr int32_t kListVersion = 3;
constexpr int32_t kLessonVersion = 3;
constexpr size_t kListEntrySize = 36;
// 136 bytes, in file order: four single bytes, four 32-bit limits, the speed, three 32-byte texts
// and the spare bytes.
constexpr size_t kLessonBodySize = 4 + 16 + 4 + 32 * 3 + 16;

template <size_t N> void ReadText(DataFile& file, std::array<char, N>& field) {
    ReadDataBytes(file, field.data(), N);
    // A field filled to its last byte has no terminator, and the string calls made on it later
    // need one.
    field[N - 1] = '\0';
}

bool ReadList(DataFile& file, std::vector<LessonListEntry>& entries) {
    const int32_t count = ReadDataI32(file);
    // The negative test must come before the cast, which would turn -1 into a huge size. A count
    // of 3 needs 3 * 36 = 108 bytes left.
    if (DataFileFailed(file) || count < 0 || count > kMaxLessons ||
        DataFileBytesLeft(file) < static_cast<size_t>(count) * kListEntrySize)
        return false;
    std::vector<LessonListEntry> read(static_cast<size_t>(count));
    for (LessonListEntry& entry : read) {
        ReadText(file, entry.name);
        entry.difficulty = static_cast<uint8_t>(std::min(ReadDataU8(file), 2));
        entry.reserved = static_cast<uint8_t>(ReadDataU8(file));
        ReadDataBytes(file, entry.extra.data(), entry.extra.size());
        // A bad name is blanked and its entry kept, so the entries after it keep their row
        // numbers.
        if (!IsPlainFileName(entry.name.data(), entry.name.size())) entry.name = {};
    }
    if (DataFileFailed(file)) return false;
    entries = std::move(read);
    return true;
}

bool ReadLesson(DataFile& file, int32_t version, LessonDefinition& out) {
    if (version <= 2 || DataFileBytesLeft(file) < kLessonBodySize) return false;
    LessonDefinition read;
    read.mode = static_cast<uint8_t>(ReadDataU8(file));
    read.configuration = static_cast<uint8_t>(ReadDataU8(file));
    read.minimumStop = static_cast<uint8_t>(ReadDataU8(file));
    read.reserved = static_cast<uint8_t>(ReadDataU8(file));
    if (read.reserved == 0) read.reserved = 1;
    read.bestLimit = ReadDataI32(file);
    read.secondLimit = ReadDataI32(file);
    read.timeLimit = ReadDataI32(file);
    read.stopTimeLimit = ReadDataI32(file);
    read.minimumSpeed = ReadDataFloat(file);
    ReadText(file, read.car);
    ReadText(file, read.track);
    ReadText(file, read.layout);
    ReadDataBytes(file, read.spare.data(), read.spare.size());
    // A NaN speed would make the minimum speed comparison in EvaluateLesson false whatever the
    // car's speed, so it is refused here.
    if (DataFileFailed(file) || read.mode > 3 || !std::isfinite(read.minimumSpeed)) return false;
    if (CarIndexForName(read.car.data()) < 0 || FindTrackIndex(read.track.data()) < 0) return false;
    if (read.layout[0] != '\0' && !IsPlainFileName(read.layout.data(), read.layout.size())) return false;
    // An untimed lesson gets one hour in hundredths, 360000, whatever limits the file holds;
    // LessonRunningLimit answers the same figure.
    if (read.mode == 3) {
        read.bestLimit = 0;
        read.secondLimit = 0;
        read.timeLimit = 360000;
    }
    out = read;
    return true;
}

} // namespace

bool LessonList::ReadImage(const uint8_t* bytes, size_t size) {
    entries.clear();
    DataFile file;
    int32_t version = 0;
    bool read = OpenDataFileFromMemory(file, bytes, size, kListMagic, version, kListVersion) == nullptr &&
                ReadList(file, entries);
    CloseDataFile(file);
    if (!read) entries.clear();
    return read;
}

void LessonList::Load() {
    entries.clear();
    const char* path = "data\\training\\lessons.lll";
    if (!FileExists(path)) return;
    DataFile file;
    int32_t version = 0;
    if (OpenDataFile(file, nullptr, path, kListMagic, version, kListVersion) && !ReadList(file, entries)) {
        LogF("Refused lessons list : %s", path);
        entries.clear();
    }
    CloseDataFile(file);
    // A lesson whose text gives no title shows its file name instead.
    for (LessonListEntry& entry : entries)
        if (!ReadLessonTitle(entry.name.data(), entry.title))
            CopyStringPadded(entry.title.data(), entry.name.data(), 48);
}

bool LessonDefinition::ReadImage(const uint8_t* bytes, size_t size) {
    DataFile file;
    int32_t version = 0;
    const bool read =
        OpenDataFileFromMemory(file, bytes, size, kLessonMagic, version, kLessonVersion) == nullptr &&
        ReadLesson(file, version, *this);
    CloseDataFile(file);
    return read;
}

bool LessonDefinition::Read(const char* lessonName) {
    const std::string path = MakeDataPath("data\\training", lessonName, ".lsn");
    // A missing file returns without a log line; one that is there but refused is logged below.
    if (path.empty() || !FileExists(path.c_str())) return false;
    DataFile file;
    int32_t version = 0;
    bool read = false;
    if (OpenDataFile(file, nullptr, path.c_str(), kLessonMagic, version, kLessonVersion))
        read = ReadLesson(file, version, *this);
    CloseDataFile(file);
    if (!read) LogF("Refused lesson : %s", path.c_str());
    return read;
}

std::FILE* OpenLessonText(const char* lessonName) {
    if (lessonName == nullptr) return nullptr;
    // For lesson "slalom" and the setting "German" this tries slalom_German.txt, then the sister
    // language's file, then slalom.txt. The cast gives the braced list a single element type. The
    // caller closes the file it gets.
    for (const char* language : {static_cast<const char*>(g_languageSetting), SisterLanguageName(), ""}) {
        if (language == nullptr) continue;
        const std::string name = language[0] != '\0' ? std::string(lessonName) + "_" + language : lessonName;
        // The whole name passes the file-name check: no language setting leads out of the folder.
        const std::string path = MakeDataPath("data\\training", name, ".txt");
        if (path.empty()) continue;
        if (std::FILE* text = platform::OpenFile(path.c_str(), "rb")) return text;
    }
    return nullptr;
}

bool ReadLessonTitle(const char* lessonName, std::array<char, 48>& title) {
    FILE* text = OpenLessonText(lessonName);
    if (text == nullptr) return false;
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, text) != nullptr;
    std::fclose(text);
    if (!got || line[0] != '@') return false;
    // The text is opened in binary, so a carriage return can stand before the line feed. strcspn
    // stops at the first of them, or at the end of the text, where the write changes nothing.
    line[std::strcspn(line, "\r\n")] = '\0';
    CopyStringPadded(title.data(), line + 1, title.size());
    return title[0] != '\0';
}

} // namespace qv
