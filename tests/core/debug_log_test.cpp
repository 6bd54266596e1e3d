/*
 * Checks the debug log by writing through its free functions and reading the files back from a
 * test::GameFolder. The fixture owns that folder and cuts what it reads into stamp and text, so
 * the tests can compare texts exactly while the time varies. The log's file name is state outside
 * the fixture, which is why it is set again after each test.
 */
#include "core/debug_log.h"

#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

class DebugLog : public ::testing::Test {
protected:
    void TearDown() override { SetLogFileName(""); }

    // The lines of a log file, each split into its time stamp and its text.
    std::vector<std::pair<std::string, std::string>> Lines(const char* file) const {
        std::vector<std::pair<std::string, std::string>> lines;
        std::istringstream content(folder.Read(file));
        for (std::string line; std::getline(content, line);) {
            // The stamp takes 16 characters, as in "Mar 14 12:30:05 " with its closing space. A
            // shorter line gets an empty text, since substr throws when its start lies past the
            // end.
            lines.emplace_back(line.substr(0, 16), line.size() > 16 ? line.substr(16) : "");
        }
        return lines;
    }

    test::GameFolder folder;
};

TEST_F(DebugLog, ResetDeletesTheLogAndEachLineIsStampedAndPlain) {
    folder.Write("deb.log", "left from the last run\n");
    ResetDebugLog();
    EXPECT_EQ(folder.Read("deb.log"), "<missing>");

    const std::string longText(200, 'x');
    const struct {
        std::string text;
        std::string logged;
    } cases[] = {
        {"shutting down", "shutting down"},
        {"^1red ^7white ^9back", "red white back"},
        {"a caret ^^ stays", "a caret ^ stays"},
        {"Ann^8 connected (^LZoe^8)", "Ann connected (Zoe)"}, // no code-page codes either
        {longText, longText.substr(0, kLogLineLength)},
        {"^3" + longText, longText.substr(0, kLogLineLength)},
    };
    for (const auto& entry : cases) EXPECT_TRUE(LogLine(entry.text.c_str()));
    LogVersion();

    const auto lines = Lines("deb.log");
    // The extra line comes from LogVersion. A mismatch must stop the test here, because the loop
    // below indexes lines by case number.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    const std::regex stamp("[A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ");
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i].first, stamp)) << lines[i].first;
        EXPECT_EQ(lines[i].second, cases[i].logged);
    }
    EXPECT_EQ(lines.back().second, "QVR : 0.5Z18");
}

TEST_F(DebugLog, NamedLogIsStartedAfreshAndTakesEveryLine) {
    folder.Write("race.log", "old\n");
    StartNamedLog("race.log");
    LogF("tables %d", 2);
    // Naming a log redirects LogF: the text lands in race.log and deb.log is not even created.
    EXPECT_EQ(folder.Read("deb.log"), "<missing>");
    const auto lines = Lines("race.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].second, "QVR : 0.5Z18");
    EXPECT_EQ(lines[1].second, "tables 2");

    // A name the log cannot be opened under: nothing happens.
    SetLogFileName("missing-folder/x.log");
    EXPECT_FALSE(LogLine("lost"));
}

TEST_F(DebugLog, ErrorBoxesAreLoggedOnceTheLogIsReset) {
    ResetDebugLog();
    ::testing::internal::CaptureStderr();
    ShowErrorBox("Could not load font");
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Could not load font"), std::string::npos);
    const auto lines = Lines("deb.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "Could not load font");
}

} // namespace
} // namespace qv
