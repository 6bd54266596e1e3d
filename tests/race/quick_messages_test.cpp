/*
 * Runs the loader and saver of the function key texts against files in a test game folder.
 * WriteFile builds a file with a chosen version and number of texts; the tests load it into the
 * global table g_functionKeyTexts and read slots back through FunctionKeyTextAt. TearDown clears
 * the table, so no text reaches the next test.
 */
#include "race/quick_messages.h"

#include "core/data_file.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

class QuickMessages : public ::testing::Test {
protected:
    void SetUp() override { folder.Write("data/misc/.keep", ""); }
    void TearDown() override { g_functionKeyTexts = {}; }

    // A file of `count` texts "text <n>", the first one filling its whole field.
    static void WriteFile(int32_t version, int32_t count) {
        DataFile stream;
        ASSERT_TRUE(CreateDataFile(stream, nullptr, kQuickMessagesPath, kQuickMessagesMagic, version));
        for (int32_t i = 0; i < count; ++i) {
            std::string text =
                i == 0 ? std::string(kFunctionKeyTextSize, 'x') : "text " + std::to_string(i + 1);
            // Zero bytes pad each text to the same width. The first one fills its field and has no
            // terminator, so 63 characters are expected back.
            text.resize(kFunctionKeyTextSize);
            WriteDataBytes(stream, text.data(), text.size());
        }
        ASSERT_TRUE(CloseDataFile(stream));
    }

    test::GameFolder folder;
};

TEST_F(QuickMessages, OlderFilesFillTheFirstSlotsAndKeepTheDefaultsOfTheRest) {
    WriteFile(248, 16);
    LoadFunctionKeyMessages();
    EXPECT_EQ(std::string(FunctionKeyTextAt(0)), std::string(63, 'x'));
    EXPECT_STREQ(FunctionKeyTextAt(15), "text 16");
    EXPECT_STREQ(FunctionKeyTextAt(16), "/press up");
    EXPECT_STREQ(FunctionKeyTextAt(23), "/exit");
    EXPECT_STREQ(FunctionKeyTextAt(24), "");

    WriteFile(250, 32);
    LoadFunctionKeyMessages();
    EXPECT_STREQ(FunctionKeyTextAt(31), "text 32");
    EXPECT_EQ(g_functionKeyTexts[31].origin, ORIGIN_FUNCTION_KEY);
}

TEST_F(QuickMessages, MissingTooOldOrShortFilesGiveTheDefaults) {
    LoadFunctionKeyMessages();
    EXPECT_STREQ(FunctionKeyTextAt(0), ":)");
    EXPECT_STREQ(FunctionKeyTextAt(14), "/w pb");
    // Versions 247 and 251 are refused even with 32 texts, and version 250 with 31 is one short.
    // Slot 1 would read "text 2" if such a file got through.
    struct Case {
        int32_t version;
        int32_t count;
    } cases[] = {{247, 32}, {250, 31}, {249, 19}, {251, 32}};
    for (const Case& c : cases) {
        WriteFile(c.version, c.count);
        LoadFunctionKeyMessages();
        EXPECT_STREQ(FunctionKeyTextAt(1), ":-)") << c.version << " " << c.count;
    }
}

TEST_F(QuickMessages, RemoteCommandsAreNotSaved) {
    LoadFunctionKeyMessages();
    SetFunctionKeyText(8, "/exec something", ORIGIN_RACELINK);
    SetFunctionKeyText(9, "hello from a program", ORIGIN_RACELINK);
    SetFunctionKeyText(10, "/echo mine", ORIGIN_TYPED);
    ASSERT_TRUE(SaveFunctionKeyMessages());
    // Clearing the table means the texts checked below come from the load, not from the calls
    // above.
    g_functionKeyTexts = {};
    LoadFunctionKeyMessages();
    EXPECT_STREQ(FunctionKeyTextAt(8), "");
    EXPECT_STREQ(FunctionKeyTextAt(9), "hello from a program");
    EXPECT_STREQ(FunctionKeyTextAt(10), "/echo mine");
    EXPECT_STREQ(FunctionKeyTextAt(23), "/exit");
}

} // namespace
} // namespace qv
