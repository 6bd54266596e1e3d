// The path's own files: path info (.trs) and path previews (.pth).
#include "world/path_info.h"
#include "world/path_preview.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv {
namespace {

using test::MakeCirclePath;

// Each test gets a fresh instance of this fixture, and so its own folder. The message area is
// global, though, and has to be cleared by hand.
class PathFiles : public ::testing::Test {
protected:
    // Clearing the messages first lets a test count lines from zero. The two .keep files are there
    // so that data/knw and data/smx exist before anything is written into them.
    void SetUp() override {
        g_messageArea = {};
        folder.Write("data/knw/.keep", "");
        folder.Write("data/smx/.keep", "");
    }
    void TearDown() override { g_messageArea = {}; }

    // A learned line on every node, none of it the defaults.
    static void Learn(DrivePath& path) {
        // Node 0 gets laterals -2, -1, 0. Node 2 comes out at -1, 0, 1, the same as the defaults,
        // so there only the shades 0.25 and 0.5 tell learned data from default data.
        for (int32_t i = 0; i < path.NodeCount(); ++i) {
            for (int32_t k = 0; k < kRubberPointCount; ++k) {
                path.nodes[i].rubber[k].lateral = static_cast<float>(i) * 0.5f + static_cast<float>(k) - 2.0f;
                path.nodes[i].rubber[k].shade = static_cast<float>(k) * 0.25f;
            }
        }
    }
    // Default means laterals of exactly -1, 0 and 1 with no shade, on every node. A path without
    // nodes passes as well, so callers need a path that has some.
    static bool HasDefaults(const DrivePath& path) {
        for (const PathNode& node : path.nodes) {
            if (node.rubber[0].lateral != -1.0f || node.rubber[1].lateral != 0.0f ||
                node.rubber[2].lateral != 1.0f)
                return false;
            for (const RubberPoint& point : node.rubber) {
                if (point.shade != 0.0f) return false;
            }
        }
        return true;
    }
    // A path info file whose body is given as raw bytes.
    void WriteInfo(int32_t version, const std::string& body) {
        // The header is six magic bytes and a two-byte version, high byte first: 246 is written as
        // 00 F6. The counts in the body are low byte first.
        folder.Write("data/knw/XX1.trs", std::string(kPathInfoMagic, 6) + static_cast<char>(version >> 8) +
                                             static_cast<char>(version & 0xFF) + body);
    }
    static std::string Live(int32_t slot) { return g_messageArea.live[slot].text; }

    test::GameFolder folder;
    // This names the same file that WriteInfo creates, here spelled with backslashes as the game
    // does.
    const std::string infoName = PathInfoFileName("XX", 1, false);
};

TEST_F(PathFiles, PathInfoNamesCarryTheConfigurationAndDirection) {
    EXPECT_EQ(PathInfoFileName("XX", 1, false), "data\\knw\\XX1.trs");
    EXPECT_EQ(PathInfoFileName("XX", 1, true), "data\\knw\\XX1R.trs");
    EXPECT_EQ(PathInfoFileName("LA", 12, true), "data\\knw\\LA12R.trs");
}

TEST_F(PathFiles, PathInfoReadsBackWhatWasWritten) {
    DrivePath learned = MakeCirclePath(12, 3);
    Learn(learned);
    ASSERT_TRUE(WritePathInfoFile(learned, infoName.c_str()));
    // Every node counts, the pit lane's too: 4 + 15 x 24 bytes after the header.
    EXPECT_EQ(folder.Read("data/knw/XX1.trs").size(), 8u + 4u + 15u * 24u);

    DrivePath path = MakeCirclePath(12, 3);
    ReadPathInfoFile(path, infoName.c_str());
    for (int32_t i = 0; i < path.NodeCount(); ++i) {
        for (int32_t k = 0; k < kRubberPointCount; ++k) {
            // The floats are stored bit for bit, so exact comparison is right here.
            EXPECT_EQ(path.nodes[i].rubber[k].lateral, learned.nodes[i].rubber[k].lateral);
            EXPECT_EQ(path.nodes[i].rubber[k].shade, learned.nodes[i].rubber[k].shade);
        }
    }
    EXPECT_EQ(g_messageArea.lineCount, 0);
}

TEST_F(PathFiles, APathInfoFileForOtherNodesGivesTheDefaultsAndSaysSo) {
    // The saved file covers 15 nodes and the path below has 16. Learning the path first proves
    // that the defaults were put there by the failed read.
    ASSERT_TRUE(WritePathInfoFile(MakeCirclePath(12, 3), infoName.c_str()));
    DrivePath path = MakeCirclePath(12, 4);
    Learn(path);
    ReadPathInfoFile(path, infoName.c_str());
    EXPECT_TRUE(HasDefaults(path));
    ASSERT_EQ(g_messageArea.lineCount, 1);
    EXPECT_EQ(Live(0), "Path info changed");
    EXPECT_EQ(g_messageArea.live[0].colour.red, kColourInfo.red);
}

TEST_F(PathFiles, UnreadablePathInfoGivesTheDefaults) {
    // A node count of 1, low byte first, then 24 zero bytes for the three rubber points of that
    // node.
    const std::string oneNode = std::string("\x01\x00\x00\x00", 4) + std::string(24, '\0');
    struct Case {
        const char* name;
        int32_t version; // -1: no file
        std::string body;
        bool reported;
    };
    // The missing case must stay first, because the later ones leave XX1.trs in the folder. A
    // missing or newer file is passed over silently, while a damaged one is reported. The last
    // case replaces bytes 12 to 15 with 0x7FC00000, a quiet NaN.
    const Case cases[] = {
        {"missing", -1, "", false},
        {"newer", 247, oneNode, false},
        {"truncated", 246, oneNode.substr(0, 20), true},
        {"lateral not a number", 246,
         oneNode.substr(0, 12) + std::string("\x00\x00\xC0\x7F", 4) + oneNode.substr(16), true},
    };
    for (const Case& c : cases) {
        g_messageArea = {};
        if (c.version >= 0) WriteInfo(c.version, c.body);
        // One node, to match the count in oneNode, so a mismatch in node numbers cannot be what
        // brings the defaults back.
        DrivePath path = MakeCirclePath(1, 0, PATH_TIMING);
        Learn(path);
        ReadPathInfoFile(path, infoName.c_str());
        EXPECT_TRUE(HasDefaults(path)) << c.name;
        EXPECT_EQ(g_messageArea.lineCount, c.reported ? 1 : 0) << c.name;
    }
    // The area is cleared only at the start of each round, so the last case's message is still
    // there.
    EXPECT_EQ(Live(0), "Could not load file : ^Ldata\\knw\\XX1.trs");
}

TEST_F(PathFiles, AFailedPathInfoWriteShowsTheName) {
    // No test creates data/nowhere, so the file cannot be opened for writing.
    EXPECT_FALSE(WritePathInfoFile(MakeCirclePath(12), "data\\nowhere\\XX1.trs"));
    ASSERT_EQ(g_messageArea.lineCount, 1);
    EXPECT_EQ(Live(0), "data\\nowhere\\XX1.trs");
}

TEST_F(PathFiles, PreviewsHoldTheDrivenLoop) {
    // 48 nodes of road and 4 of pit lane; the preview must keep only the 48.
    DrivePath path = MakeCirclePath(48, 4);
    path.nodes[3].leftOuterLimit = -12;
    path.nodes[3].rightRoadLimit = 5;
    const std::string name = PathPreviewFileName("HA", 2);
    EXPECT_EQ(name, "data\\smx\\HA2.pth");
    ASSERT_TRUE(WritePathPreview(path, 5, name.c_str()));

    PathPreview preview;
    ASSERT_TRUE(ReadPathPreview(preview, name.c_str()));
    EXPECT_EQ(preview.NodeCount(), 48);
    EXPECT_EQ(preview.startNode, 5);
    EXPECT_EQ(preview.nodes[3].position, path.nodes[3].position);
    EXPECT_EQ(preview.nodes[3].direction.y, path.nodes[3].direction.y);
    EXPECT_EQ(preview.nodes[3].leftOuterLimit, -12.0f);
    EXPECT_EQ(preview.nodes[3].rightRoadLimit, 5.0f);
    // The sum is compared exactly, so it has to add the distances in node order from 0, in float.
    // The modulo adds the closing stretch from node 47 to node 0.
    float length = 0;
    for (int32_t i = 0; i < 48; ++i)
        length += FixedDistance(path.nodes[i].position, path.nodes[(i + 1) % 48].position);
    EXPECT_EQ(preview.circuitLength, length);
    EXPECT_EQ(g_messageArea.lineCount, 0);
}

TEST_F(PathFiles, MissingPreviewsAreEmptyAndDamagedOnesAreReported) {
    PathPreview preview;
    // Stale nodes are put in first, so the zero count shows that a failed read empties the
    // preview.
    preview.nodes.resize(3);
    EXPECT_FALSE(ReadPathPreview(preview, "data\\smx\\HA9.pth"));
    EXPECT_EQ(preview.NodeCount(), 0);
    EXPECT_EQ(g_messageArea.lineCount, 0);

    // A node count the file cannot hold.
    folder.Write("data/smx/HA1.pth", std::string(kPathPreviewMagic, 6) +
                                         std::string("\x00\x00\x10\x00\x00\x00", 6) +
                                         std::string(4 + 40 * 15, '\0'));
    // The file above claims 0x10 = 16 nodes but has room for only 15 records of 40 bytes.
    preview.nodes.resize(3);
    EXPECT_FALSE(ReadPathPreview(preview, "data\\smx\\HA1.pth"));
    EXPECT_EQ(preview.NodeCount(), 0);
    EXPECT_EQ(g_messageArea.lineCount, 1);

    // A road width that is no number: the map could not be drawn from it.
    DrivePath path = MakeCirclePath(8);
    path.nodes[5].rightRoadLimit = std::nanf("");
    // The writer stores the NaN without complaint; it is the reader that refuses it.
    ASSERT_TRUE(WritePathPreview(path, 0, "data\\smx\\HA2.pth"));
    EXPECT_FALSE(ReadPathPreview(preview, "data\\smx\\HA2.pth"));
    EXPECT_EQ(preview.NodeCount(), 0);
    // The area was not cleared in between, so this is one message for each damaged file.
    EXPECT_EQ(g_messageArea.lineCount, 2);
}

} // namespace
} // namespace qv
