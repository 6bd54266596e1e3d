#include "core/settings.h"

#include "core/debug_log.h"
#include "core/exit_codes.h"
#include "core/language_files.h"
#include "core/string_helpers.h"
#include "platform/secrets.h"
#include "platform/user_language.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qv {
namespace {

using platform::MakeLanguageId;

// Every test runs in its own game folder with its own secret key, as an
// English-speaking user.
class Settings : public testing::Test {
protected:
    void SetUp() override {
        platform::SetSecretKeyFolder(folder / "config");
        platform::SetUserLanguageOverride(platform::kLanguageEnglishUs);
    }
    void TearDown() override {
        // Leave the defaults of an English user behind for other tests.
        platform::SetUserLanguageOverride(platform::kLanguageEnglishUs);
        std::filesystem::remove("cfg.txt");
        ReadConfigFile();
        platform::SetUserLanguageOverride(std::nullopt);
        platform::SetSecretKeyFolder("");
    }

    // Reads cfg.txt holding `content` ("" with no file at all).
    void ReadFile(const std::string& content) {
        if (!content.empty()) folder.Write("cfg.txt", content);
        ReadConfigFile();
    }

    // The bytes of every key's setting, in table order.
    static std::vector<std::string> SettingBytes() {
        std::vector<std::string> values;
        for (const ConfigKey& key : ConfigKeyTable()) {
            values.emplace_back(static_cast<const char*>(key.value), key.valueSize);
        }
        return values;
    }

    test::GameFolder folder;
};

TEST_F(Settings, DefaultsWrittenAndReadAgainChangeOnlyTheModemType) {
    ReadFile("");
    const std::vector<std::string> defaults = SettingBytes();
    EXPECT_EQ(g_settings.modemType, 0);

    WriteConfigFile();
    ReadConfigFile();

    const std::vector<std::string> reread = SettingBytes();
    for (size_t k = 0; k < defaults.size(); ++k) {
        const std::string key = ConfigKeyTable()[k].text;
        if (key == "Modem Type ") continue;
        EXPECT_EQ(defaults[k], reread[k]) << key;
    }
    // Its default lies below its range, so reading clamps it.
    EXPECT_EQ(g_settings.modemType, 3);
}

TEST_F(Settings, ChangedSettingsSurviveWritingAndReading) {
    ReadFile("");
    g_settings.welcomeZ = 0;
    g_settings.kbLimitMul = 1.15f;
    g_settings.lspg = 0.037f;
    g_settings.screenFlags = 0x400 | 0x10;
    SetRgbColour(g_settings.dashColours[2], 1, 2, 3);
    g_settings.displayModeSlots[1] = {0, 75, 1600, 900};
    CopyStringPadded(g_settings.setupName, "quali_dry", sizeof g_settings.setupName);
    CopyStringPadded(g_settings.mapName, "Lakeside", sizeof g_settings.mapName);
    CopyStringPadded(g_languageSetting, "Deutsch", sizeof g_languageSetting);
    g_settings.fuelStart = 77;
    const std::vector<std::string> changed = SettingBytes();

    WriteConfigFile();
    ReadConfigFile();

    for (size_t k = 0; k < changed.size(); ++k) {
        if (std::string(ConfigKeyTable()[k].text) == "Modem Type ") continue;
        EXPECT_EQ(changed[k], SettingBytes()[k]) << ConfigKeyTable()[k].text;
    }
}

// Copies a text into a fixed field.
template <size_t N> void Set(char (&field)[N], const char* text) {
    CopyStringPadded(field, text, N);
}

TEST_F(Settings, PasswordsAreStoredProtectedInAnOwnerOnlyFile) {
    ReadFile("");
    Set(g_settings.serverPass, "joinme");
    Set(g_settings.gamePass, "hostsecret");
    Set(g_settings.gameAdmin, "admin!pass 15ch");
    WriteConfigFile();

    const std::string text = folder.Read("cfg.txt");
    for (const char* secret : {"joinme", "hostsecret", "admin!pass"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    for (const char* key : {"Server Pass ", "Game Pass ", "Game Admin "}) {
        EXPECT_NE(text.find(std::string("\n") + key + "~qvs1:"), std::string::npos) << key;
    }
    struct stat status {};
    ASSERT_EQ(stat("cfg.txt", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    Set(g_settings.gamePass, "");
    ReadConfigFile();
    EXPECT_STREQ(g_settings.serverPass, "joinme");
    EXPECT_STREQ(g_settings.gamePass, "hostsecret");
    EXPECT_STREQ(g_settings.gameAdmin, "admin!pass 15ch");
}

TEST_F(Settings, AnExistingFileIsMadeOwnerOnlyWhenWritten) {
    folder.Write("cfg.txt", "Show FPS 2\n");
    ASSERT_EQ(chmod("cfg.txt", 0644), 0);
    ReadConfigFile();
    WriteConfigFile();
    struct stat status {};
    ASSERT_EQ(stat("cfg.txt", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(Settings, PlainPasswordsAreReadAndUnreadableProtectedOnesAreCleared) {
    ReadFile("Game Pass plain words\n"
             "Server Pass ~qvs1:AAAAnotavalidsealAAAA\n"
             "Game Admin 0123456789abcdefghij\n");
    EXPECT_STREQ(g_settings.gamePass, "plain words");
    EXPECT_STREQ(g_settings.serverPass, "");
    EXPECT_STREQ(g_settings.gameAdmin, "0123456789abcde"); // a plain text keeps its 15 characters
    const std::string log = folder.Read("deb.log");
    EXPECT_NE(log.find("Server Pass"), std::string::npos);
    EXPECT_EQ(log.find("notavalidseal"), std::string::npos);
}

TEST_F(Settings, WritingRestoresTheValuesOfOutsidePrograms) {
    ReadFile("MP Speedup Opt 0\n");
    KeepUserMpSpeedupOpt();
    g_settings.mpSpeedupOpt = 1; // changed by a RaceLink program
    KeepUserMpSpeedupOpt();      // a second change keeps the first value
    g_settings.motionFeedMode = 3;
    g_settings.dashFeedMode = 3;
    WriteConfigFile();

    const std::string text = folder.Read("cfg.txt");
    EXPECT_NE(text.find("\nMP Speedup Opt 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nMotionFeed Mode 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nDashFeed Mode 0\n"), std::string::npos);
    EXPECT_EQ(g_settings.motionFeedMode, 0);
}

struct ReadCase {
    const char* name;
    const char* file;
    std::function<void()> check;
};

TEST_F(Settings, ReadingMatchesKeysAndKeepsValuesInRange) {
    const ReadCase cases[] = {
        {"a key that is the tail of a longer one sets only the longer", "Editor Options 6\n",
         [] {
             EXPECT_EQ(g_settings.editorOptions, 6);
             EXPECT_EQ(g_settings.options, 1);
         }},
        {"the shorter key alone", "Options 5\n",
         [] {
             EXPECT_EQ(g_settings.options, 5);
             EXPECT_EQ(g_settings.editorOptions, 0);
         }},
        {"keys in any order, text between them skipped", "junk Show FPS 2 more junk\nSky Res 0\n",
         [] {
             EXPECT_EQ(g_settings.showFps, 2);
             EXPECT_EQ(g_settings.skyRes, 0);
         }},
        {"a key is case sensitive", "show fps 2\n", [] { EXPECT_EQ(g_settings.showFps, 1); }},
        {"an int below its range", "Min Frame Time 5\n", [] { EXPECT_EQ(g_settings.minFrameTime, 10); }},
        {"an int above its range", "Next Shot 99999999999999\n",
         [] { EXPECT_EQ(g_settings.nextShot, 99999999); }},
        {"a masked int keeps the mask's bits", "Screen Flags 1\nEditor Options 5\n",
         [] {
             EXPECT_EQ(g_settings.screenFlags, 0);
             EXPECT_EQ(g_settings.editorOptions, 4);
         }},
        {"an unclamped int", "TrackEd Speed -7\n", [] { EXPECT_EQ(g_settings.trackEdSpeed, -7); }},
        {"a strategy byte", "Fuel Start 500\nStrategy 0\n",
         [] {
             EXPECT_EQ(g_settings.fuelStart, 100);
             EXPECT_EQ(g_settings.strategy, 0);
         }},
        {"floats are clamped", "Thr Brk Rate 50\nKB Limit Mul 0.1\nSCREEN_CX -0.25\n",
         [] {
             EXPECT_EQ(g_settings.thrBrkRate, 10.0f);
             EXPECT_EQ(g_settings.kbLimitMul, 0.4f);
             EXPECT_EQ(g_settings.screenCx, -0.25f);
         }},
        {"a value that is no number keeps the default", "FF Strength nan\nMain LOD inf\nShow FPS x\n",
         [] {
             EXPECT_EQ(g_settings.ffStrength, 50.0f);
             EXPECT_EQ(g_settings.mainLod, 0.8f);
             EXPECT_EQ(g_settings.showFps, 1);
         }},
        {"the modem type is clamped into its range", "Modem Type 0\n",
         [] { EXPECT_EQ(g_settings.modemType, 3); }},
        {"colours are clamped, a short colour keeps the rest", "Ground 300 -5 7\nBackground 1 2\n",
         [] {
             EXPECT_EQ(g_settings.ground.red, 255);
             EXPECT_EQ(g_settings.ground.green, 0);
             EXPECT_EQ(g_settings.ground.blue, 7);
             EXPECT_EQ(g_settings.background.red, 1);
             EXPECT_EQ(g_settings.background.green, 2);
             EXPECT_EQ(g_settings.background.blue, 30);
         }},
        {"a mode", "INFO_F9 0 60 1920 1080\n",
         [] {
             EXPECT_EQ(g_settings.displayModeSlots[0].refreshRate, 60);
             EXPECT_EQ(g_settings.displayModeSlots[0].width, 1920);
         }},
        {"a long text is cut and its line read to the end",
         "Game Name 0123456789012345678901234567890123 Flip 1\n",
         [] {
             EXPECT_STREQ(g_settings.gameName, "0123456789012345678901234567890");
             EXPECT_EQ(g_settings.flip, 0);
         }},
        {"control characters are dropped from texts",
         "Game Name a\tb\x01"
         "c\r\n",
         [] { EXPECT_STREQ(g_settings.gameName, "abc"); }},
        {"a long file name stops at its size and the rest is read as text",
         "Welcome Z 0\nSetup Name abcdefghijklmnoFlip 1\n",
         [] {
             EXPECT_STREQ(g_settings.setupName, "abcdefghijklmno");
             EXPECT_EQ(g_settings.flip, 1);
         }},
        {"file names lose the characters files cannot hold", "Ply Name a/b\\c:d*e?f\"g<h>i|j\n",
         [] { EXPECT_STREQ(g_settings.plyName, "abcdefghij"); }},
        {"Welcome Z 1 keeps the track from the file", "Welcome Z 1\nMap Name Pinecrest\n",
         [] { EXPECT_STREQ(g_settings.mapName, "Harbour Ring"); }},
        {"Welcome Z 0 reads it", "Welcome Z 0\nMap Name Pinecrest\nSelected Car Falco GT\n",
         [] {
             EXPECT_STREQ(g_settings.mapName, "Pinecrest");
             EXPECT_STREQ(g_settings.selectedCar, "Falco GT");
         }},
        {"an empty held name keeps the default", "Welcome Z 0\nMap Name \nSelected Car \n",
         [] {
             EXPECT_STREQ(g_settings.mapName, "Harbour Ring");
             EXPECT_STREQ(g_settings.selectedCar, "Moray Hatch");
         }},
        {"a file of another version opens the RaceLink window", "Version 0.5Z17\nWindowed Link 0\n",
         [] { EXPECT_EQ(g_settings.windowedLink, 1); }},
        {"a file of this version keeps it closed", "Version 0.5Z18\nWindowed Link 0\n",
         [] { EXPECT_EQ(g_settings.windowedLink, 0); }},
        {"an old version on an English system keeps the language", "Version 0.5Y\nLanguage Deutsch\n",
         [] { EXPECT_STREQ(g_languageSetting, "Deutsch"); }},
        {"English is built in", "Language eNGLISH\n", [] { EXPECT_STREQ(g_languageSetting, ""); }},
        {"no MP Filter key gives the default filter", "Show FPS 1\n",
         [] { EXPECT_EQ(g_settings.mpFilter, 0xD4); }},
        {"an MP Filter key loses bit 0x20", "MP Filter 252\n", [] { EXPECT_EQ(g_settings.mpFilter, 0xDC); }},
        {"a mip filter that is no power of two", "Mip Filter 3\n",
         [] { EXPECT_EQ(g_settings.mipFilter, 0); }},
        {"a mip filter that is", "Mip Filter 8\n", [] { EXPECT_EQ(g_settings.mipFilter, 8); }},
        {"helmet skins follow the skin downloads until set", "Auto Get Skins 2\n",
         [] { EXPECT_EQ(g_settings.helmetSkins, 2); }},
        {"helmet skins once set", "Auto Get Skins 2\nHelmet Skins 0\n",
         [] { EXPECT_EQ(g_settings.helmetSkins, 0); }},
        {"derived values", "Main LOD 0.5\nEditor FOV 90\n",
         [] {
             EXPECT_FLOAT_EQ(g_configDerived.lodScale, 2.0f);
             EXPECT_FLOAT_EQ(g_configDerived.editorViewWidthFactor, 2.0f);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReadFile(c.file);
        c.check();
    }
}

TEST_F(Settings, FilesOfOldVersionsChooseTheLanguageOfDoubleByteSystemsAgain) {
    platform::SetUserLanguageOverride(MakeLanguageId(0x11, 1)); // Japanese
    ReadFile("Version 0.5Y\nLanguage Deutsch\n");
    EXPECT_STREQ(g_languageSetting, "Japanese");

    // Only the versions before the double-byte fonts.
    ReadFile("Version 0.5Z\nLanguage Deutsch\n");
    EXPECT_STREQ(g_languageSetting, "Deutsch");
}

TEST_F(Settings, AnEmptyLanguageIsChosenFromTheUsersLanguage) {
    const struct {
        platform::LanguageId user;
        const char* language;
    } cases[] = {
        {MakeLanguageId(0x07, 1), "Deutsch"},
        {MakeLanguageId(0x16, 2), "Portuguese"}, // Portugal
        {MakeLanguageId(0x16, 1), "Brazilian"},  // Brazil
        {MakeLanguageId(0x16, 3), "Portuguese"}, // neither: the first row
        {MakeLanguageId(0x1A, 1), "Croatian"},
        {MakeLanguageId(0x1A, 2), "Serbian"},
        {MakeLanguageId(0x04, 1), "Traditional_Chinese"}, // Taiwan
        {MakeLanguageId(0x04, 2), "Simplified_Chinese"},  // China
        {MakeLanguageId(0x09, 1), ""},                    // English
        {platform::kLanguageUnknown, ""},
    };
    for (const auto& c : cases) {
        platform::SetUserLanguageOverride(c.user);
        ReadFile("");
        EXPECT_STREQ(g_languageSetting, c.language) << std::hex << c.user;
    }
}

TEST_F(Settings, LinesNamingNoKeyAreCountedOnceAndTheOthersStillRead) {
    ResetDebugLog();
    ReadFile("Show FPS 2\n\x01\x02garbage\n  \n\nrubbish\r\nSky Res 0\nno key here");
    EXPECT_EQ(g_settings.showFps, 2);
    EXPECT_EQ(g_settings.skyRes, 0);
    const std::string log = folder.Read("deb.log");
    EXPECT_NE(log.find("cfg.txt : 3 lines could not be read and are ignored"), std::string::npos) << log;

    std::filesystem::remove("deb.log");
    ReadFile("Show FPS 2\n");
    EXPECT_EQ(folder.Read("deb.log").find("ignored"), std::string::npos);
}

TEST_F(Settings, AFailedSaveIsReportedAndKeepsTheOldFile) {
    ResetDebugLog();
    ResetExitCode();
    folder.Write("cfg.txt", "Show FPS 2\n");
    std::filesystem::permissions(folder.Path() / "cfg.txt",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteConfigFile());
    const std::string terminal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(folder.Read("cfg.txt"), "Show FPS 2\n");
    EXPECT_EQ(ExitCode(), kExitSettingsNotSaved);
    const std::string expected =
        "Could not save " + (folder / "cfg.txt") + " : the file on disk is unchanged";
    EXPECT_EQ(terminal, expected + "\n");
    EXPECT_NE(folder.Read("deb.log").find(expected), std::string::npos);

    // An earlier code is kept; a folder named cfg.txt is not replaced either.
    std::filesystem::remove(folder.Path() / "cfg.txt");
    std::filesystem::create_directory(folder.Path() / "cfg.txt");
    ResetExitCode();
    KeepExitCode(kExitStartupFailure);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteConfigFile());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ExitCode(), kExitStartupFailure);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "cfg.txt"));
    std::filesystem::remove(folder.Path() / "cfg.txt");
    ResetExitCode();
}

TEST(SettingsKeyTable, EveryKeyCanBeMatched) {
    // A key that ends with another key must come before it, or the shorter
    // one would always be found in its place.
    const auto keys = ConfigKeyTable();
    for (size_t a = 0; a < keys.size(); ++a) {
        const std::string longer = keys[a].text;
        ASSERT_FALSE(longer.empty());
        EXPECT_EQ(longer.back(), ' ') << longer;
        for (size_t b = 0; b < a; ++b) {
            const std::string shorter = keys[b].text;
            const bool isTail = longer.size() >= shorter.size() &&
                                longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0;
            EXPECT_FALSE(isTail) << '"' << longer << "\" can never match: \"" << shorter << "\" comes first";
        }
    }
}

} // namespace
} // namespace qv
