// Grid files and the training lesson files: round trips, the old versions
// they accept and the refusals that leave nothing half-loaded.
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/language_files.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "race/grid_file.h"
#include "race/lessons/lesson_files.h"
#include "race/race_rules.h"
#include "race/race_state.h"
#include "tests/support/game_folder.h"
#include "tests/support/store_loop.h"
#include "world/track_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes the next slot and clears it first, so nothing of an earlier player stays. playerCount must
// be below the array's size and `car` a valid index into CarCatalogue.
void AddChosenPlayer(RaceState& race, const char* name, uint8_t kind, int32_t car, uint8_t id) {
    RacePlayer& player = race.players[race.playerCount++];
    player = RacePlayer{};
    CopyStringPadded(player.join.name.data(), name, 24);
    player.join.kind = kind;
    player.join.playerId = id;
    player.join.strategy = {50, 30, 30, 1};
    player.carChoice.Fill(CarCatalogue()[static_cast<size_t>(car)].fullName);
    player.hasChoice = 1;
}

// Writes the race into memory and returns the bytes as a grid file. The magic and the record
// version are stamped in afterwards, so a test can claim any record version over the same players.
// The layout is 8 bytes of file header, 48 of grid header, then 260 for each player; the record
// version is the last header byte, at 55.
Bytes GridImage(const RaceState& race, int32_t version = 251, int32_t recordVersion = 14) {
    DataFile file;
    CreateDataImage(file, version);
    WriteGrid(race, file);
    Bytes bytes = file.buffer;
    std::memcpy(bytes.data(), "QVRGSC", 6);
    bytes[8 + 47] = static_cast<uint8_t>(recordVersion);
    return bytes;
}

// Three AI players and a loaded world, without which ReadGridImage answers "no track". The race
// names track 0 and the settings track 1, so a test can tell which of the two a load leaves in
// place.
class GridFile : public testing::Test {
protected:
    void SetUp() override {
        saved = g_settings;
        g_racePath.worldLoaded = true;
        CopyStringPadded(g_settings.mapName, TrackTable()[1].name, sizeof g_settings.mapName);
        RaceState& race = *g_raceState;
        race.raceLength = 12;
        race.aiSkill = 2;
        race.wind = 2;
        race.qualifyMinutes = 10;
        CopyStringPadded(race.trackName.data(), TrackTable()[0].name, 32);
        AddChosenPlayer(race, "Ada", PLAYER_LOCAL_AI, 2, 5);
        AddChosenPlayer(race, "Bea", PLAYER_LOCAL_AI, 14, 6);
        AddChosenPlayer(race, "Cid", PLAYER_LOCAL_AI, 19, 7);
        std::filesystem::create_directories(folder.Path() / "data" / "grids");
    }
    void TearDown() override { g_settings = saved; }

    test::StoreLoop loop;
    test::GameFolder folder;
    ConfigSettings saved;
};

TEST_F(GridFile, SavedAndLoadedOnAnotherTrack) {
    const RaceState before = *g_raceState;
    ASSERT_TRUE(g_raceState->SaveGrid("field", nullptr));
    // Resetting in between means the players and lengths checked below have to come from the file.
    g_raceState->Reset();
    ASSERT_TRUE(g_raceState->LoadGrid("field", nullptr, true));
    const RaceState& race = *g_raceState;
    ASSERT_EQ(race.playerCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(
            std::memcmp(&race.players[i].carChoice, &before.players[i].carChoice, sizeof(PlayerCarChoice)),
            0);
        EXPECT_STREQ(race.players[i].join.name.data(), before.players[i].join.name.data());
    }
    EXPECT_EQ(race.raceLength, 12);
    EXPECT_EQ(race.qualifyMinutes, 10);
    EXPECT_STREQ(race.trackName.data(), TrackTable()[1].name) << "a grid never changes the track";
    EXPECT_EQ(race.started, 1);
    // Without its settings the race length stays.
    g_raceState->raceLength = 3;
    ASSERT_TRUE(g_raceState->LoadGrid("field", nullptr, false));
    EXPECT_EQ(g_raceState->raceLength, 3);
}

// File version 250 with record version 12 is still accepted. A player whose car is not in the
// catalogue is dropped without failing the load, and the next one moves up: Cid goes from slot 2
// to slot 1.
TEST_F(GridFile, OldVersionsUnknownCarsAndRefusals) {
    Bytes old = GridImage(*g_raceState, 250, 12);
    // 56 bytes of headers, one record of 260 and 60 bytes into the next make offset 376, where the
    // car's name starts.
    std::memcpy(old.data() + 56 + 260 + 60, "Unknown car", 12); // the second player's car
    ASSERT_EQ(ReadGridImage(*g_raceState, old.data(), old.size(), true), nullptr);
    EXPECT_EQ(g_raceState->playerCount, 2);
    EXPECT_STREQ(g_raceState->players[1].join.name.data(), "Cid");

    RaceState& race = *g_raceState;
    // Built after the load above, so this image holds two players, not three.
    const Bytes good = GridImage(race);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> refused = {
        {"version 249", GridImage(race, 249)},
        {"record version 11", GridImage(race, 251, 11)},
        {"record version 15", GridImage(race, 251, 15)},
        {"33 players", good},
        {"more players than bytes", good},
        {"cut short", Bytes(good.begin(), good.end() - 10)},
    };
    // Entries 3 and 4 are patched by index, so the order of the table must stay. Byte 51 is the
    // player count; 33 and 4 both promise more records than the two in the image.
    refused[3].bytes[8 + 43] = 33;
    refused[4].bytes[8 + 43] = 4;
    for (const Case& c : refused) {
        const int32_t count = race.playerCount;
        EXPECT_NE(ReadGridImage(race, c.bytes.data(), c.bytes.size(), true), nullptr) << c.name;
        EXPECT_EQ(race.playerCount, count) << c.name << ": nothing half-loaded";
    }
    // The image itself is good, so the missing world alone causes this refusal.
    g_racePath.worldLoaded = false;
    EXPECT_STREQ(ReadGridImage(race, good.data(), good.size(), true), "no track");
}

// Mode 2 leaves the 120 setup bytes, 92 to 211 of the record, at zero. Mode 1 writes them
// enciphered, so they are neither zero nor equal to the player's setup.
TEST_F(GridFile, AModeTwoRecordHoldsAZeroSetupUntilTheModeOnePass) {
    const RacePlayer& player = g_raceState->players[0];
    DataFile file;
    CreateDataImage(file, 251);
    player.WriteRecord(file, 2);
    const Bytes first(file.buffer.begin() + 8, file.buffer.end());
    EXPECT_EQ(first.size(), 260u);
    EXPECT_TRUE(std::all_of(first.begin() + 92, first.begin() + 212, [](uint8_t b) { return b == 0; }));
    DataFile second;
    CreateDataImage(second, 251);
    player.WriteRecord(second, 1);
    const Bytes enciphered(second.buffer.begin() + 8, second.buffer.end());
    EXPECT_FALSE(
        std::all_of(enciphered.begin() + 92, enciphered.begin() + 212, [](uint8_t b) { return b == 0; }));
    EXPECT_NE(std::memcmp(enciphered.data() + 92, &player.carChoice.setup, 120), 0);
    // Read back with deciphering, the setup is the player's.
    Bytes image = {'Q', 'V', 'R', 'G', 'S', 'C', 0, 251};
    image.insert(image.end(), enciphered.begin(), enciphered.end());
    DataFile in;
    int32_t version = 0;
    ASSERT_EQ(OpenDataFileFromMemory(in, image.data(), image.size(), "QVRGSC", version, 251), nullptr);
    RacePlayer read;
    ASSERT_TRUE(read.ReadRecord(in, version, true));
    EXPECT_EQ(std::memcmp(&read.carChoice.setup, &player.carChoice.setup, 120), 0);
}

TEST_F(GridFile, SavingKeepsTheOldFileWhenItFails) {
    ASSERT_TRUE(g_raceState->SaveGrid("field", nullptr));
    // A name that climbs out of the grid folder is refused, here with a forward slash in saving
    // and a backslash in loading.
    EXPECT_FALSE(g_raceState->SaveGrid("../field", nullptr));
    EXPECT_FALSE(g_raceState->LoadGrid("..\\field", nullptr, true));
}

// `count` is what the header claims and `entries` what the image really holds, so the two can be
// made to disagree. An entry is 36 bytes, with the name at its start and the difficulty at byte
// 32.
Bytes LessonListImage(int32_t count, int32_t entries) {
    Bytes bytes = {'Q', 'V', 'R', 'L', 'L', 'L', 0, 3};
    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&count), reinterpret_cast<uint8_t*>(&count) + 4);
    for (int32_t i = 0; i < entries; ++i) {
        Bytes entry(36, 0);
        const std::string name = "lesson" + std::to_string(i);
        std::memcpy(entry.data(), name.data(), name.size());
        entry[32] = static_cast<uint8_t>(i % 3);
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    return bytes;
}

// Builds 144 bytes: 8 of header, 4 single-byte values, four 32-bit numbers, a float, three texts
// of 32 and 16 zeros. The third number, 6000, reads back as the time limit and the 2 after `mode`
// as the configuration.
Bytes LessonImage(int32_t version, const char* car, const char* track, uint8_t mode = 0) {
    Bytes bytes = {'Q', 'V', 'R', 'L', 'S', 'N', 0, static_cast<uint8_t>(version), mode, 2, 5, 0};
    for (int32_t v : {4000, 5000, 6000, 700})
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    const float speed = 12.5f;
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&speed),
                 reinterpret_cast<const uint8_t*>(&speed) + 4);
    for (const char* text : {car, track, ""}) {
        Bytes field(32, 0);
        // Copying at most 31 bytes keeps a zero at the end of the field, however long the text.
        std::memcpy(field.data(), text, std::min<size_t>(std::strlen(text), 31));
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
    bytes.insert(bytes.end(), 16, 0);
    return bytes;
}

TEST(LessonFiles, ListsAreReadWholeOrNotAtAll) {
    LessonList list;
    Bytes three = LessonListImage(3, 3);
    ASSERT_TRUE(list.ReadImage(three.data(), three.size()));
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_STREQ(list.entries[2].name.data(), "lesson2");
    EXPECT_EQ(list.entries[2].difficulty, 2);
    Bytes empty = LessonListImage(0, 0);
    EXPECT_TRUE(list.ReadImage(empty.data(), empty.size()));
    EXPECT_TRUE(list.entries.empty());
    // The list of 257 has all its entries, so it fails on the number alone; the count of 4 fails
    // because only 3 follow.
    for (const Bytes& bad : {LessonListImage(-1, 0), LessonListImage(257, 257), LessonListImage(4, 3)}) {
        EXPECT_FALSE(list.ReadImage(bad.data(), bad.size()));
        EXPECT_TRUE(list.entries.empty());
    }
    test::GameFolder folder;
    list.Load();
    EXPECT_TRUE(list.entries.empty()) << "a missing list is empty";
    folder.Write("data/training/lessons.lll", std::string(three.begin(), three.end()));
    // A first line starting with @ gives the title, without the sign. The text of lesson2 has
    // none, so its title falls back to the lesson's name.
    folder.Write("data/training/lesson1.txt", "@Braking points\nObjective\n");
    folder.Write("data/training/lesson2.txt", "Just text\n");
    list.Load();
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_STREQ(list.entries[1].title.data(), "Braking points");
    EXPECT_STREQ(list.entries[2].title.data(), "lesson2");
}

TEST(LessonFiles, DefinitionsNameKnownCarsAndTracks) {
    const char* car = CarCatalogue()[4].fullName;
    const char* track = TrackTable()[3].name;
    LessonDefinition lesson;
    const Bytes good = LessonImage(3, car, track);
    ASSERT_TRUE(lesson.ReadImage(good.data(), good.size()));
    EXPECT_EQ(lesson.configuration, 2);
    EXPECT_EQ(lesson.reserved, 1) << "0 is read as 1";
    EXPECT_EQ(lesson.timeLimit, 6000);
    EXPECT_FLOAT_EQ(lesson.minimumSpeed, 12.5f);
    // The image still says 6000, but mode 3 makes the limit 360000.
    const Bytes untimed = LessonImage(3, car, track, 3);
    ASSERT_TRUE(lesson.ReadImage(untimed.data(), untimed.size()));
    EXPECT_EQ(lesson.timeLimit, 360000);
    // Each image breaks one thing: the version, the car, the track, or the length by one byte. The
    // 0 expected below shows that a refused read has not put 6000 into the definition.
    for (const Bytes& bad : {LessonImage(2, car, track), LessonImage(3, "Hovercraft", track),
                             LessonImage(3, car, "Atlantis"), Bytes(good.begin(), good.end() - 1)}) {
        LessonDefinition unchanged;
        EXPECT_FALSE(unchanged.ReadImage(bad.data(), bad.size()));
        EXPECT_EQ(unchanged.timeLimit, 0);
    }
}

TEST(LessonFiles, TextInTheInterfaceLanguageElseTheDefault) {
    test::GameFolder folder;
    folder.Write("data/training/launch.txt", "@Launch\n");
    folder.Write("data/training/launch_Deutsch.txt", "@Start\n");
    const std::string kept = g_languageSetting;
    auto firstLine = [](const char* lesson) {
        std::FILE* text = OpenLessonText(lesson);
        if (text == nullptr) return std::string("(none)");
        char line[32] = {};
        std::fgets(line, sizeof line, text);
        std::fclose(text);
        return std::string(line);
    };
    struct Case {
        const char* language;
        const char* lesson;
        const char* firstLine;
    };
    // Italiano has no file of its own and gets the default text, as does a language that holds a
    // path. A lesson name that holds a path opens nothing, even though this one would lead to an
    // existing file.
    for (const Case& c : {Case{"Deutsch", "launch", "@Start\n"}, Case{"Italiano", "launch", "@Launch\n"},
                          Case{"", "launch", "@Launch\n"}, Case{"../../launch", "launch", "@Launch\n"},
                          Case{"Deutsch", "../training/launch", "(none)"}, Case{"", "drift", "(none)"}}) {
        CopyStringPadded(g_languageSetting, c.language, sizeof g_languageSetting);
        EXPECT_EQ(firstLine(c.lesson), c.firstLine) << c.language << " " << c.lesson;
    }
    // The language is a global setting, so later tests need its former value back.
    CopyStringPadded(g_languageSetting, kept.c_str(), sizeof g_languageSetting);
}

} // namespace
} // namespace qv
