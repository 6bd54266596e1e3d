// interface_cfg.txt: the interface's opacities and colours, in a game folder of their own.
#include "tests/support/game_folder.h"
#include "ui/interface_colours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

namespace qv {
namespace {

// Checks how the interface's colours file is read into the global g_interfaceColours and written
// back. The tests put text in a game folder, call LoadInterfaceColours and look at both the plain
// values and the packed ones derived from them. As that state is global and outlives a test,
// TearDown deletes whatever stands at the file's path, even a directory, and loads once more.
class InterfaceColourFile : public testing::Test {
protected:
    void TearDown() override {
        std::filesystem::remove_all(folder.Path() / kInterfaceColoursFile);
        LoadInterfaceColours(); // the defaults again
    }
    test::GameFolder folder;
};

TEST_F(InterfaceColourFile, MissingKeysKeepTheirDefaults) {
    LoadInterfaceColours();
    // A reference to the global, so the checks after the second load see the new values.
    const InterfaceColours& c = g_interfaceColours;
    EXPECT_FLOAT_EQ(c.buttonOpacity, 0.4f);
    // The opacity also sits as a byte in the top eight bits: 0.4 * 255 = 102.
    EXPECT_EQ(c.buttonAlpha, 102u << 24);
    EXPECT_EQ(c.titleGrey.red, 218);
    EXPECT_EQ(c.packedMarkers[3], 0xFF20E020u); // own car

    // The one line has no newline at its end and must still be read.
    folder.Write(kInterfaceColoursFile, "Button Col 10 20 30");
    LoadInterfaceColours();
    EXPECT_EQ(c.buttonCol.red, 10);
    EXPECT_EQ(c.buttonCol.green, 20);
    EXPECT_EQ(c.buttonCol.blue, 30);
    EXPECT_EQ(c.bigCol.red, 5);
    EXPECT_EQ(c.textString.blue, 236);
    EXPECT_FLOAT_EQ(c.bigOpacity, 0.3f);
}

TEST_F(InterfaceColourFile, OpacitiesAreLimitedToZeroToOne) {
    struct Case {
        const char* text;
        float opacity;
    };
    // Finite values are clamped, while nan and inf fall back to the default 0.3.
    const Case cases[] = {{"2.5", 1.0f}, {"-1", 0.0f}, {"nan", 0.3f}, {"inf", 0.3f}, {"0.55", 0.55f}};
    for (const Case& c : cases) {
        folder.Write(kInterfaceColoursFile, std::string("junk before the key Big Opacity ") + c.text + "\n");
        LoadInterfaceColours();
        EXPECT_FLOAT_EQ(g_interfaceColours.bigOpacity, c.opacity) << c.text;
        // Rounded to the nearest byte: 0.55 * 255 = 140.25 gives 140.
        EXPECT_EQ(g_interfaceColours.bigAlpha >> 24, static_cast<uint32_t>(std::lround(c.opacity * 255))) << c.text;
    }
}

TEST_F(InterfaceColourFile, TheFileIsWrittenKeyByKeyAndReadBack) {
    folder.Write(kInterfaceColoursFile, "Own Car 1 2 3\nButton Opacity 0.25\n");
    LoadInterfaceColours();
    ASSERT_TRUE(SaveInterfaceColours());
    std::istringstream lines(folder.Read(kInterfaceColoursFile));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) ++count;
    EXPECT_EQ(count, 22);
    const std::string text = folder.Read(kInterfaceColoursFile);
    // rfind from position 0 returning 0 means the text starts with these lines.
    EXPECT_EQ(text.rfind("Big Opacity 0.30\nBig Col 5 0 0\nButton Opacity 0.25\nButton Col 200 200 200\n", 0), 0u);
    EXPECT_NE(text.find("\nOwn Car 1 2 3\nAI Behind 48 48 240\n"), std::string::npos);
    EXPECT_NE(text.find("\nCar Lap Behind 208 96 0\n"), std::string::npos);
    // An unwritable file is not written, and that is all.
    std::filesystem::remove(folder.Path() / kInterfaceColoursFile);
    // A directory at the file's path makes opening it for writing fail.
    std::filesystem::create_directory(folder.Path() / kInterfaceColoursFile);
    EXPECT_FALSE(SaveInterfaceColours());
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / kInterfaceColoursFile));
    LoadInterfaceColours();
    // Back from the 0.25 read earlier, as a directory yields no keys.
    EXPECT_FLOAT_EQ(g_interfaceColours.buttonOpacity, 0.4f);
}

} // namespace
} // namespace qv
