/*
 * Checks how a locale name becomes a numeric language id and which source supplies that name. The
 * first test runs the pure mapping over a table; the fixture tests the lookup in the environment,
 * which it clears beforehand and restores afterwards because the variables belong to the whole
 * process.
 */
#include "platform/user_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::platform {
namespace {

TEST(UserLanguage, LocaleNamesMapToLanguageIds) {
    // The table also pins the fallbacks: case, hyphen and encoding make no difference, de_BE takes
    // the id of de_DE, and plain "pt" that of Portugal. "@euro" is ignored, but "@latin" selects
    // another Serbian id.
    const struct {
        const char* locale;
        LanguageId id;
    } cases[] = {
        // clang-format off
        {"en_US.UTF-8", 0x0409}, {"en_GB.UTF-8", 0x0809}, {"en_AU", 0x0C09},     {"en-GB", 0x0809},
        {"EN_gb", 0x0809},       {"en", 0x0409},          {"de_DE.UTF-8", 0x0407}, {"de_DE@euro", 0x0407},
        {"de_AT", 0x0C07},       {"de_BE", 0x0407},       {"fr_FR", 0x040C},     {"fr_CA", 0x0C0C},
        {"es_ES", 0x0C0A},       {"es_MX", 0x080A},       {"ja_JP.eucJP", 0x0411}, {"ko_KR", 0x0412},
        {"zh_CN.GB18030", 0x0804}, {"zh_SG", 0x1004},     {"zh_TW.UTF-8", 0x0404}, {"zh_HK", 0x0C04},
        {"zh_MO", 0x1404},       {"pt_BR", 0x0416},       {"pt_PT", 0x0816},     {"pt", 0x0816},
        {"sr_RS", 0x281A},       {"sr_RS@latin", 0x241A}, {"sr_BA", 0x1C1A},     {"hr_HR", 0x041A},
        {"hr_BA", 0x101A},       {"bg_BG", 0x0402},       {"gl_ES", 0x0456},     {"nb_NO", 0x0414},
        {"C", 0x0409},           {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},   {"", 0x0409},
        {"xx_YY", kLanguageUnknown},
        // clang-format on
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageIdForLocale(c.locale), c.id) << c.locale;

    // The low ten bits hold the language and the rest the sub-language: 0x0804 splits into 0x04
    // and 2, and 9 shifted up by ten is 0x2400, plus 0x1A gives 0x241A.
    EXPECT_EQ(PrimaryLanguage(0x0804), 0x04);
    EXPECT_EQ(SubLanguage(0x0804), 2);
    EXPECT_EQ(MakeLanguageId(0x1A, 9), 0x241A);
    EXPECT_NE(PrimaryLanguage(kLanguageUnknown), kPrimaryLanguageEnglish);
}

class UserLanguageEnvironment : public testing::Test {
protected:
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // Copied before unsetenv, which may invalidate the pointer. Entries are pushed in the
            // order of kVariables, so TearDown can pair them by index.
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i])
                setenv(kVariables[i], saved[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        SetUserLanguageOverride(std::nullopt);
    }

    std::vector<std::optional<std::string>> saved;
};

TEST_F(UserLanguageEnvironment, FirstSetVariableDecidesAndTheOverrideWins) {
    EXPECT_EQ(UserDefaultLanguageId(), kLanguageEnglishUs);

    // The variables are set from the weakest to the strongest, so each step shows the new one
    // overruling those already there.
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(UserDefaultLanguageId(), 0x040C);
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    EXPECT_EQ(UserDefaultLanguageId(), 0x0407);
    setenv("LC_ALL", "", 1); // empty counts as not set
    EXPECT_EQ(UserDefaultLanguageId(), 0x0407);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(UserDefaultLanguageId(), 0x0411);

    SetUserLanguageOverride(0x0809);
    EXPECT_EQ(UserDefaultLanguageId(), 0x0809);
    // Clearing the override brings back the answer from LC_ALL, so the override must not have
    // replaced it for good.
    SetUserLanguageOverride(std::nullopt);
    EXPECT_EQ(UserDefaultLanguageId(), 0x0411);
}

} // namespace
} // namespace qv::platform
