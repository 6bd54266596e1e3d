// The OpenGL device on a small back buffer of the test display, with helpers
// to draw screen quads and read pixels back. The display is Xvfb (CTest
// starts one for these tests); a missing display or GL 3.3 fails the tests.
#pragma once

#include "gfx/device.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {
struct TextureObject;
}

namespace qv::test {

// A pretransformed vertex: pixel position, 1/w, colour, one coordinate pair.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
inline constexpr uint32_t kScreenFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

// Opens the display and the hidden main window once per process.
void OpenTestDisplay();

class GlTest : public testing::Test {
protected:
    static constexpr uint32_t kSize = 128;
    void SetUp() override;
    void TearDown() override;

    // Plain states: no depth, no culling, stage 0 texture x diffuse, point sampling.
    void PlainStates();
    void Draw(const std::vector<ScreenVertex>& vertices, const std::vector<uint16_t>& indices,
              uint32_t fvf = kScreenFvf, uint32_t stride = sizeof(ScreenVertex));
    // Vertices of any layout, drawn with an FVF code or a shader.
    void DrawBytes(const void* vertices, size_t vertexBytes, const std::vector<uint16_t>& indices,
                   ShaderValue shader, uint32_t stride);
    // A screen quad from (x0, y0) to (x1, y1) in pixels, coordinates u0..u1, v0..v1.
    void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1, float z = 0.5f);
    TextureHandle Texture(uint32_t width, uint32_t height, Format format, const std::vector<uint8_t>& level0,
                          uint32_t levels = 1);
    // The back buffer's pixels, top row first, RGBA.
    std::vector<Rgba> ReadBack(SurfaceHandle surface = {});
    Rgba Pixel(int x, int y);
    void Clear(uint32_t colour) { device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, colour, 1.0f, 0); }

    std::unique_ptr<Device> device;
    std::vector<Rgba> pixels;
    bool fresh = false;
};

// Per channel within `tolerance`.
::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance = 2);

// The render engine on the GL device in a side x side window, a scene frame
// begun on a black, depth-tested target with no fog or culling. False when the
// graphics did not start.
bool StartEngineDepthFrame(int side);
// The eye 10 m above the origin looking straight down (ground (x, y) on pixel
// (side/2 + 12.8 x, side/2 + 12.8 y) of a 128 view), a white light of 0.5 from
// straight above and an ambient 0.25: lit ground reads 191, shade 64.
void LookDownOnLitGround();
// The game font loaded and the render engine on the GL device in a side x
// side window, its font pages built and screen units over the back buffer.
// False, with nothing started, when this build made no content.
bool StartTextEngine(int side);
void StopTextEngine();
// Through the render engine's device (tests that draw with the engine): the
// scene ended and the side x side back buffer read, top row first.
std::vector<Rgba> ReadEngineBackBuffer(int side);
// The lit ground of the shadow and mesh pass tests: a square view of the ground
// 10 m below, 1 wide, and the greys of its sunlit and its shaded parts.
inline constexpr int32_t kGroundViewSide = 128;
inline constexpr float kGroundPixelsPerMetre = 12.8f;
inline constexpr int kLitGrey = 191;    // (0.5 + 0.25) x 255
inline constexpr int kAmbientGrey = 64; // 0.25 x 255
// A 1 x 1 engine texture of one colour (0xAARRGGBB).
TextureObject* PlainEngineTexture(const char* name, uint32_t argb);

} // namespace qv::test
