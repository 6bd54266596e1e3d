// Transforms and shader constants, colour packing and CPU lighting, and the
// depth sort of transparent draws.
#include "core/colours.h"
#include "gfx/colour_packing.h"
#include "gfx/depth_sort.h"
#include "gfx/render_engine.h"
#include "gfx/transforms.h"
#include "gfx/vertex_lighting.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

using test::RecordingEngine;

TEST(Transforms, ProjectionRowsAndAspect) {
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    // The projection takes its aspect from the viewport, so the rectangle has to be set first: 800
    // / 400 = 2 makes the y scale twice the x scale.
    SetViewportRect(0, 0, 800, 400);
    SetPerspectiveProjection(2.0f, 1.0f, 101.0f, 0.25f, -0.5f);
    const Matrix4x4& p = g_transforms.projection;
    // Points are row vectors, so row 2 multiplies view z: it carries the centre offset, the depth
    // scale and the 1 that copies z into w. At z = 1 the depth is 1.01 - 1.01 = 0; at z = 101 it
    // is 102.01 - 1.01 = 101, which over w = 101 gives 1.
    const float expected[4][4] = {
        {1, 0, 0, 0}, {0, 2, 0, 0}, {0.25f, -0.5f, 101.0f / 100.0f, 1}, {0, 0, -101.0f / 100.0f, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(p.m[i][j], expected[i][j]) << i << j;
    // Element 5 of the flat matrix is row 1, column 1: the y scale has reached the device as well
    // as g_transforms.
    EXPECT_EQ(engine.Device().Transform(TS_PROJECTION)[5], 2.0f);
    // Width over a zero height has no value, so the y scale falls back from 2 to 1.
    g_renderEngine.viewport.height = 0; // aspect 1
    SetPerspectiveProjection(2.0f, 1.0f, 101.0f, 0, 0);
    EXPECT_FLOAT_EQ(g_transforms.projection.m[1][1], 1.0f);
}

TEST(Transforms, DefaultBlockAmbientAndCarBlockWithoutLightMap) {
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    RecordingDevice& d = engine.Device();
    g_defaultConstants.skyAmbientColour = {0.8f, 0.6f, 0.4f, 1.0f};
    g_defaultConstants.groundAmbientFactor = {0.5f, 0.25f, 0.0f, 0.5f};
    SetWorldIdentity();
    UseDefaultShaderConstants();
    // The shader computes c8 + n * c9, where n is the normal's dot product with c7, so c8 is the
    // midpoint of the sky and ground colours and c9 half their difference. For red the sky is 0.8
    // and the ground 0.8 * 0.5 = 0.4, which gives 0.6 and 0.2.
    const auto& c8 = d.Constant(8);
    const auto& c9 = d.Constant(9);
    EXPECT_FLOAT_EQ(c8[0] + c9[0], 0.8f);  // the sky colour facing up
    EXPECT_FLOAT_EQ(c8[1] - c9[1], 0.15f); // ground x sky facing down
    EXPECT_FLOAT_EQ(c8[2] - c9[2], 0.0f);
    // Alpha is blended the same way: the midpoint of 1 and 1 * 0.5.
    EXPECT_FLOAT_EQ(c8[3], 0.75f);
    // The block is global, so it goes back to its defaults before the car block is used and before
    // another test reads it.
    g_defaultConstants = ShaderConstantBlock{};

    CarConstantBlock car;
    car.shineStrength = 0.7f;
    // Without a light map the registers still need neutral values: an identity matrix in c12 to
    // c15, and limits in c16 and c17 that keep u and v within 0..1 and force z and w to 1.
    UseShaderConstantBlock(&car);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(d.Constant(12 + r)[c], r == c ? 1.0f : 0.0f);
    EXPECT_EQ(d.Constant(16), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(d.Constant(17), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(d.Constant(36)[3], 0.7f);
    EXPECT_EQ(d.Constant(35), (std::array<float, 4>{0.5f, 0.5f, 1, 1}));
}

TEST(Transforms, CarBlockLightMapWrapsAndClampsTheTexture) {
    RecordingEngine engine;
    ASSERT_TRUE(engine.Create());
    const LightMapStrip strip{/*stripLength*/ 1000, /*side*/ 256,
                              /*overlap*/ 16,       /*tilesPerTexture*/ 2,
                              /*stripWidth*/ 128,   /*textureCount*/ 2};
    CarConstantBlock car;
    car.lightMap = &strip;
    car.scaleAcross = car.scaleAlong = 1.0f / 256.0f;
    // The numbers follow B = positionAlong * stripLength - overlap / 2, wrapped into the strip.
    // Tiles advance by side - overlap = 240, so 992 / 240 gives tile 4. Tile 4 / 2 would be
    // texture 2, which is clamped to 1, the last of the two.
    car.positionAlong = 0.0f; // B = -8 wraps to 992: tile 4, past the last texture
    UseShaderConstantBlock(&car);
    EXPECT_EQ(car.lightMapTexture, 1);
    const auto& low = engine.Device().Constant(16);
    // The lower limit sits half a texel inside the tile's column, so filtering cannot pick up
    // texels of the neighbouring column.
    EXPECT_FLOAT_EQ(low[0], 0.0f / 2.0f + 0.5f / 256.0f); // column 4 % 2 = 0
    car.positionAlong = 0.5f;                             // B = 492: tile 2, texture 1, column 0
    UseShaderConstantBlock(&car);
    EXPECT_EQ(car.lightMapTexture, 1);
    car.positionAlong = 0.3f; // B = 292: tile 1, texture 0, column 1
    UseShaderConstantBlock(&car);
    EXPECT_EQ(car.lightMapTexture, 0);
    // The upper limit for column 1 is its right edge, (1 + 1) / 2, less the same half texel.
    EXPECT_FLOAT_EQ(engine.Device().Constant(17)[0], 2.0f / 2.0f - 0.5f / 256.0f);
}

TEST(Transforms, MatrixHelpers) {
    Matrix4x4 m;
    m.SetScaleDiagonal(2, 4, 8);
    m.m[3][0] = 5;
    Matrix4x4 inverse;
    ASSERT_TRUE(m.InvertInto(inverse));
    Matrix4x4 product;
    // The destination comes first. A matrix and its inverse give the identity in either order, so
    // this proves the inverse but not the order of multiplication.
    m.Multiply(product, inverse);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
    // The translation is in row 3, so x becomes 1 * 2 + 5 = 7 and w stays 1.
    const Vec4f p = TransformPoint({1, 1, 1}, m);
    EXPECT_EQ(p.x, 7.0f);
    EXPECT_EQ(p.w, 1.0f);
    Matrix4x4 singular;
    // A zero on the diagonal makes the determinant zero; Invert reports that by returning false.
    singular.SetScaleDiagonal(1, 0, 1);
    EXPECT_FALSE(singular.Invert());
    // The orthographic matrix maps the view box onto -1..1 and depth 0..1.
    const Matrix4x4 ortho = OrthographicMatrix(800, 600, 1, 11);
    const Vec4f corner = TransformPoint({400, -300, 11}, ortho);
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, -1.0f);
    EXPECT_FLOAT_EQ(corner.z, 1.0f);
    EXPECT_FLOAT_EQ(TransformPoint({0, 0, 1}, ortho).z, 0.0f);
    const float m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float v[3] = {1, 0, -1};
    // Input and output are the same array, so the whole result must be worked out before it is
    // stored. The last row gives 7 - 9 = -2; reading elements already overwritten would give
    // another number.
    Mat3MulVec(m3, v, v);
    EXPECT_EQ(v[0], -2.0f);
    EXPECT_EQ(v[2], -2.0f);
}

TEST(Colours, PackingAndNamedColours) {
    // PackColour fills the top byte with opaque alpha, while PackRgb leaves it zero.
    EXPECT_EQ(PackColour(255, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PackRgb(1, 2, 3), 0x010203u);
    EXPECT_EQ(Pack565(255, 255, 255), 0xFFFFu);
    EXPECT_EQ(Pack555(255, 255, 255), 0x7FFFu);
    uint8_t r, g, b;
    // The packed value is 0xF93F. Its nine bits from bit 6 upwards are 484, some of them shared
    // with red, so the call returns 512 - 484 = 28. Five-bit channels are only shifted up, which
    // is why a full red reads 0xF8 and not 0xFF.
    EXPECT_EQ(Unpack565(0xF81F | 0x20 | (100 << 6), r, g, b),
              512 - ((0xF81F | 0x20 | (100 << 6)) >> 6 & 0x1FF));
    EXPECT_EQ(r, 0xF8);
    EXPECT_EQ(b, 0xF8);
    EXPECT_EQ(Unpack555(0x7C00, r, g, b), 0);
    EXPECT_EQ(r, 0xF8);
    EXPECT_EQ(kNamedColours.size(), 24u);
    EXPECT_EQ(kColourError.red, 250);
    EXPECT_EQ(kColourInfo.green, 200);
    EXPECT_EQ(NamedColour(24).blue, 220);
}

TEST(Colours, VertexLighting) {
    LightEnvironment& e = g_lightEnvironment;
    e = LightEnvironment{};
    // Directions are 16.16 fixed point, with 65536 as 1.0, and light factors count 256 as 1.0: an
    // ambient base of 64 turns 255 into 63 after truncation.
    e.upView = {0, 0, 65536};
    e.sunView = {0, 0, 65536};
    e.ambientBase[0] = e.ambientBase[1] = e.ambientBase[2] = 64;
    e.ambientScale[0] = e.ambientScale[1] = e.ambientScale[2] = 128;
    e.sunColour[0] = e.sunColour[1] = e.sunColour[2] = 512;
    const RgbColour white{255, 255, 255, 0};
    // Facing down: the ambient base only.
    EXPECT_EQ(LightColourByNormal({0, 0, -65536}, white), PackColour(63, 63, 63));
    // Facing the sun: full ambient and the sun, saturated.
    EXPECT_EQ(LightColourByNormal({0, 0, 65536}, white), 0xFFFFFFFFu);
    e.modulate2x = true;
    // With modulate2x the saturated 255 comes out as 127, leaving room for the later doubling;
    // alpha stays at 255.
    EXPECT_EQ(LightColourByNormal({0, 0, 65536}, white), 0xFF7F7F7Fu);
    EXPECT_EQ(LightModelVertex({0, 0, 65536}, {255, 255, 255, 1}, 0), 0xFFFFFFFFu); // not lit: unchanged
    e.modulate2x = false;
    EXPECT_EQ(LightModelVertex({0, 0, -65536}, {128, 128, 128, 0}, 0), PackColour(32, 32, 32));
    EXPECT_EQ(LightColourByWorldUp({0, 0, -65536}, {10, 20, 30, 1}), PackColour(10, 20, 30));
    e = LightEnvironment{};
}

TEST(DepthSort, BucketsOrderAndCapacity) {
    ResetDepthSort();
    std::vector<int32_t> added;
    // The tag itself is stored in the item pointer, so there is no object to keep alive. A failed
    // ASSERT leaves only this lambda, not the test.
    const auto add = [&](int32_t key, int32_t tag) {
        DepthNode* node = AddDepthDrawNode(key);
        ASSERT_NE(node, nullptr);
        node->item = reinterpret_cast<void*>(intptr_t{tag});
    };
    add(5 << 24, 1);
    add((5 << 24) + 1, 2);
    add(-7, 3);            // bucket 0
    add(0x7FFFFFFF, 4);    // bucket 15
    add((5 << 24) + 1, 5); // equal keys keep their order
    add(3, 6);
    std::vector<intptr_t> order;
    // The callback captures nothing; the vector reaches it through the untyped context argument.
    WalkDepthSort(
        [](DepthNode& n, void* out) {
            static_cast<std::vector<intptr_t>*>(out)->push_back(reinterpret_cast<intptr_t>(n.item));
        },
        &order);
    // Larger keys come first, across buckets and within one: 3 precedes -7 although both are small
    // enough for bucket 0.
    EXPECT_EQ(order, (std::vector<intptr_t>{4, 2, 5, 1, 6, 3}));
    ResetDepthSort();
    // Sorted and unsorted nodes come from one pool, so alternating between them uses it up after
    // kDepthNodeCount calls, and then both kinds return null.
    for (int i = 0; i < kDepthNodeCount; ++i)
        ASSERT_NE(i % 2 ? AddUnsortedDrawNode() : AddDepthDrawNode(i), nullptr);
    EXPECT_EQ(AddDepthDrawNode(1), nullptr);
    EXPECT_EQ(AddUnsortedDrawNode(), nullptr);
    ResetDepthSort();
}

} // namespace
} // namespace qv
