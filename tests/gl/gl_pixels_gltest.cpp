// The OpenGL device's conventions, each shown in pixels: texel to pixel,
// byte orders of vertices and formats, orientation of targets, culling,
// depth, alpha test, blending, the stage combiner, addressing and fog.
#include "gfx/device_contract.h"
#include "platform/dds.h"
#include "tests/gl/gl_fixture.h"

#include "gfx/gl/gl_device.h"

#include <cstring>

namespace qv::test {
namespace {

std::vector<uint8_t> Bgra(std::initializer_list<uint32_t> argb) {
    std::vector<uint8_t> out;
    for (uint32_t c : argb) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 24));
    }
    return out;
}

using GlPixels = GlTest;

TEST_F(GlPixels, TexelMapsToPixelAndRowsReadTopFirst) {
    // A 10 x 10 texture on the screen quad (-0.5, -0.5)-(9.5, 9.5): each
    // texel lands on its own pixel, the first row at the top.
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 10; ++x) {
            const auto b = Bgra({0xFF000000u | (x * 25u) << 16 | (y * 25u) << 8 | 0x40u});
            texels.insert(texels.end(), b.begin(), b.end());
        }
    const TextureHandle t = Texture(10, 10, FMT_A8R8G8B8, texels);
    device->SetTexture(0, t);
    Quad(-0.5f, -0.5f, 9.5f, 9.5f, 0xFFFFFFFFu);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_TRUE(Near(Pixel(x, y), {x * 25, y * 25, 0x40}, 0)) << x << "," << y;
    EXPECT_TRUE(Near(Pixel(10, 0), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(0, 10), {0, 0, 0}, 0));
    device->Release(t);
}

TEST_F(GlPixels, VertexColourIsBytesBlueGreenRedAlphaAndNoTextureReadsWhite) {
    device->SetTexture(0, {});
    Quad(0, 0, 16, 16, 0xFF102030u);
    EXPECT_TRUE(Near(Pixel(8, 8), {0x10, 0x20, 0x30}, 0));
}

TEST_F(GlPixels, EveryFormatUploadsAsDocumented) {
    struct Case {
        const char* name;
        Format format;
        std::vector<uint8_t> bytes; // 2 x 2
        Rgba topLeft, bottomRight;
    };
    std::vector<uint8_t> dxt1(8), dxt3(16);
    {
        // One 4 x 4 block of red (colour0) and blue (colour1), the top row
        // red, the others blue; DXT3 adds alpha 15 (full).
        const uint16_t red = 0xF800, blue = 0x001F;
        std::memcpy(dxt1.data(), &red, 2);
        std::memcpy(dxt1.data() + 2, &blue, 2);
        const uint8_t rows[4] = {0x00, 0x55, 0x55, 0x55};
        std::memcpy(dxt1.data() + 4, rows, 4);
        std::memset(dxt3.data(), 0xFF, 8);
        std::memcpy(dxt3.data() + 8, dxt1.data(), 8);
    }
    const std::vector<Case> cases = {
        {"A8R8G8B8",
         FMT_A8R8G8B8,
         Bgra({0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u}),
         {255, 0, 0},
         {128, 128, 128}},
        {"X8R8G8B8",
         FMT_X8R8G8B8,
         Bgra({0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu}),
         {255, 0, 0},
         {255, 255, 255}},
        {"R5G6B5",
         FMT_R5G6B5,
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF},
         {255, 0, 0},
         {255, 255, 255}},
        {"X1R5G5B5",
         FMT_X1R5G5B5,
         {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x1F, 0x00},
         {255, 0, 0},
         {0, 0, 255}},
        {"A1R5G5B5",
         FMT_A1R5G5B5,
         {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x80, 0xE0, 0x83},
         {255, 0, 0},
         {0, 255, 0}},
        {"A4R4G4B4",
         FMT_A4R4G4B4,
         {0x00, 0xFF, 0xF0, 0xF0, 0x0F, 0xF0, 0x88, 0xF8},
         {255, 0, 0},
         {136, 136, 136}},
        {"L8", FMT_L8, {0xFF, 0x00, 0x80, 0x40}, {255, 255, 255}, {64, 64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(0xFF000000u);
        const TextureHandle t = Texture(2, 2, c.format, c.bytes);
        device->SetTexture(0, t);
        Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFFu);
        EXPECT_TRUE(Near(Pixel(0, 0), c.topLeft));
        EXPECT_TRUE(Near(Pixel(1, 1), c.bottomRight));
        device->Release(t);
    }
    // DXT: compressed on the GPU and unpacked on upload alike.
    for (bool gpu : {true, false}) {
        device->EndScene();
        device.reset();
        device = MakeGlDevice(gpu);
        PresentParameters p;
        p.backBufferWidth = p.backBufferHeight = kSize;
        p.autoDepthStencilFormat = FMT_D24X8;
        ASSERT_EQ(device->CreateDevice(0, 0, p), DeviceResult::OK);
        PlainStates();
        device->BeginScene();
        for (Format f : {FMT_DXT1, FMT_DXT3}) {
            SCOPED_TRACE(gpu ? "compressed" : "unpacked");
            Clear(0xFF000000u);
            const TextureHandle t = Texture(4, 4, f, f == FMT_DXT1 ? dxt1 : dxt3);
            device->SetTexture(0, t);
            Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFFu);
            EXPECT_TRUE(Near(Pixel(2, 0), {255, 0, 0}, 4));
            EXPECT_TRUE(Near(Pixel(2, 3), {0, 0, 255}, 4));
            device->Release(t);
        }
    }
}

TEST_F(GlPixels, CullingFollowsTheScreenWinding) {
    // Clockwise on the screen is drawn with counter-clockwise culling (the
    // fresh state) and culled with clockwise culling; the reverse quad the other way.
    const auto clockwise = [&] { Quad(0, 0, 8, 8, 0xFFFFFFFFu); };
    const auto counter = [&] {
        Draw({{20, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
              {20, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
              {28, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
              {28, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0}},
             {0, 1, 2, 2, 3, 0});
    };
    device->SetRenderState(RS_CULLMODE, CULL_CCW);
    clockwise();
    counter();
    EXPECT_TRUE(Near(Pixel(4, 4), {255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(24, 4), {0, 0, 0}));
    Clear(0xFF000000u);
    device->SetRenderState(RS_CULLMODE, CULL_CW);
    clockwise();
    counter();
    EXPECT_TRUE(Near(Pixel(4, 4), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(24, 4), {255, 255, 255}));
}

TEST_F(GlPixels, TargetsReadBackUprightAndCopyToTextures) {
    // Draw red above green into a texture, then the texture on the screen;
    // also copy the texture's level to a render target and read that.
    TextureHandle target;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, target),
              DeviceResult::OK);
    const SurfaceHandle level = device->GetSurfaceLevel(target, 0);
    const SurfaceHandle back = device->GetBackBuffer();
    const SurfaceHandle depth = device->GetDepthStencilSurface();
    // A depth-less target.
    ASSERT_EQ(device->SetRenderTarget(level, {}), DeviceResult::OK);
    device->SetViewport({0, 0, 16, 16, 0, 1});
    device->SetRenderState(RS_ZENABLE, 1);
    device->SetRenderState(RS_CULLMODE, CULL_CCW);
    Quad(0, 0, 16, 8, 0xFFFF0000u);
    Quad(0, 8, 16, 16, 0xFF00FF00u);
    const SurfaceHandle copy = device->CreateRenderTarget(16, 16, FMT_X8R8G8B8, true);
    ASSERT_EQ(device->CopyRects(level, nullptr, 0, copy, nullptr), DeviceResult::OK);
    const std::vector<Rgba> copied = ReadBack(copy);
    ASSERT_EQ(copied.size(), 256u);
    EXPECT_TRUE(Near(copied[2 * 16 + 2], {255, 0, 0}));
    EXPECT_TRUE(Near(copied[13 * 16 + 2], {0, 255, 0}));
    ASSERT_EQ(device->SetRenderTarget(back, depth), DeviceResult::OK);
    device->SetViewport({0, 0, kSize, kSize, 0, 1});
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetTexture(0, target);
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFFu);
    EXPECT_TRUE(Near(Pixel(4, 2), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(4, 13), {0, 255, 0}));
    device->SetTexture(0, {});
    for (SurfaceHandle s : {level, back, depth, copy}) device->Release(s);
    device->Release(target);
}

TEST_F(GlPixels, DepthRangeAndEqualPassCoverTheFirst) {
    device->SetTexture(0, {});
    device->SetRenderState(RS_ZENABLE, 1);
    device->SetRenderState(RS_ZWRITEENABLE, 1);
    device->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    Quad(0, 0, 32, 32, 0xFFFF0000u, 0, 0, 1, 1, 0.25f);
    Quad(16, 0, 48, 32, 0xFF00FF00u, 0, 0, 1, 1, 0.75f); // behind the first where they overlap
    Quad(0, 40, 32, 72, 0xFF0000FFu, 0, 0, 1, 1, 1.5f);  // past the far plane: clipped
    EXPECT_TRUE(Near(Pixel(20, 10), {255, 0, 0}));
    EXPECT_TRUE(Near(Pixel(40, 10), {0, 255, 0}));
    EXPECT_TRUE(Near(Pixel(10, 50), {0, 0, 0}));
    // An equal pass over the same positions replaces exactly what the first drew.
    device->SetRenderState(RS_ZFUNC, CMP_EQUAL);
    Quad(0, 0, 32, 32, 0xFFFFFFFFu, 0, 0, 1, 1, 0.25f);
    const std::vector<Rgba> all = ReadBack();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_TRUE(Near(all[y * kSize + x], {255, 255, 255})) << x << "," << y;
}

TEST_F(GlPixels, AlphaTestDiscardsBelowTheReference) {
    device->SetTexture(0, {});
    device->SetRenderState(RS_ALPHATESTENABLE, 1);
    device->SetRenderState(RS_ALPHAREF, 128);
    device->SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
    Quad(0, 0, 8, 8, 0x7FFFFFFFu);
    Quad(10, 0, 18, 8, 0x80FFFFFFu);
    EXPECT_TRUE(Near(Pixel(4, 4), {0, 0, 0}));
    EXPECT_TRUE(Near(Pixel(14, 4), {255, 255, 255}));
}

TEST_F(GlPixels, BlendPairs) {
    struct Case {
        uint32_t source, destination;
        Rgba want; // source 0x80 40 80 C0 (alpha 0x80) over a (0x80, 0x80, 0x80) ground
    };
    const Case cases[] = {
        {BLEND_SRCALPHA, BLEND_INVSRCALPHA, {96, 128, 160}},
        {BLEND_SRCALPHA, BLEND_ONE, {160, 192, 224}},
        {BLEND_ONE, BLEND_ONE, {192, 255, 255}},
        {BLEND_ZERO, BLEND_SRCCOLOR, {32, 64, 96}},
        {BLEND_DESTCOLOR, BLEND_SRCCOLOR, {64, 128, 192}},
        {BLEND_ONE, BLEND_ZERO, {64, 128, 192}},
    };
    device->SetTexture(0, {});
    for (const Case& c : cases) {
        Clear(0xFF808080u);
        device->SetRenderState(RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(RS_SRCBLEND, c.source);
        device->SetRenderState(RS_DESTBLEND, c.destination);
        Quad(0, 0, 8, 8, 0x804080C0u);
        EXPECT_TRUE(Near(Pixel(4, 4), c.want, 2)) << c.source << " " << c.destination;
    }
}

TEST_F(GlPixels, StageCombinations) {
    // Texture (0x80, 0x40, 0xFF), diffuse (0x80, 0xFF, 0x40), factor (0x20, 0x20, 0x20).
    const TextureHandle t = Texture(1, 1, FMT_A8R8G8B8, Bgra({0xFF8040FFu}));
    struct Case {
        uint32_t op0, arg1, arg2, op1;
        Rgba want;
    };
    const Case cases[] = {
        {TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE, {64, 64, 64}},
        {TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE, {128, 128, 128}},
        {TOP_ADD, TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE, {255, 255, 255}},
        {TOP_SELECTARG1, TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE, {128, 64, 255}},
        {TOP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE, TOP_DISABLE, {128, 255, 64}},
        {TOP_SELECTARG1, TA_TFACTOR, TA_DIFFUSE, TOP_DISABLE, {32, 32, 32}},
        // A second stage adds the factor to the first's result.
        {TOP_SELECTARG1, TA_TEXTURE, TA_DIFFUSE, TOP_ADD, {160, 96, 255}},
        // The stages end at the first disabled one: the diffuse colour alone.
        {TOP_DISABLE, TA_TEXTURE, TA_DIFFUSE, TOP_ADD, {128, 255, 64}},
    };
    device->SetRenderState(RS_TEXTUREFACTOR, 0xFF202020u);
    for (const Case& c : cases) {
        Clear(0xFF000000u);
        device->SetTexture(0, t);
        device->SetTextureStageState(0, TSS_COLOROP, c.op0);
        device->SetTextureStageState(0, TSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, TSS_COLORARG2, c.arg2);
        device->SetTextureStageState(1, TSS_COLOROP, c.op1);
        device->SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
        device->SetTextureStageState(1, TSS_COLORARG2, TA_TFACTOR);
        Quad(0, 0, 8, 8, 0xFF80FF40u);
        EXPECT_TRUE(Near(Pixel(4, 4), c.want, 2)) << c.op0 << " " << c.arg1 << " " << c.op1;
    }
    device->Release(t);
}

TEST_F(GlPixels, BorderAddressingAndIncompleteLevelsSampleAsDocumented) {
    const TextureHandle t = Texture(2, 2, FMT_A8R8G8B8, Bgra({~0u, ~0u, ~0u, ~0u}));
    device->SetTexture(0, t);
    device->SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_BORDER);
    device->SetTextureStageState(0, TSS_ADDRESSV, TADDRESS_BORDER);
    device->SetTextureStageState(0, TSS_BORDERCOLOR, 0xFF00FF00u);
    // u from -1 to 2: the outer thirds are the border colour.
    Quad(-0.5f, -0.5f, 29.5f, 9.5f, 0xFFFFFFFFu, -1, 0.25f, 2, 0.75f);
    EXPECT_TRUE(Near(Pixel(3, 5), {0, 255, 0}));
    EXPECT_TRUE(Near(Pixel(15, 5), {255, 255, 255}));
    EXPECT_TRUE(Near(Pixel(26, 5), {0, 255, 0}));
    device->SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_WRAP);
    device->SetTextureStageState(0, TSS_ADDRESSV, TADDRESS_WRAP);
    device->Release(t);
    // Two levels of which only the first was written: the second samples black.
    const TextureHandle chain = Texture(2, 2, FMT_A8R8G8B8, Bgra({~0u, ~0u, ~0u, ~0u}), 2);
    device->SetTexture(0, chain);
    device->SetTextureStageState(0, TSS_MIPFILTER, TEXF_POINT);
    Clear(0xFF808080u);
    Quad(0, 0, 1, 1, 0xFFFFFFFFu); // a 2 x 2 texture on one pixel reads level 1
    EXPECT_TRUE(Near(Pixel(0, 0), {0, 0, 0}));
    device->Release(chain);
}

TEST_F(GlPixels, LinearFogFromViewDepthOnColourOnly) {
    // World, view and projection identity: view depth is z. Fog 0..1 in
    // white; a draw at z 0.5 takes half of the fog colour, one in pixels none.
    struct Vertex {
        float x, y, z;
        uint32_t diffuse;
    };
    const uint32_t fvf = FVF_XYZ | FVF_DIFFUSE;
    device->SetTexture(0, {});
    device->SetRenderState(RS_FOGENABLE, 1);
    device->SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
    device->SetRenderState(RS_FOGCOLOR, 0xFFFFFF);
    device->SetRenderState(RS_FOGSTART, FloatBits(0.0f));
    device->SetRenderState(RS_FOGEND, FloatBits(1.0f));
    const std::vector<Vertex> v = {{-1, 1, 0.5f, 0xFF000000u},
                                   {0, 1, 0.5f, 0xFF000000u},
                                   {0, 0, 0.5f, 0xFF000000u},
                                   {-1, 0, 0.5f, 0xFF000000u}};
    std::vector<ScreenVertex> raw(v.size());
    std::memcpy(raw.data(), v.data(), v.size() * sizeof(Vertex));
    Draw(raw, {0, 1, 2, 2, 3, 0}, fvf, sizeof(Vertex));
    EXPECT_TRUE(Near(Pixel(32, 32), {128, 128, 128}, 3));
    Quad(100, 100, 110, 110, 0xFF000000u);
    EXPECT_TRUE(Near(Pixel(105, 105), {0, 0, 0}));
}

TEST_F(GlPixels, ARenderTargetLeftBehindLocksWhatWasDrawnIntoIt) {
    // A 16-bit 2 x 2 target, as the render-ahead limiter uses: cleared, left
    // (its read-back queued behind a fence), cleared again and left again.
    const SurfaceHandle target = device->CreateRenderTarget(2, 2, FMT_R5G6B5, true);
    ASSERT_TRUE(target);
    const SurfaceHandle back = device->GetBackBuffer();
    const SurfaceHandle depth = device->GetDepthStencilSurface();
    const auto lockedPixel = [&] {
        LockedRect locked;
        EXPECT_EQ(device->LockSurface(target, locked, LOCK_READONLY | LOCK_NOSYSLOCK), DeviceResult::OK);
        const uint16_t pixel = static_cast<uint16_t>(locked.bits[0] | locked.bits[1] << 8);
        device->UnlockSurface(target);
        return pixel;
    };
    for (uint32_t colour : {0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u}) {
        ASSERT_EQ(device->SetRenderTarget(target, {}), DeviceResult::OK);
        device->Clear(CLEAR_TARGET, colour, 1.0f, 0);
        ASSERT_EQ(device->SetRenderTarget(back, depth), DeviceResult::OK);
        const uint16_t want = colour == 0xFFFF0000u ? 0xF800 : colour == 0xFF0000FFu ? 0x001F : 0x07E0;
        EXPECT_EQ(lockedPixel(), want);
    }
    // Locked while still the target: read at once.
    ASSERT_EQ(device->SetRenderTarget(target, {}), DeviceResult::OK);
    device->Clear(CLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    EXPECT_EQ(lockedPixel(), 0xFFFF);
    ASSERT_EQ(device->SetRenderTarget(back, depth), DeviceResult::OK);
    device->Release(depth);
    device->Release(back);
    device->Release(target);
}

TEST_F(GlPixels, ScreenshotReadBackIsThePresentedPicture) {
    device->SetTexture(0, {});
    Quad(0, 0, 64, 32, 0xFFFF8000u);
    device->EndScene();
    ASSERT_EQ(device->Present(), DeviceResult::OK);
    device->BeginScene();
    // Present keeps the back buffer: what a screenshot after it reads.
    EXPECT_TRUE(Near(Pixel(10, 10), {255, 128, 0}));
    EXPECT_TRUE(Near(Pixel(10, 40), {0, 0, 0}));
}

} // namespace
} // namespace qv::test
