// The screen settings file (views.bin) and the per-car view files (.cvw):
// round trips, version gates, damaged files and values that are not finite.
#include "core/data_file.h"
#include "scene/custom_views.h"
#include "scene/view_settings.h"
#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// The bytes of a data file: magic, version high byte first, then the body.
class Bytes {
public:
    Bytes(const char* magic, int32_t version) {
        data.assign(magic, magic + 6);
        data.push_back(static_cast<uint8_t>(version >> 8));
        data.push_back(static_cast<uint8_t>(version));
    }
    Bytes& U8(uint32_t v) {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& F32(float f) {
        int32_t v = 0;
        std::memcpy(&v, &f, 4);
        return I32(v);
    }
    void Save(const fs::path& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    std::vector<uint8_t> data;
};

std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ViewFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories("data/misc");
        fs::create_directories("data/views");
        SetDefaultViewSettings();
        g_customViews = CustomViews();
    }
    void TearDown() override {
        SetDefaultViewSettings();
        g_customViews = CustomViews();
    }
    test::GameFolder folder;
};

// A views.bin record as the file holds it.
Bytes& Record(Bytes& b, uint8_t equal, uint8_t fullWidth, int32_t left, int32_t right, float fov, float bezel,
              int32_t mainWidth, float angle, float centre) {
    b.U8(equal).U8(fullWidth).U8(0).U8(0).I32(left).I32(right).I32(0).F32(fov).F32(bezel).I32(mainWidth).I32(1024);
    return b.F32(angle).F32(centre).F32(0).F32(0);
}

TEST_F(ViewFilesTest, ViewSettingsRoundTripKeepsTheFullWidthChoice) {
    ViewSettings& single = g_viewSettings[kSingleScreenSettings];
    ViewSettings& wide = g_viewSettings[kWideScreenSettings];
    single.fieldOfView = 75;
    single.centreOffset = -0.25f;
    wide = {0, 1, 2, 3, 0, 50, 4, 2048, 1600, 40, 0.5f, {0, 0}};
    SaveViewSettings();
    const std::vector<uint8_t> bytes = FileBytes("data/misc/views.bin");
    ASSERT_EQ(bytes.size(), 8u + 4 + 2 * 48);
    EXPECT_EQ(bytes[12 + 48 + 1], 1); // the wide record's first pad byte

    SetDefaultViewSettings();
    LoadViewSettings();
    EXPECT_EQ(single.fieldOfView, 75);
    EXPECT_EQ(single.centreOffset, -0.25f);
    EXPECT_EQ(wide.externalFullWidth, 1);
    EXPECT_EQ(wide.equalWidths, 0);
    EXPECT_EQ(wide.screensLeft, 2);
    EXPECT_EQ(wide.screensRight, 3);
    EXPECT_EQ(wide.mainWidth, 2048);
    EXPECT_EQ(wide.sideWidth, 1600);
    EXPECT_EQ(wide.screenAngle, 40);
}

TEST_F(ViewFilesTest, ViewSettingsClampedDefaultedOrRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Bytes b("QVRVSF", 1);
    b.I32(0);
    Record(b, 1, 0, 9, -2, nan, 50, 100, inf, nan);
    Record(b, 1, 0, 1, 1, 70, -5, 9000, 30, 2);
    b.Save("data/misc/views.bin");
    LoadViewSettings();
    const ViewSettings& single = g_viewSettings[kSingleScreenSettings];
    const ViewSettings& wide = g_viewSettings[kWideScreenSettings];
    EXPECT_EQ(single.screensLeft, 5);
    EXPECT_EQ(single.screensRight, 0);
    EXPECT_EQ(single.fieldOfView, 90);  // not a number: the default
    EXPECT_EQ(single.screenAngle, 30);  // infinite: the default
    EXPECT_EQ(single.centreOffset, 0);  // not a number: the default, not the clamp's end
    EXPECT_EQ(single.bezel, 20);
    EXPECT_EQ(single.mainWidth, 1024);
    EXPECT_EQ(wide.fieldOfView, 70);
    EXPECT_EQ(wide.bezel, 0);
    EXPECT_EQ(wide.mainWidth, 4096);
    EXPECT_EQ(wide.centreOffset, 0.75f);

    // Version 0 ends each record before the last four floats.
    Bytes old("QVRVSF", 0);
    old.I32(0);
    for (int r = 0; r < 2; ++r) old.U8(1).U8(0).U8(0).U8(0).I32(0).I32(0).I32(0).F32(80).F32(0).I32(1024).I32(2000);
    old.Save("data/misc/views.bin");
    LoadViewSettings();
    EXPECT_EQ(g_viewSettings[kWideScreenSettings].fieldOfView, 80);
    EXPECT_EQ(g_viewSettings[kWideScreenSettings].screensLeft, 0);
    EXPECT_EQ(g_viewSettings[kWideScreenSettings].sideWidth, 2000);
    EXPECT_EQ(g_viewSettings[kWideScreenSettings].screenAngle, 30);

    // Truncated, too new or of another kind: every value stays at its default.
    struct Damaged {
        const char* magic;
        int32_t version;
        size_t keep;
    };
    for (const Damaged& d : {Damaged{"QVRVSF", 1, 60}, Damaged{"QVRVSF", 2, 1000}, Damaged{"QVRCVW", 1, 1000}}) {
        Bytes damaged(d.magic, d.version);
        damaged.I32(0);
        Record(damaged, 1, 0, 2, 2, 70, 0, 1024, 30, 0);
        Record(damaged, 1, 0, 2, 2, 70, 0, 1024, 30, 0);
        damaged.data.resize(std::min(d.keep, damaged.data.size()));
        damaged.Save("data/misc/views.bin");
        LoadViewSettings();
        EXPECT_EQ(g_viewSettings[kSingleScreenSettings].screensLeft, 0) << d.version << d.keep;
        EXPECT_EQ(g_viewSettings[kSingleScreenSettings].fieldOfView, 90);
        EXPECT_EQ(g_viewSettings[kWideScreenSettings].screensLeft, 1);
    }
}

TEST_F(ViewFilesTest, CustomViewsRoundTripAndWriteBack) {
    LoadCustomViews("OGT");
    CustomViews& views = g_customViews;
    EXPECT_TRUE(HasCustomViewFile());
    EXPECT_EQ(views.fovWide, 120); // no file: the defaults
    views.customPass = 2;
    views.lookFunction = 3;
    views.fovSingle = 70;
    views.custom = {1.5f, -2, 0.5f, 0.1f, 0.2f, 0.3f, 0.05f};
    views.driver = {0.01f, 0.1f, -0.02f, -0.1f, 0.4f, 0.2f, 0.07f};
    views.changed = true;

    // Another car's values: the changed ones are written first.
    LoadCustomViews("FGR");
    ASSERT_TRUE(fs::exists("data/views/OGT.cvw"));
    EXPECT_EQ(FileBytes("data/views/OGT.cvw").size(), 8u + 12 + 16 * 4);
    EXPECT_EQ(views.fovSingle, 90);
    LoadCustomViews("OGT");
    EXPECT_EQ(views.customPass, 2);
    EXPECT_EQ(views.lookFunction, 3);
    EXPECT_EQ(views.fovSingle, 70);
    EXPECT_EQ(views.custom.y, -2);
    EXPECT_EQ(views.custom.mirrorLateral, 0.05f);
    EXPECT_EQ(views.driver.rotation, 0.4f);
    EXPECT_EQ(views.driver.mirrorLateral, 0.07f);

    // The current car again writes nothing; a short code changes nothing.
    fs::remove("data/views/OGT.cvw");
    views.changed = true;
    LoadCustomViews("OGT");
    EXPECT_FALSE(fs::exists("data/views/OGT.cvw"));
    LoadCustomViews("AB");
    EXPECT_TRUE(fs::exists("data/views/OGT.cvw")); // written back on the way
    EXPECT_STREQ(views.carCode, "OGT");
    // A code that is not a plain file name names no file.
    views.changed = true;
    LoadCustomViews("../x");
    EXPECT_FALSE(fs::exists("data/x.cvw"));
}

// A file that cannot be written (a folder of its name) leaves it as it was
// and says so; a custom-view change stays marked until a save works.
TEST_F(ViewFilesTest, FailedSavesSaySoAndKeepTheChange) {
    fs::create_directories("data/misc/views.bin");
    EXPECT_FALSE(SaveViewSettings());
    EXPECT_TRUE(fs::is_directory("data/misc/views.bin"));

    LoadCustomViews("OGT");
    g_customViews.fovSingle = 70;
    g_customViews.changed = true;
    fs::create_directories("data/views/OGT.cvw");
    EXPECT_FALSE(SaveCustomViews());
    EXPECT_TRUE(g_customViews.changed);
    fs::remove("data/views/OGT.cvw");
    EXPECT_TRUE(SaveCustomViews());
    EXPECT_FALSE(g_customViews.changed);
    EXPECT_EQ(FileBytes("data/views/OGT.cvw").size(), 8u + 12 + 16 * 4);
    EXPECT_TRUE(SaveCustomViews()) << "nothing changed: nothing to write, no failure";
}

// A .cvw body of `version` with every float 0.5 beyond the bytes.
Bytes CustomFile(int32_t version, float value) {
    Bytes b("QVRCVW", version);
    b.U8(7).U8(0).U8(1).U8(0).U8(3).U8(1).U8(1).U8(0);
    if (version >= 5) b.U8(2).U8(0).U8(0).U8(0).F32(value).F32(value);
    const int floats = version >= 6 ? 14 : version >= 4 ? 11 : 9;
    for (int i = 0; i < floats; ++i) b.F32(value);
    return b;
}

TEST_F(ViewFilesTest, CustomViewsVersionGatesAndDamage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t version;
        float value;
        bool read;
        float fovSingle, driverPitch, driverY, driverMirrorVertical, customMirrorLateral;
    };
    const Case cases[] = {
        {2, 5, false, 90, 0, 0, 0, 0},        // too old: ignored
        {3, 5, true, 90, 5, 0, 0, 5},         // 3 to 5: unclamped mirror and driver values
        {4, 5, true, 90, 5, 0, 5, 5},
        {5, 5, true, 5, 5, 0, 5, 5},
        {6, 5, true, 5, 5, 0.2f, 0.4f, 0.1f}, // 6: clamped
        {6, nan, true, 90, 0, 0, 0, 0},       // not finite: the defaults
        {7, 5, false, 90, 0, 0, 0, 0},        // newer than known: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        g_customViews = CustomViews();
        CustomFile(c.version, c.value).Save("data/views/TST.cvw");
        LoadCustomViews("TST");
        const CustomViews& views = g_customViews;
        EXPECT_EQ(views.customPass, c.read ? 2 : 1); // 7 is held to 2
        EXPECT_EQ(views.clocksMode, c.read ? 3 : 2);
        EXPECT_EQ(views.fovSingle, c.fovSingle);
        EXPECT_EQ(views.driver.pitch, c.driverPitch);
        EXPECT_EQ(views.driver.y, c.driverY);
        EXPECT_EQ(views.driver.mirrorVertical, c.driverMirrorVertical);
        EXPECT_EQ(views.custom.mirrorLateral, c.customMirrorLateral);
        if (c.read && c.value == 5) {
            EXPECT_EQ(views.custom.x, 2); // clamped to -2..2
        }
        EXPECT_FALSE(views.changed);
    }
    // A file cut short leaves every default.
    g_customViews = CustomViews();
    Bytes cut = CustomFile(6, 0.01f);
    cut.data.resize(cut.data.size() - 3);
    cut.Save("data/views/CUT.cvw");
    LoadCustomViews("CUT");
    EXPECT_EQ(g_customViews.customPass, 1);
    EXPECT_EQ(g_customViews.custom.x, 0);
}

} // namespace
} // namespace qv
