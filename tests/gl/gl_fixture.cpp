/*
 * Gives the OpenGL tests two ways to draw and read pixels back. GlTest owns a bare device: its
 * quads and vertex lists all end in DrawBytes, which marks the kept pixels stale, and Pixel reads
 * the back buffer again when it finds them so. The free functions start the whole render engine
 * instead, on a device from a factory, and tests then draw through the engine's own calls. Both
 * ways share one window, opened once per process. An engine frame must be begun before it is
 * drawn, and ReadEngineBackBuffer ends it.
 */
#include "tests/gl/gl_fixture.h"

#include "core/settings.h"
#include "gfx/gl/gl_device.h"
#include "gfx/graphics_engine.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/font.h"
#include "gfx/text/text_layers.h"
#include "gfx/transforms.h"
#include "gfx/vertex_shaders.h"
#include "gfx/textures.h"
#include "platform/window.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace qv::test {

// A failed assertion leaves only this function, not the caller, and `open` stays false, so the
// next test tries again.
void OpenTestDisplay() {
    static bool open = false;
    if (open) return;
    std::string reason;
    ASSERT_EQ(platform::OpenDisplay(reason), platform::DisplayOpen::OK) << reason;
    ASSERT_TRUE(platform::CreateMainWindow("Quivra", 128, 128)) << "no GL 3.3 core context";
    open = true;
}

void GlTest::SetUp() {
    OpenTestDisplay();
    device = MakeGlDevice();
    ASSERT_TRUE(device) << "OpenGL 3.3 or later is required";
    PresentParameters p;
    p.backBufferWidth = kSize;
    p.backBufferHeight = kSize;
    p.backBufferFormat = FMT_X8R8G8B8;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = FMT_D24X8;
    ASSERT_EQ(device->CreateDevice(0, CREATE_MIXED_VERTEXPROCESSING, p), DeviceResult::OK);
    PlainStates();
    Clear(0xFF000000u);
    device->BeginScene();
}

void GlTest::TearDown() {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so there may be no device
    // here.
    if (device) device->EndScene();
    device.reset();
}

void GlTest::PlainStates() {
    Device& d = *device;
    d.SetRenderState(RS_ZENABLE, 0);
    d.SetRenderState(RS_CULLMODE, CULL_NONE);
    d.SetRenderState(RS_LIGHTING, 0);
    d.SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    d.SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d.SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    d.SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
    d.SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    d.SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    for (uint32_t s = 0; s < 2; ++s) {
        d.SetTextureStageState(s, TSS_MAGFILTER, TEXF_POINT);
        d.SetTextureStageState(s, TSS_MINFILTER, TEXF_POINT);
        // With no mip filter only level 0 is sampled; a test that wants a lower level must set
        // this state itself.
        d.SetTextureStageState(s, TSS_MIPFILTER, TEXF_NONE);
    }
    d.SetVertexShader(kScreenFvf);
}

void GlTest::Draw(const std::vector<ScreenVertex>& vertices, const std::vector<uint16_t>& indices,
                  uint32_t fvf, uint32_t stride) {
    // The byte count comes from ScreenVertex whatever `stride` says. Four 16-byte vertices copied
    // into four ScreenVertex make 112 bytes, which DrawBytes counts as 112 / 16 = 7 vertices; the
    // indices reach only the first four.
    DrawBytes(vertices.data(), vertices.size() * sizeof(ScreenVertex), indices, fvf, stride);
}

void GlTest::DrawBytes(const void* vertices, size_t vertexBytes, const std::vector<uint16_t>& indices,
                       ShaderValue shader, uint32_t stride) {
    Device& d = *device;
    VertexBufferHandle vb;
    IndexBufferHandle ib;
    // Only an FVF code describes a vertex layout; for a shader handle the buffer is made with 0.
    const uint32_t fvf = IsShaderHandle(shader) ? 0 : shader;
    ASSERT_EQ(
        d.CreateVertexBuffer(static_cast<uint32_t>(vertexBytes), USAGE_WRITEONLY, fvf, POOL_MANAGED, vb),
        DeviceResult::OK);
    ASSERT_EQ(d.CreateIndexBuffer(static_cast<uint32_t>(indices.size() * 2), USAGE_WRITEONLY, FMT_INDEX16,
                                  POOL_MANAGED, ib),
              DeviceResult::OK);
    uint8_t* bytes = nullptr;
    ASSERT_EQ(d.Lock(vb, 0, 0, bytes, LOCK_DISCARD), DeviceResult::OK);
    std::memcpy(bytes, vertices, vertexBytes);
    d.Unlock(vb);
    ASSERT_EQ(d.Lock(ib, 0, 0, bytes, 0), DeviceResult::OK);
    std::memcpy(bytes, indices.data(), indices.size() * 2);
    d.Unlock(ib);
    d.SetVertexShader(shader);
    d.SetStreamSource(0, vb, stride);
    d.SetIndices(ib, 0);
    // Indices are taken three to a triangle: a quad's 6 make 2.
    d.DrawIndexedPrimitive(PT_TRIANGLELIST, 0, static_cast<uint32_t>(vertexBytes / stride), 0,
                           static_cast<uint32_t>(indices.size() / 3));
    d.Release(vb);
    d.Release(ib);
    fresh = false;
}

// Pixel centres lie on whole coordinates, so a texture maps texel to pixel when the corners are
// shifted by half. With 10 texels from -0.5 to 9.5, pixel 3 samples u = 3.5 / 10, the middle of
// texel 3.
void GlTest::Quad(float x0, float y0, float x1, float y1, uint32_t colour, float u0, float v0, float u1,
                  float v1, float z) {
    // Clockwise on the screen, as the engine's batches make them.
    Draw({{x0, y0, z, 1, colour, u0, v0},
          {x1, y0, z, 1, colour, u1, v0},
          {x1, y1, z, 1, colour, u1, v1},
          {x0, y1, z, 1, colour, u0, v1}},
         {0, 1, 2, 2, 3, 0});
}

TextureHandle GlTest::Texture(uint32_t width, uint32_t height, Format format,
                              const std::vector<uint8_t>& level0, uint32_t levels) {
    TextureHandle t;
    EXPECT_EQ(device->CreateTexture(width, height, levels, 0, format, POOL_MANAGED, t), DeviceResult::OK);
    LockedRect locked;
    EXPECT_EQ(device->LockRect(t, 0, locked, nullptr, 0), DeviceResult::OK);
    // Copied as one block without looking at the pitch, so `level0` must have its rows laid out as
    // the locked level has them. Further levels stay unwritten. The caller releases the handle.
    std::memcpy(locked.bits, level0.data(), level0.size());
    device->UnlockRect(t, 0);
    return t;
}

std::vector<Rgba> GlTest::ReadBack(SurfaceHandle surface) {
    const bool backBuffer = !surface;
    // An empty handle stands for the back buffer. The handle fetched here is released below; one
    // passed in remains the caller's.
    if (backBuffer) surface = device->GetBackBuffer();
    SurfaceDesc desc;
    EXPECT_TRUE(device->GetSurfaceDesc(surface, desc));
    LockedRect locked;
    std::vector<Rgba> out;
    if (device->LockSurface(surface, locked, LOCK_READONLY) == DeviceResult::OK) {
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x) {
                // Four bytes a pixel, stored blue first: 0xFF102030 lies in memory as 30 20 10 FF
                // and comes out as r 0x10, g 0x20, b 0x30. A 16-bit surface can't be read this
                // way.
                const uint8_t* p = locked.bits + y * locked.pitch + x * 4;
                out.push_back({p[2], p[1], p[0], p[3]});
            }
        device->UnlockSurface(surface);
    }
    if (backBuffer) device->Release(surface);
    return out;
}

Rgba GlTest::Pixel(int x, int y) {
    // One read-back serves every Pixel call until the next draw, so loops over many pixels stay
    // cheap.
    if (!fresh) {
        pixels = ReadBack();
        fresh = true;
    }
    return pixels.at(static_cast<size_t>(y) * kSize + static_cast<size_t>(x));
}

::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance) {
    // Alpha is not compared. The limit is inclusive: with tolerance 2, a wanted 96 accepts 94 to
    // 98.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

bool StartEngineDepthFrame(int side) {
    OpenTestDisplay();
    // Set before the engine starts, so that the device it makes is the OpenGL one.
    SetDeviceFactory([] { return MakeGlDevice(); });
    if (PreinitRenderEngine() != PREINIT_OK) return false;
    g_settings.startWindowed = 1;
    SetRecordedWindowSize(side, side);
    if (InitialiseGraphics() != 1) return false;
    SetFogEnabled(0);
    BeginSceneFrame();
    ClearRenderTarget(0xFF000000u, CLEAR_TARGET | CLEAR_ZBUFFER);
    SetRenderStateCached(RS_ZENABLE, 1);
    SetRenderStateCached(RS_ZWRITEENABLE, 1);
    SetRenderStateCached(RS_ZFUNC, CMP_LESSEQUAL);
    SetRenderStateCached(RS_CULLMODE, CULL_NONE);
    // The scene is left open for the test to draw in.
    return true;
}

bool StartTextEngine(int side) {
    OpenTestDisplay();
    const std::string font = std::string(QV_BUILD_DIR) + "/game/data/abc/qvr.abc";
    // Loaded before the engine is touched, so a build without the font returns false with no
    // graphics to undo. Later failures are recorded by EXPECT and still return true.
    if (!LoadFontFile(font.c_str())) return false;
    SetDeviceFactory([] { return MakeGlDevice(); });
    EXPECT_EQ(PreinitRenderEngine(), PREINIT_OK);
    g_settings.startWindowed = 1;
    SetRecordedWindowSize(side, side);
    EXPECT_EQ(InitialiseGraphics(), 1);
    EXPECT_TRUE(BuildFontTextures());
    SetScreenCoordinateScale(0, 0, 1, 1);
    return true;
}

// Also runs after a skipped SetUp, when StartTextEngine returned false, so each call here has to
// accept that nothing was started.
void StopTextEngine() {
    ShutdownGraphics();
    SetDeviceFactory(nullptr);
    UnloadFontFile();
}

std::vector<Rgba> ReadEngineBackBuffer(int side) {
    // Ends the scene itself, so the caller must have begun one and not ended it; another frame
    // needs a new BeginSceneFrame.
    EndSceneFrame();
    Device* d = ActiveDevice();
    const SurfaceHandle back = d->GetBackBuffer();
    LockedRect locked;
    std::vector<Rgba> out;
    EXPECT_EQ(d->LockSurface(back, locked, LOCK_READONLY), DeviceResult::OK);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint8_t* p = locked.bits + y * locked.pitch + x * 4;
            out.push_back({p[2], p[1], p[0], p[3]});
        }
    d->UnlockSurface(back);
    d->Release(back);
    return out;
}

TextureObject* PlainEngineTexture(const char* name, uint32_t argb) {
    TextureObject* t = nullptr;
    EXPECT_EQ(CreateNamedTexture(name, 1, 1, FMT_A8R8G8B8, &t, false, 0, 1, NextTextureId()), 0);
    LockedRect locked;
    EXPECT_EQ(ActiveDevice()->LockRect(t->texture, 0, locked, nullptr, 0), DeviceResult::OK);
    // On a little-endian machine the value's bytes already lie in the texel's order, blue first.
    std::memcpy(locked.bits, &argb, 4);
    ActiveDevice()->UnlockRect(t->texture, 0);
    return t;
}

void LookDownOnLitGround() {
    Matrix4x4 view;
    // Turning both y and z is a half turn about x, not a mirror image. View depth becomes 10 - z:
    // the ground at 0 is 10 away, a point 2 m up is 8 away. World +y runs down the screen.
    view.m[1][1] = -1;
    view.m[2][2] = -1;
    view.m[3][2] = 10;
    SetViewMatrix(view);
    // The view is 1 wide at distance 1, so 10 m at the ground: 128 pixels / 10 = 12.8 per metre.
    SetPerspectiveProjection(1, 1, 100, 0, 0);
    g_defaultConstants.lightColour = {0.5f, 0.5f, 0.5f, 0};
    g_defaultConstants.skyAmbientColour = {0.25f, 0.25f, 0.25f, 1};
    g_defaultConstants.groundAmbientFactor = {1, 1, 1, 1};
    // Points up, from the ground towards the light.
    g_defaultConstants.lightDirection = {0, 0, 1};
    SetWorldIdentity();
    UseDefaultShaderConstants();
}

} // namespace qv::test
