// Textures from files on the recording device: .raw planes and their
// formats, the compressed-texture cache, JPEG and DDS pictures, names.
#include "core/settings.h"
#include "gfx/device_contract.h"
#include "gfx/raw_texture.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "platform/dds.h"
#include "platform/image.h"
#include "tests/support/game_folder.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;

// Gives each test its own recording device and game folder, with texture compression off until a
// test turns it on. The load options sit in the global g_textureLoads, so a test that changes
// skinMode, maxRawSide or rawAs32Bit sets it back at its end.
class TextureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.Create());
        g_textureLoads.compressTextures = false;
    }
    void TearDown() override { g_settings.halfTexRes = 0; }
    RecordingDevice& device() { return engine.Device(); }
    void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories((folder.Path() / relative).parent_path());
        std::ofstream(folder.Path() / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A side x side plane of `channels` bytes a pixel, each byte from `value`.
    void WritePlane(const std::string& relative, uint32_t side, uint32_t channels,
                    uint8_t (*value)(uint32_t i)) {
        std::vector<uint8_t> bytes(size_t{side} * side * channels);
        for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = value(i);
        WriteFile(relative, bytes);
    }
    // Returns a copy of the level's bytes. A level the device does not have gives an empty vector,
    // so a caller that indexes the result relies on the level being there.
    std::vector<uint8_t> Level(const TextureObject* t, uint32_t level) {
        const std::vector<uint8_t>* bytes = device().TextureLevel(t->texture, level);
        return bytes ? *bytes : std::vector<uint8_t>{};
    }
    RecordingEngine engine;
    // Refers into engine and so must be declared after it: members are built in the order of
    // declaration.
    const test::GameFolder& folder = engine.Folder();
};

uint8_t Grey(uint32_t) {
    return 0x80;
}
// The bytes wrap at 256 and differ from texel to texel, which gives the compressor a picture that
// is not flat.
uint8_t Ramp(uint32_t i) {
    return static_cast<uint8_t>(i * 17);
}
uint8_t Opaque(uint32_t) {
    return 0xFF;
}

TEST_F(TextureFiles, RawSizesAndFailureReasons) {
    struct Case {
        const char* name;
        size_t colourBytes; // 0: no colour plane
        size_t alphaBytes;  // 0: no alpha plane (name without suffix)
        uint32_t maxRawSide;
        int32_t result, reason;
        uint32_t side;
    };
    const Case cases[] = {
        {"two", 12, 0, 0, 0, 0, 2},        // 12 bytes: 2 x 2
        {"odd", 13, 0, 0, -1, 1, 0},       // no square of a power of two
        {"big", 48, 0, 2, -1, 2, 0},       // 4 x 4 above the limit
        {"missing", 0, 0, 0, -1, 0, 0},    // no file
        {"shadeALPHA", 0, 16, 0, 0, 0, 4}, // the alpha plane alone: white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stem = c.name;
        // The suffix has five letters, so shadeALPHA takes its colour from shade.raw. That file is
        // not written here, and the 16 alpha bytes, one a pixel, give the side of 4 by themselves.
        if (c.alphaBytes) stem = stem.substr(0, stem.size() - 5);
        if (c.colourBytes) WriteFile("data/pic/" + stem + ".raw", std::vector<uint8_t>(c.colourBytes, 0x40));
        if (c.alphaBytes)
            WriteFile("data/pic/" + std::string(c.name) + ".raw", std::vector<uint8_t>(c.alphaBytes, 0xF0));
        // Set for each case, so the limit of 2 that refuses the 4 x 4 picture does not carry over
        // to the next one.
        g_textureLoads.maxRawSide = c.maxRawSide;
        TextureObject* t = nullptr;
        EXPECT_EQ(LoadTextureByName(c.name, &t, 0), c.result);
        EXPECT_EQ(g_textureLoads.failureReason, c.reason);
        if (c.result != 0) {
            // A failed load still hands back a texture, the placeholder, and not null.
            EXPECT_EQ(t, PlaceholderTexture());
            continue;
        }
        EXPECT_EQ(t->width, c.side);
        if (c.alphaBytes) {
            EXPECT_EQ(Level(t, 0)[1], 0xFF); // A4R4G4B4 0xFFFF: white, alpha 0xF
        }
    }
    g_textureLoads.maxRawSide = 0;
}

TEST_F(TextureFiles, PackingPerFormatReadBack) {
    struct Case {
        const char* name;
        bool as32Bit;
        Format format;
        std::vector<uint8_t> firstPixel; // red 0x80, green 0x80, blue 0x80, alpha 0xF0
    };
    // The bytes are little-endian packed pixels. Grey 0x80 in R5G6B5 is 16, 32, 16, which packs to
    // 0x8410 and is stored as 10 84. In A1R5G5B5 the alpha 0xF0 becomes the top bit: 0xC210. In
    // A4R4G4B4 the high nibbles give 0xF888. The AONLY case has a grey colour plane too, yet its
    // colour comes out white.
    const Case cases[] = {
        {"plain", false, FMT_R5G6B5, {0x10, 0x84}},
        {"wide", true, FMT_X8R8G8B8, {0x80, 0x80, 0x80, 0xFF}},
        {"holeATEST", false, FMT_A1R5G5B5, {0x10, 0xC2}},
        {"soft15ALP15", false, FMT_A1R5G5B5, {0x10, 0xC2}},
        {"glassALPHA", false, FMT_A4R4G4B4, {0x88, 0xF8}},
        {"fullALP24", false, FMT_A8R8G8B8, {0x80, 0x80, 0x80, 0xF0}},
        {"maskAONLY", false, FMT_A4R4G4B4, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const bool alpha = name != "plain" && name != "wide";
        // Every suffix in the table has five letters, so cutting five characters gives the name of
        // the colour plane.
        const std::string stem = alpha ? name.substr(0, name.size() - 5) : name;
        WritePlane("data/pic/" + stem + ".raw", 4, 3, Grey);
        if (alpha) WritePlane("data/pic/" + name + ".raw", 4, 1, [](uint32_t) -> uint8_t { return 0xF0; });
        g_textureLoads.rawAs32Bit = c.as32Bit;
        TextureObject* t = nullptr;
        ASSERT_EQ(LoadTextureByName(c.name, &t, 0), 0);
        EXPECT_EQ(t->format, c.format);
        const std::vector<uint8_t> level = Level(t, 0);
        ASSERT_GE(level.size(), c.firstPixel.size());
        EXPECT_EQ(std::vector<uint8_t>(level.begin(), level.begin() + c.firstPixel.size()), c.firstPixel);
        // ATEST and ALP15 share a pixel format. Only the first gets an alpha reference, so the
        // format alone does not tell them apart.
        EXPECT_EQ(t->alphaRef, name == "holeATEST" ? 128 : 0);
        // A 4 x 4 picture has three levels, 4, 2 and 1. The ALP24 texture keeps just its first.
        EXPECT_EQ(t->mipLevels, name == "fullALP24" ? 1 : 3);
    }
    g_textureLoads.rawAs32Bit = false;
    // A8R8G8B8 refused by the device: A4R4G4B4 instead.
    device().FailTextureFormat(FMT_A8R8G8B8);
    engine.ExpectFaults();
    TextureObject* t = nullptr;
    ASSERT_EQ(LoadTextureByName("fullALP24", &t, 0), 0);
    EXPECT_EQ(t->format, FMT_A4R4G4B4);
    // The high byte of 0xF888: alpha 0xF and red 8, so the picture keeps its alpha at four bits.
    EXPECT_EQ(Level(t, 0)[1], 0xF8);
}

TEST_F(TextureFiles, HalfResolutionAndReduction) {
    g_settings.halfTexRes = 1;
    // Side 32 is halved to 16, while side 16 stays as it is, so both end at 16.
    for (uint32_t side : {32u, 16u}) {
        const std::string name = "half" + std::to_string(side);
        WritePlane("data/pic/" + name + ".raw", side, 3, Grey);
        TextureObject* t = nullptr;
        ASSERT_EQ(LoadTextureByName(name.c_str(), &t, 0), 0);
        EXPECT_EQ(t->width, 16u);
    }
    // Alpha-weighted 2 x 2 reduction; all alphas 0: the plain mean, alpha 0.
    uint8_t pixels[16] = {200, 0, 0, 0, 100, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0};
    // With no alpha to weigh by, the four texels count equally: red (200 + 100) / 4 = 75 and green
    // 40 / 4 = 10.
    ReduceTexels2x2(pixels, 2, 4);
    EXPECT_EQ(pixels[0], 75);
    EXPECT_EQ(pixels[1], 10);
    EXPECT_EQ(pixels[3], 0);
    uint8_t weighted[16] = {200, 0, 0, 255, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Only the first texel has alpha, so its red of 200 survives undiluted by the transparent 100
    // beside it. Alpha itself is a plain mean, 255 / 4, cut to 63.
    ReduceTexels2x2(weighted, 2, 1);
    EXPECT_EQ(weighted[0], 200);
    EXPECT_EQ(weighted[3], 63);
}

TEST_F(TextureFiles, NamesShareRaiseClassAndAreChecked) {
    WritePlane("data/pic/Road.raw", 2, 3, Grey);
    TextureObject* road = GetOrLoadTexture("Road", 1);
    ASSERT_NE(road, nullptr);
    // Names match without regard to case, so this returns the same object. The higher class 3
    // replaces 1, and the later request for 2 does not lower it again.
    EXPECT_EQ(GetOrLoadTexture("rOAD", 3), road);
    EXPECT_EQ(road->lodBiasClass, 3);
    EXPECT_EQ(GetOrLoadTexture("ROAD", 2)->lodBiasClass, 3);
    // Skin paths by mode, and names that never name a file.
    struct Case {
        int32_t skinMode;
        const char* name;
        int32_t result;
        const char* path;
    };
    const Case cases[] = {
        {2, "XRT_RED", -2, "data\\skins_x\\XRT_RED.dds"},
        {3, "XRT_RED", -2, "data\\skins_y\\XRT_RED.dds"},
        {1, "XRT_BLUE", -2, "data\\skins_dds\\XRT_BLUE.dds"},
        {4, "lesson1", -2, "data\\training\\lesson1.jpg"},
        {2, "..\\..\\cfg", -2, nullptr},
        {0, "a/b", -2, nullptr},
        {0, "x23456789012345678901234567890123456", -2, nullptr}, // 36 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_textureLoads.skinMode = c.skinMode;
        TextureObject* t = nullptr;
        EXPECT_EQ(LoadTextureByName(c.name, &t, 0), c.result);
        EXPECT_EQ(t, PlaceholderTexture());
        // A load that fails because the file is absent still leaves a record with the path it
        // tried. A name refused for its characters or its length leaves none.
        const TextureObject* record = FindTexture(c.name);
        if (c.path) {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->sourcePath, c.path);
            // Skin modes 1 to 3 give the record a texture id even though the load failed; mode 4,
            // the training pictures, does not.
            EXPECT_EQ(record->textureId != 0, c.skinMode >= 1 && c.skinMode <= 3);
        } else {
            EXPECT_EQ(record, nullptr);
        }
    }
    g_textureLoads.skinMode = 0;
}

TEST_F(TextureFiles, JpegPicturesGrowToPowersOfTwoAndJbwIsLuminance) {
    platform::Image image{600, 400, std::vector<uint8_t>(600 * 400 * 3)};
    for (size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i] = 255; // red
    std::filesystem::create_directories(folder.Path() / "data/pic");
    ASSERT_TRUE(platform::SaveJpegFile("data/pic/wide.jpg", image, 90));
    TextureObject* t = nullptr;
    ASSERT_EQ(LoadTextureByName("wide.jpg", &t, 0), 0);
    SurfaceDesc desc;
    uint32_t levels = 0;
    ASSERT_TRUE(device().TextureInfo(t->texture, desc, levels));
    // Each side grows to the next power of two, 600 to 1024 and 400 to 512. The longer side sets
    // the level count: 1024 down to 1 is 11 levels.
    EXPECT_EQ(desc.width, 1024u);
    EXPECT_EQ(desc.height, 512u);
    EXPECT_EQ(levels, 11u);
    // The texture object keeps the size of the picture, not that of the enlarged device texture.
    EXPECT_EQ(t->width, 600u);
    EXPECT_EQ(t->height, 400u);
    EXPECT_EQ(desc.format, FMT_R5G6B5);
    // No wide.jbw exists on disk. The name reads wide.jpg and asks for its luminance.
    ASSERT_EQ(LoadTextureByName("wide.jbw", &t, 0), 0);
    EXPECT_EQ(t->format, FMT_L8);
    // Pure red gives 0.299 x 255, about 76. The margin of 3 allows for the loss in JPEG coding.
    EXPECT_NEAR(Level(t, 0)[0], 76, 3); // red's luminance
}

// The test's own reading of a DDS header: side, level count, FourCC.
struct DdsHeader {
    uint32_t width = 0, height = 0, levels = 0;
    std::string fourCc;
};
// Reads the 4 magic bytes and the 124-byte header after them. A missing or short file leaves zeros
// in the buffer, so it fails the check and gives an empty header instead of an error.
DdsHeader ReadHeader(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b(128);
    in.read(reinterpret_cast<char*>(b.data()), 128);
    const auto u32 = [&](size_t o) {
        return uint32_t(b[o]) | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24;
    };
    if (std::string(b.begin(), b.begin() + 4) != "DDS " || u32(4) != 124) return {};
    // The file stores the height at offset 12, before the width at 16, so the two are swapped here
    // to fit the struct.
    return {u32(16), u32(12), u32(28), std::string(b.begin() + 84, b.begin() + 88)};
}

TEST_F(TextureFiles, CompressedCacheIsWrittenUsedAndRebuilt) {
    g_textureLoads.compressTextures = true;
    WritePlane("data/pic/kerb.raw", 32, 3, Ramp);
    WritePlane("data/pic/glass.raw", 16, 3, Grey);
    WritePlane("data/pic/glassALPHA.raw", 16, 1, Opaque);
    TextureObject* t = nullptr;
    ASSERT_EQ(LoadTextureByName("kerb", &t, 0), 0);
    EXPECT_EQ(t->format, FMT_DXT1);
    ASSERT_EQ(LoadTextureByName("glassALPHA", &t, 0), 0);
    EXPECT_EQ(t->format, FMT_DXT3);
    const auto kerb = folder.Path() / "data/dds/kerb.dds";
    DdsHeader header = ReadHeader(kerb);
    EXPECT_EQ(header.width, 32u);
    EXPECT_EQ(header.levels, 6u);
    EXPECT_EQ(header.fourCc, "DXT1");
    EXPECT_EQ(ReadHeader(folder.Path() / "data/dds/glassALPHA.dds").fourCc, "DXT3");
    // DXT1 takes 8 bytes for each 4 x 4 block. Side 32 has 64 blocks, 512 bytes, then come 128 and
    // 32. Sides 4, 2 and 1 still need one whole block each. With the 128-byte header in front this
    // makes 824 bytes.
    EXPECT_EQ(std::filesystem::file_size(kerb), 128u + 512 + 128 + 32 + 8 + 8 + 8);
    EXPECT_EQ(g_textureLoads.compressedWritten, 2);

    // The second load reads the cache alone.
    std::filesystem::rename(folder.Path() / "data/pic/kerb.raw", folder.Path() / "kerb.raw");
    // With the textures freed and the .raw moved away, kerb.dds is the one source left for this
    // load.
    FreeAllTextures(true);
    ASSERT_EQ(LoadTextureByName("kerb", &t, 0), 0);
    EXPECT_EQ(t->format, FMT_DXT1);
    EXPECT_EQ(t->mipLevels, 6);
    // The cases below compare against this file and build from it again, so it has to be back in
    // place.
    std::filesystem::rename(folder.Path() / "kerb.raw", folder.Path() / "data/pic/kerb.raw");

    // A newer .raw, a truncated file and a non-square file are each rebuilt.
    const auto rebuilt = [&](auto damage) {
        damage();
        FreeAllTextures(true);
        // Taken before the load, so the result depends on exactly one more file having been
        // written and not on the running total.
        const int32_t written = g_textureLoads.compressedWritten;
        EXPECT_EQ(LoadTextureByName("kerb", &t, 0), 0);
        return g_textureLoads.compressedWritten == written + 1 && ReadHeader(kerb).width == 32 &&
               std::filesystem::file_size(kerb) == 128u + 696;
    };
    EXPECT_TRUE(rebuilt([&] {
        // Dates the source one hour after the cache, which makes the cache out of date whatever
        // the clock resolution of the file system.
        std::filesystem::last_write_time(folder.Path() / "data/pic/kerb.raw",
                                         std::filesystem::last_write_time(kerb) + std::chrono::hours(1));
    }));
    EXPECT_TRUE(rebuilt([&] { std::filesystem::resize_file(kerb, 300); }));
    EXPECT_TRUE(rebuilt([&] {
        platform::DdsImage wide{platform::DdsFormat::DXT1, 32, 16, {std::vector<uint8_t>(256)}};
        ASSERT_TRUE(platform::SaveDdsFile(kerb.string(), wide));
    }));
    // Here the source is dated an hour before the cache. The load must succeed with the write
    // counter unchanged, which makes the lambda return false.
    EXPECT_FALSE(rebuilt([&] { // a current cache is only read
        std::filesystem::last_write_time(folder.Path() / "data/pic/kerb.raw",
                                         std::filesystem::last_write_time(kerb) - std::chrono::hours(1));
    }));

    // Compression off writes nothing.
    g_textureLoads.compressTextures = false;
    WritePlane("data/pic/plain.raw", 16, 3, Grey);
    ASSERT_EQ(LoadTextureByName("plain", &t, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data/dds/plain.dds"));
}

TEST_F(TextureFiles, DdsFilesAreCheckedBeforeUse) {
    g_textureLoads.skinMode = 2;
    // Two levels, 8 x 8 in four blocks (32 bytes) and 4 x 4 in one (8 bytes). The chain stops
    // before 1 x 1 and is still accepted, with mipLevels 2.
    platform::DdsImage skin{
        platform::DdsFormat::DXT1, 8, 8, {std::vector<uint8_t>(32), std::vector<uint8_t>(8)}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::EncodeDds(skin, bytes));
    WriteFile("data/skins_x/GOOD.dds", bytes);
    // One byte short of what the header promises for the last level.
    WriteFile("data/skins_x/SHORT.dds", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    std::vector<uint8_t> badSide = bytes;
    // Offset 16 is the low byte of the width, so 8 becomes 6 while the data stays the same.
    badSide[16] = 6; // width 6
    WriteFile("data/skins_x/SIDE.dds", badSide);
    std::vector<uint8_t> badFourCc = bytes;
    // The FourCC sits at offsets 84 to 87; changing its last character turns DXT1 into DXT5.
    badFourCc[87] = '5';
    WriteFile("data/skins_x/DXT5.dds", badFourCc);
    TextureObject* t = nullptr;
    EXPECT_EQ(LoadTextureByName("GOOD", &t, 0), 0);
    EXPECT_EQ(t->mipLevels, 2);
    for (const char* name : {"SHORT", "SIDE", "DXT5"}) {
        // The result -3 means a file that was found but refused, unlike the -2 of a file that is
        // not there.
        EXPECT_EQ(LoadTextureByName(name, &t, 0), -3) << name;
        EXPECT_EQ(t, PlaceholderTexture());
    }
    g_textureLoads.skinMode = 0;
}

TEST_F(TextureFiles, DownloadedSkinIsCompressedAndKept) {
    platform::Image image{64, 32, std::vector<uint8_t>(64 * 32 * 3, 90)};
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(platform::EncodeJpeg(image, 90, jpeg));
    std::filesystem::create_directories(folder.Path() / "data/skins_y");
    g_textureLoads.skinMode = 3;
    // The loader gets a bare pointer into the local vector, so jpeg must outlive the loads, and
    // the pointer is cleared before the test ends.
    g_textureLoads.downloadedImage = jpeg.data();
    g_textureLoads.downloadedImageSize = jpeg.size();
    TextureObject* t = nullptr;
    ASSERT_EQ(LoadTextureByName("PEER_SKIN", &t, 0), 0);
    // The skin is compressed although compressTextures is off in this test.
    EXPECT_EQ(t->format, FMT_DXT1);
    platform::DdsImage kept;
    ASSERT_TRUE(platform::LoadDdsFile("data/skins_y/PEER_SKIN.dds", kept));
    EXPECT_EQ(kept.width, 64u);
    // The longer side counts: 64 down to 1 is seven levels, and the 64 x 32 shape is kept.
    EXPECT_EQ(kept.levels.size(), 7u);
    // Bytes that are no JPEG: a failed load, nothing kept.
    g_textureLoads.downloadedImageSize = 10;
    EXPECT_EQ(LoadTextureByName("BAD_SKIN", &t, 0), -3);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data/skins_y/BAD_SKIN.dds"));
    g_textureLoads.downloadedImage = nullptr;
    g_textureLoads.skinMode = 0;
}

TEST_F(TextureFiles, AlphaCellsOfTheCharacterCaches) {
    TextureObject* page = nullptr;
    ASSERT_EQ(CreateNamedTexture("page", 16, 16, FMT_A4R4G4B4, &page, false, 0, 2, 0), 0);
    std::vector<uint8_t> glyph(8 * 8 * 4, 0);
    // Only the alpha bytes are set and the colour stays black, so the white found below comes from
    // FillAlphaCell and not from the glyph.
    for (size_t i = 3; i < glyph.size(); i += 4) glyph[i] = 0xA0;
    FillAlphaCell(*page, glyph.data(), 8, 1, 1, 2);
    const std::vector<uint8_t> level0 = Level(page, 0);
    // Cell 1, 1 of 8-pixel cells starts at pixel 8, 8 of the 16-wide page. A pixel has two bytes,
    // and the + 1 picks the one that holds alpha and red.
    EXPECT_EQ(level0[(8 * 16 + 8) * 2 + 1], 0xAF); // inside the cell: white with alpha 0xA
    EXPECT_EQ(level0[1], 0x00);                    // outside: untouched
    // In the 8 x 8 second level the same cell starts at pixel 4, 4, so the fill has to reach the
    // smaller level too.
    EXPECT_EQ(Level(page, 1)[(4 * 8 + 4) * 2 + 1], 0xAF);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The content kit's compressed default skins load as DXT1 with every level,
// and their first level shows the painted skin; the cars' glass beside them
// keeps its alpha (DXT3).
TEST_F(TextureFiles, KitSkinsLoadCompressed) {
    std::string data;
    // Looks in this build's folder and in the source tree's build folder. If both have the
    // content, the second is used.
    for (const char* build : {QV_BUILD_DIR, QV_SOURCE_DIR "/build"})
        if (std::filesystem::is_directory(std::filesystem::path(build) / "game/data/skins_dds"))
            data = std::string(build) + "/game/data";
    if (data.empty()) GTEST_SKIP() << "this build made no content";
    int32_t skins = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data + "/skins_dds")) {
        const std::string file = entry.path().filename().string();
        // Drops the four characters of the .dds extension.
        const std::string name = file.substr(0, file.size() - 4);
        SCOPED_TRACE(name);
        TextureObject* t = nullptr;
        ASSERT_EQ(LoadTextureFile(name.c_str(), entry.path().string().c_str(), &t, 0, 1), 0);
        if (name == "GLASSALP24") {
            EXPECT_EQ(t->format, FMT_DXT3);
            EXPECT_EQ(t->mipLevels, 5); // 16 x 16 down to 1 x 1
            // Leaves before the count, so the glass is not one of the 63 skins, and it is not
            // compared with a painted picture.
            continue;
        }
        EXPECT_EQ(t->format, FMT_DXT1);
        // True when the name starts with HEL_. Helmets are 512 wide with 10 levels, the other
        // skins 1024 with 11.
        const bool helmet = name.rfind("HEL_", 0) == 0;
        const uint32_t side = helmet ? 512 : 1024;
        EXPECT_EQ(t->width, side);
        EXPECT_EQ(t->mipLevels, helmet ? 10 : 11);
        platform::Image painted;
        ASSERT_TRUE(platform::LoadJpegFile(data + "/skins/" + name + ".jpg", painted));
        std::vector<uint8_t> decoded(size_t{side} * side * 4);
        platform::DecompressDxt(Level(t, 0).data(), side, side, false, decoded.data());
        double error = 0;
        // The decoded picture has four bytes a pixel and the painted one three, hence the two
        // strides.
        for (size_t i = 0; i < size_t{side} * side; ++i)
            for (int c = 0; c < 3; ++c)
                error += std::abs(int(decoded[i * 4 + c]) - int(painted.pixels[i * 3 + c]));
        // DXT1 and JPEG both lose detail, so the test bounds the mean difference per colour
        // channel at 4 of 255 instead of asking for equal pixels.
        EXPECT_LT(error / (double(side) * side * 3), 4.0);
        ++skins;
    }
    EXPECT_EQ(skins, 63); // 20 cars with three liveries each and 3 helmets
}

} // namespace
} // namespace qv
