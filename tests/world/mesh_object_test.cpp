/*
 * Checks the stored lighting colours of a mesh and the choice of its level of detail.
 * LightingImage writes a record field by field and ReadLighting feeds it to SchemeLighting, so the
 * first tests cover which colours are kept, which flags result and which records are refused. The
 * later tests set the fields of a TestMesh by hand and ask it for a scheme's colours or for the
 * LOD at a distance.
 */
#include "world/mesh_object.h"

#include "core/data_file.h"
#include "tests/support/test_mesh.h"
#include "tests/support/test_surfaces.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace qv {
namespace {

// The fields of one LOD block of a lighting record.
struct LodBlock {
    std::vector<uint32_t> first, second, third;
    // Stored between the third count and its colours, and left out when that array is empty.
    int32_t thirdExtra = 0;
};

// The record is the flags, the LOD blocks and a closing float. The block {1, 2}, {3}, {4, 5}, 77
// becomes 2 1 2, 1 3, 2 77 4 5. An empty list writes no blocks, which suits flags without
// kLightingStored.
std::string LightingImage(int32_t flags, const std::vector<LodBlock>& lods, float value) {
    return test::StreamImage([&](DataFile& s) {
        WriteDataU32(s, static_cast<uint32_t>(flags));
        for (const LodBlock& lod : lods) {
            for (const auto* colours : {&lod.first, &lod.second}) {
                WriteDataU32(s, static_cast<uint32_t>(colours->size()));
                for (const uint32_t c : *colours) WriteDataU32(s, c);
            }
            WriteDataU32(s, static_cast<uint32_t>(lod.third.size()));
            if (!lod.third.empty()) WriteDataU32(s, static_cast<uint32_t>(lod.thirdExtra));
            for (const uint32_t c : lod.third) WriteDataU32(s, c);
        }
        WriteDataFloat(s, value);
    });
}

// Reads a record; the stream must end exactly after it.
bool ReadLighting(const std::string& image, SchemeLighting& lighting) {
    DataFile stream;
    int32_t version = 0;
    if (!test::OpenStreamImage(stream, image, version) || !lighting.Read(stream)) return false;
    // Bytes left over would mean that a field was not read, and whatever follows the record in a
    // longer stream would start at the wrong place.
    return DataFileBytesLeft(stream) == 0;
}

TEST(SchemeLightingTest, KeepsTheColoursTheBuildersTake) {
    const std::vector<LodBlock> lods = {
        {{1, 2}, {3}, {4, 5}, 77},
        {{6}, {7}, {8}, 9},
        {{}, {}, {}, 0},
        {{10}, {}, {}, 0},
    };
    SchemeLighting lighting;
    // The bit 0x10 has to come through unchanged, while kLightingKept is added by the reader.
    ASSERT_TRUE(ReadLighting(LightingImage(kLightingStored | 0x10, lods, 0.5f), lighting));
    EXPECT_EQ(lighting.flags, kLightingStored | kLightingKept | 0x10);
    EXPECT_EQ(lighting.schemeValue, 0.5f);
    ASSERT_TRUE(lighting.lods);
    const auto& kept = *lighting.lods;
    EXPECT_EQ(kept[0].first, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(kept[0].second, (std::vector<uint32_t>{3}));
    EXPECT_EQ(kept[0].third, (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(kept[0].thirdExtra, 77);
    // Only LOD 0 keeps the arrays the builder takes.
    EXPECT_EQ(kept[1].first, (std::vector<uint32_t>{6}));
    // The image had 7 and 8 here: they are read to get past them and then dropped.
    EXPECT_TRUE(kept[1].second.empty());
    EXPECT_TRUE(kept[1].third.empty());
    EXPECT_EQ(kept[3].first, (std::vector<uint32_t>{10}));

    // Written back, it reads the same.
    SchemeLighting copy;
    ASSERT_TRUE(ReadLighting(test::StreamImage([&](DataFile& s) { lighting.Write(s); }), copy));
    EXPECT_EQ((*copy.lods)[0].third, kept[0].third);
    EXPECT_EQ((*copy.lods)[3].first, kept[3].first);
}

TEST(SchemeLightingTest, RecordsWithoutKeptColours) {
    SchemeLighting lighting;
    // Colours announced, but no first or second array: a third alone is dropped.
    const std::vector<LodBlock> thirdOnly = {{{}, {}, {1, 2}, 5}, {}, {}, {}};
    ASSERT_TRUE(ReadLighting(LightingImage(kLightingStored, thirdOnly, 2), lighting));
    // With nothing kept the flags are cleared, yet the blocks are still read through, as the value
    // 2 behind them shows.
    EXPECT_EQ(lighting.flags, 0u);
    EXPECT_FALSE(lighting.lods);
    EXPECT_EQ(lighting.schemeValue, 2.0f);
    // No colours at all: the flags stay as the file gave them.
    ASSERT_TRUE(ReadLighting(LightingImage(0x40, {}, 3), lighting));
    EXPECT_EQ(lighting.flags, 0x40u);
    EXPECT_FALSE(lighting.lods);
}

TEST(SchemeLightingTest, DamagedRecordsAreRefused) {
    const std::vector<LodBlock> good = {{{1}, {2}, {3}, 4}, {}, {}, {}};
    const struct {
        const char* what;
        std::string image;
    } cases[] = {
        {"a negative count", test::StreamImage([](DataFile& s) {
             WriteDataU32(s, kLightingStored);
             // This is -1 when taken as a signed count.
             WriteDataU32(s, 0xFFFFFFFF);
         })},
        {"a count beyond the bytes left", test::StreamImage([](DataFile& s) {
             WriteDataU32(s, kLightingStored);
             // A million colours are announced and one follows.
             WriteDataU32(s, 1000000);
             WriteDataU32(s, 1);
         })},
        {"a scheme value that is not a number",
         LightingImage(0, {}, std::numeric_limits<float>::quiet_NaN())},
        {"a truncated record", LightingImage(kLightingStored, good, 1).substr(0, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeLighting lighting;
        EXPECT_FALSE(ReadLighting(c.image, lighting));
        // A refused record leaves the object empty, with no half-read colours in it.
        EXPECT_EQ(lighting.flags, 0u);
        EXPECT_FALSE(lighting.lods);
    }
}

TEST(MeshWorldObjectTest, ColoursOfTheSelectedScheme) {
    test::TestMesh mesh;
    // No scheme lighting has been allocated yet, so the answer is null.
    EXPECT_EQ(mesh.GetLodColours(0, 0), nullptr);
    mesh.AllocateSchemeLighting(2);
    ASSERT_EQ(mesh.schemeLighting.size(), 2u);
    SchemeLighting& scheme1 = mesh.schemeLighting[1];
    scheme1.flags = kLightingStored | kLightingKept;
    scheme1.lods = std::make_unique<std::array<LodColours, kMaxMeshLods>>();
    scheme1.schemeValue = 0.25f;
    EXPECT_EQ(mesh.GetLodColours(2, 1), &(*scheme1.lods)[2]);
    // Scheme 0 is allocated but holds no colours. LOD 4 and scheme 2 below are each one past the
    // last, and give null as well.
    EXPECT_EQ(mesh.GetLodColours(2, 0), nullptr);
    EXPECT_EQ(mesh.GetLodColours(4, 1), nullptr);
    EXPECT_EQ(mesh.GetLodColours(0, 2), nullptr);
    EXPECT_EQ(mesh.GetSchemeValue(1), 0.25f);
    EXPECT_EQ(mesh.GetSchemeValue(5), 0.0f);

    mesh.ReleaseGraphics(true);
    // The release takes the colours away, so a pointer from GetLodColours must not be kept across
    // it.
    EXPECT_EQ(mesh.GetLodColours(2, 1), nullptr);
    EXPECT_EQ(mesh.boundsUpdates, 1);
}

TEST(MeshWorldObjectTest, LevelOfDetailChoices) {
    test::TestMesh mesh;
    mesh.lodCount = 3;
    mesh.hasDistanceLods = 1;
    // The third number is the farthest distance at which the LOD still applies: 100 gives LOD 0
    // and 101 gives LOD 1.
    mesh.lodLinks[0] = {0, 4, 100, 0, 0};
    mesh.lodLinks[1] = {0, 5, 200, 0, 0};
    mesh.lodLinks[2] = {-1, 0, 400, 0, 0}; // not merged into a world mesh

    EXPECT_EQ(mesh.LodDistance(1000, 0.5f), 500);
    EXPECT_EQ(mesh.LodDistance(1001, 0.5f), 500); // 500.5 to even
    mesh.hasDistanceLods = 0;
    EXPECT_EQ(mesh.LodDistance(1000, 0.5f), 0); // the first LOD at any distance
    mesh.hasDistanceLods = 1;

    const struct {
        int32_t distance;
        // -1 stands both for LOD 2, which is in no world mesh (300), and for distances past 400,
        // where no LOD is left.
        int32_t worldLod;
    } world[] = {{0, 0}, {100, 0}, {101, 1}, {200, 1}, {300, -1}, {401, -1}};
    for (const auto& c : world) EXPECT_EQ(mesh.WorldMeshLod(c.distance), c.worldLod) << c.distance;

    // The own mesh: built for the first LOD reaching the distance, kept while
    // the distance stays in its range, an empty stand-in beyond the last LOD.
    const MeshDistanceRange lod1{95, 210};
    const struct {
        int32_t distance;
        const MeshDistanceRange* built;
        OwnMeshChoice::Action action;
        int32_t lod;
    } own[] = {
        {150, nullptr, OwnMeshChoice::BUILD, 1}, {96, &lod1, OwnMeshChoice::KEEP, 0},
        {205, &lod1, OwnMeshChoice::KEEP, 0},    {94, &lod1, OwnMeshChoice::BUILD, 0},
        {211, &lod1, OwnMeshChoice::BUILD, 2},   {401, nullptr, OwnMeshChoice::EMPTY, 0},
    };
    for (const auto& c : own) {
        const OwnMeshChoice choice = mesh.ChooseOwnMesh(c.distance, c.built);
        EXPECT_EQ(choice.action, c.action) << c.distance;
        if (c.action == OwnMeshChoice::BUILD) {
            EXPECT_EQ(choice.lod, c.lod) << c.distance;
        }
        if (c.action == OwnMeshChoice::EMPTY) {
            EXPECT_EQ(choice.minDistance, 400);
        }
    }
    const MeshDistanceRange empty{400, -1};
    EXPECT_EQ(mesh.ChooseOwnMesh(100000, &empty).action, OwnMeshChoice::KEEP);
}

} // namespace
} // namespace qv
