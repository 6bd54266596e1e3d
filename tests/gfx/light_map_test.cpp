// Light maps on the recording device: tiles cut from the strip with their
// overlap, texels in the overbright form, refusals, and the track's map.
#include "gfx/light_map.h"

#include "gfx/recording_device.h"
#include "gfx/render_engine.h"
#include "gfx/textures.h"
#include "gfx/vertex_lighting.h"
#include "scene/track_light_map.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;

// A strip whose texels tell their row and column apart after the overbright
// division: red and green carry the row, blue the column.
std::vector<uint32_t> LightStrip(int32_t width, int32_t length) {
    std::vector<uint32_t> pixels;
    for (int32_t r = 0; r < length; ++r) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t red = 4u * static_cast<uint32_t>(r % 32);
            const uint32_t green = 4u * static_cast<uint32_t>((r / 32) % 32);
            const uint32_t blue = 4u * static_cast<uint32_t>(x % 32);
            pixels.push_back(red | green << 8 | blue << 16 | 0xFF000000u);
        }
    }
    return pixels;
}

// The texel as computed here: five bits per channel, byte / 4 at most 31, alpha 0.
uint16_t Expected(uint32_t rgba) {
    auto c = [&](int shift) { return std::min<uint32_t>(((rgba >> shift) & 0xFF) / 4, 31); };
    return static_cast<uint16_t>(c(0) << 10 | c(8) << 5 | c(16));
}

class LightMaps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine.Create()); }
    RecordingDevice& device() { return engine.Device(); }
    uint16_t Texel(const TextureObject* texture, int32_t x, int32_t y) {
        const std::vector<uint8_t>& level = *device().TextureLevel(texture->texture, 0);
        uint16_t texel = 0;
        std::memcpy(&texel, level.data() + (static_cast<size_t>(y) * texture->width + static_cast<size_t>(x)) * 2, 2);
        return texel;
    }
    RecordingEngine engine;
};

TEST_F(LightMaps, SecondTileTakesTheStripsEndThenItsStart) {
    const std::vector<uint32_t> strip = LightStrip(16, 100);
    LightMap map;
    ASSERT_TRUE(map.Build(true, 16, 100, strip.data(), strip.size(), 64, 8));
    EXPECT_EQ(map.tileStep, 56);
    EXPECT_EQ(map.tileCount, 2);
    EXPECT_EQ(map.tilesPerTexture, 4);
    ASSERT_EQ(map.textures.size(), 1u);
    EXPECT_EQ(map.textures[0]->name, "!!LMAP00");
    EXPECT_EQ(map.textures[0]->format, FMT_A1R5G5B5);
    // Column 1 (texels 16-31): rows 56-99, then 0-19.
    for (int32_t y = 0; y < 64; ++y) {
        const int32_t row = y < 44 ? 56 + y : y - 44;
        for (int32_t x : {0, 7, 15})
            EXPECT_EQ(Texel(map.textures[0], 16 + x, y), Expected(strip[static_cast<size_t>(row * 16 + x)])) << y;
        EXPECT_EQ(Texel(map.textures[0], 0, y), Expected(strip[static_cast<size_t>(y * 16)]));
    }
}

TEST_F(LightMaps, TrackSizedTilesAndTexelsRecomputed) {
    // 512 side, overlap 32: tiles every 480 rows, eight 64-texel columns per texture.
    const std::vector<uint32_t> strip = LightStrip(64, 2000);
    LightMap map;
    ASSERT_TRUE(map.Build(true, 64, 2000, strip.data(), strip.size(), kTrackLightMapSide, kTrackLightMapOverlap));
    EXPECT_EQ(map.tileCount, (512 + 2000 - 32 - 1) / 480);
    ASSERT_EQ(map.textures.size(), 1u);
    for (int32_t column : {0, 3, 4}) {
        for (int32_t y : {0, 31, 480, 511}) {
            const int32_t row = (column * 480 + y) % 2000;
            for (int32_t x : {0, 63})
                EXPECT_EQ(Texel(map.textures[0], column * 64 + x, y), Expected(strip[static_cast<size_t>(row * 64 + x)]));
        }
    }
    // Without the overbright form the top five bits are kept. (Maps share the
    // texture names: the track has one at a time.)
    map.Free();
    LightMap plain;
    const std::vector<uint32_t> bright(64 * 8, 0xFFFFFFFFu);
    ASSERT_TRUE(plain.Build(false, 64, 8, bright.data(), bright.size(), 64, 0));
    EXPECT_EQ(Texel(plain.textures[0], 5, 5), 0x7FFF);
}

TEST_F(LightMaps, RefusedShapesBuildNothing) {
    const std::vector<uint32_t> strip = LightStrip(64, 64);
    struct Case {
        int32_t width, length, side, overlap;
    };
    const Case cases[] = {
        {0, 64, 64, 8},  // no width
        {64, 0, 64, 8},  // no length
        {128, 64, 64, 8}, // wider than the side: no tile fits a texture
        {64, 64, 64, 64}, // overlap not below the side
        {32, 64, 96, 8},  // side not a power of two
    };
    const size_t before = TextureCount();
    for (const Case& c : cases) {
        LightMap map;
        EXPECT_FALSE(map.Build(true, c.width, c.length, strip.data(), strip.size(), c.side, c.overlap))
            << c.width << " " << c.length << " " << c.side << " " << c.overlap;
        EXPECT_TRUE(map.textures.empty());
    }
    EXPECT_EQ(TextureCount(), before);
}

TEST_F(LightMaps, TrackMapFromThePathOrPlainAndFreedWithoutATrace) {
    const LightEnvironment saved = g_lightEnvironment;
    g_lightEnvironment.sunColour[0] = 200;
    g_lightEnvironment.sunColour[1] = 100;
    g_lightEnvironment.sunColour[2] = 600;
    // The kit's paths hold empty images: the plain map of the light colour halved.
    World world;
    world.configs.resize(1);
    world.configuration = 1;
    world.lightSchemes.resize(1);
    world.configs[0].path.images.resize(1);
    const size_t before = TextureCount();
    BuildTrackLightMap(&world);
    ASSERT_NE(TrackLightMap(), nullptr);
    ASSERT_EQ(TrackLightMap()->textures.size(), 1u);
    EXPECT_EQ(TrackLightMap()->side, 8);
    // 100, 50, 255 stored as a quarter: four times the texel is half the light.
    const uint16_t texel = Texel(TrackLightMap()->textures[0], 3, 4);
    EXPECT_EQ(texel >> 10 & 31, 100 / 4);
    EXPECT_EQ(texel >> 5 & 31, 50 / 4);
    EXPECT_EQ(texel & 31, 31);

    // A path with an image gets its tiles.
    LightMapImage& image = world.configs[0].path.images[0];
    image.width = 64;
    image.height = 600;
    image.colours = LightStrip(64, 600);
    BuildTrackLightMap(&world);
    ASSERT_NE(TrackLightMap(), nullptr);
    EXPECT_EQ(TrackLightMap()->side, kTrackLightMapSide);
    EXPECT_EQ(TrackLightMap()->tileCount, (512 + 600 - 32 - 1) / 480);
    EXPECT_EQ(TextureCount(), before + 1);
    FreeTrackLightMap();
    EXPECT_EQ(TrackLightMap(), nullptr);
    EXPECT_EQ(TextureCount(), before);
    EXPECT_EQ(FindTexture("!!LMAP00"), nullptr);
    g_lightEnvironment = saved;
}

// The map's textures go with the engine's, and so does the map: a new
// engine builds a map of its own, never freeing the old one's textures.
TEST_F(LightMaps, TheTrackMapGoesWithTheEngine) {
    World world;
    BuildTrackLightMap(&world);
    ASSERT_NE(TrackLightMap(), nullptr);
    ShutdownRenderEngine();
    EXPECT_EQ(TrackLightMap(), nullptr);
    ASSERT_TRUE(engine.Create());
    BuildTrackLightMap(&world);
    EXPECT_NE(TrackLightMap(), nullptr);
    FreeTrackLightMap();
}

// A loaded world gets its map; a light-scheme change builds the new scheme's.
TEST_F(LightMaps, WorldLoadAndSchemeChangeBuildTheTrackMap) {
    test::TestWorld file = test::RoadTestWorld();
    file.AddLightScheme(TIME_DUSK);
    file.WriteFiles(engine.Folder());
    World world;
    FreeTrackLightMap();
    ASSERT_EQ(test::LoadTestWorld(world), LOAD_FINISHED);
    ASSERT_NE(TrackLightMap(), nullptr);
    EXPECT_EQ(TrackLightMap()->side, 8); // the written images are empty: the plain map

    TrackConfig* config = world.SelectedConfig();
    ASSERT_NE(config, nullptr);
    config->path.images.resize(2);
    LightMapImage& evening = config->path.images[1];
    evening.width = 64;
    evening.height = 600;
    evening.colours = LightStrip(64, 600);
    const size_t before = TextureCount();
    world.SelectLightScheme(1);
    ASSERT_NE(TrackLightMap(), nullptr);
    EXPECT_EQ(TrackLightMap()->side, kTrackLightMapSide);
    EXPECT_EQ(TextureCount(), before); // the plain map's texture went with it
    world.SelectLightScheme(0);
    ASSERT_NE(TrackLightMap(), nullptr);
    EXPECT_EQ(TrackLightMap()->side, 8);
    FreeTrackLightMap();
}

} // namespace
} // namespace qv
