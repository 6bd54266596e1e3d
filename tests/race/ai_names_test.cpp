#include "race/ai_names.h"

#include "core/data_file.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv {
namespace {

class AiNames : public ::testing::Test {
protected:
    // Every test starts from the default table, whatever ran before it.
    void SetUp() override { SetDefaultAiNames(g_aiNames); }
    void TearDown() override { SetDefaultAiNames(g_aiNames); }

    // A drv.nam whose records hold the given 32-byte name and plate fields.
    static void WriteFile(int32_t version, int32_t count, int32_t records, const char* nameField = nullptr) {
        DataFile stream;
        ASSERT_TRUE(CreateDataFile(stream, nullptr, kAiNamesPath, kAiNamesMagic, version));
        WriteDataU8(stream, count);
        WriteDataZeros(stream, 0);
        for (int32_t i = 0; i < 3; ++i) WriteDataU8(stream, 0);
        for (int32_t i = 0; i < records; ++i) {
            char field[32] = {};
            if (nameField)
                std::memcpy(field, nameField, std::min<size_t>(std::strlen(nameField), 32));
            else
                std::snprintf(field, sizeof field, "Racer %d", i + 1);
            WriteDataBytes(stream, field, sizeof field);
            WriteDataU8(stream, i == 0 ? 7 : 0); // any non-zero model is 1
            for (int32_t b = 0; b < 3; ++b) WriteDataU8(stream, 10 + b);
        }
        ASSERT_TRUE(CloseDataFile(stream));
    }

    test::GameFolder folder;
};

TEST_F(AiNames, AShortFileKeepsTheDefaultsOfTheRest) {
    folder.Write("data/misc/.keep", "");
    WriteFile(kAiNamesVersion, 12, 12);
    LoadAiNames();
    AiNameTable defaults;
    SetDefaultAiNames(defaults);
    EXPECT_STREQ(g_aiNames[0].name, "Racer 1");
    EXPECT_EQ(g_aiNames[0].model, 1);
    EXPECT_EQ(g_aiNames[0].spare[2], 12);
    EXPECT_STREQ(g_aiNames[11].name, "Racer 12");
    for (int32_t i = 12; i < kAiNameCount; ++i) EXPECT_STREQ(g_aiNames[i].name, defaults[i].name);
}

TEST_F(AiNames, ALongNameIsCutTo23Characters) {
    folder.Write("data/misc/.keep", "");
    WriteFile(kAiNamesVersion, 20, 20, "Abcdefghijklmnopqrstuvwxyz1234");
    LoadAiNames();
    EXPECT_STREQ(g_aiNames[5].name, "Abcdefghijklmnopqrstuvw");
    EXPECT_EQ(std::string(g_aiNames[5].plate, 6), "yz1234");
}

TEST_F(AiNames, OldShortOrMissingFilesGiveTheDefaults) {
    AiNameTable defaults;
    SetDefaultAiNames(defaults);
    folder.Write("data/misc/.keep", "");
    for (int32_t version : {245, 248}) {
        WriteFile(version, 20, 20);
        LoadAiNames();
        EXPECT_STREQ(g_aiNames[0].name, defaults[0].name) << version;
    }
    WriteFile(kAiNamesVersion, 20, 19); // one record short
    LoadAiNames();
    EXPECT_STREQ(g_aiNames[0].name, defaults[0].name);
}

TEST_F(AiNames, SavedNamesComeBack) {
    SetDefaultAiNames(g_aiNames);
    std::strcpy(g_aiNames[19].name, "Zed");
    g_aiNames[19].model = 1;
    g_aiNames[19].spare = {1, 2, 3};
    ASSERT_TRUE(SaveAiNames());
    SetDefaultAiNames(g_aiNames);
    LoadAiNames();
    EXPECT_STREQ(g_aiNames[19].name, "Zed");
    EXPECT_EQ(g_aiNames[19].model, 1);
    EXPECT_EQ(g_aiNames[19].spare[1], 2);
    EXPECT_EQ(FindAiNameIndex("zED"), 19);
    EXPECT_EQ(FindAiNameIndex("nobody"), 0);
}

TEST_F(AiNames, DefaultNamesAreDistinctAndFitTheirFields) {
    AiNameTable names;
    SetDefaultAiNames(names);
    for (int32_t i = 0; i < kAiNameCount; ++i) {
        EXPECT_GT(std::strlen(names[i].name), 3u);
        EXPECT_EQ(names[i].plate[kAiPlateSize - 1], '\0');
        for (int32_t j = 0; j < i; ++j) EXPECT_STRNE(names[i].name, names[j].name);
    }
}

// An AI joins in the first driver of its name's model choice; a lookup that
// knows no such driver gives a record past the bodies (seated as the first driver).
TEST_F(AiNames, AnAiJoinsInTheDriverBodyOfItsModelChoice) {
    int32_t secondBody = 0;
    for (const AiNameRecord& record : g_aiNames) secondBody += record.model;
    EXPECT_GE(secondBody, 6); // about a third of the defaults
    EXPECT_LE(secondBody, 7);

    g_aiNames[3].model = 1;
    g_aiNames[4].model = 0;
    SetAiDriverBodyLookup(nullptr);
    EXPECT_EQ(AiDriverBody(3), 1); // no bodies yet: the choice itself
    SetAiDriverBodyLookup([](int32_t choice) { return choice == 1 ? 5 : 2; });
    EXPECT_EQ(AiDriverBody(3), 5);
    EXPECT_EQ(AiDriverBody(4), 2);
    EXPECT_EQ(AiDriverBody(kAiNameCount), AiDriverBody(0)); // outside the table: record 0's choice
    EXPECT_EQ(AiDriverBody(-1), AiDriverBody(0));
    SetAiDriverBodyLookup(nullptr);
}

} // namespace
} // namespace qv
