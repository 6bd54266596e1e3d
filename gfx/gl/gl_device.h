// The OpenGL render device: `Device` (gfx/device.h) on an OpenGL 3.3 core
// context of the main window (platform/window.h).
//
// The back buffer is a framebuffer of its own (RGBA8, the depth of the chosen
// class, the chosen samples); `Present` stretches it over the window's
// drawable and swaps. Every target stores its rows top first, so read-backs,
// screenshots and textures drawn into are upright: clip y and the cull
// winding are flipped for every target alike and `Present` flips back. FVF
// draws run on generated programs that emulate the fixed-function
// transform, the two-stage texture combiner, alpha test and linear fog;
// vertex shaders are translated to GLSL (gfx/gl/shader_glsl.h) and share
// the fragment programs; programs are cached by their key. Pixel centres lie on integer coordinates
// as the engine's numbers expect: the one position expression of every
// program shifts by half a pixel. The device is never lost. Docs:
// docs/graphics-device.md. Main thread only.
#pragma once

#include "gfx/device.h"

#include <memory>
#include <vector>

namespace qv {

// The device on the display's first GL 3.3 context; null when the display
// has no such context (or is not open).
std::unique_ptr<Device> MakeGlDevice();
// As MakeGlDevice; `gpuCompression` false unpacks DXT levels on upload even
// when the driver takes them compressed (what a driver without it does).
std::unique_ptr<Device> MakeGlDevice(bool gpuCompression);

// Programs the device built so far (the benchmark's counter).
uint32_t GlProgramsCreated(Device& device);

// What a created shader's program hands on for each of `count` vertices
// (laid out as its declaration says, `stride` bytes apart), read back through
// transform feedback with the constants set so far: per vertex 17 floats,
// gl_Position before the pixel shift (x, -y, 2z - w, w), the diffuse and
// specular colours, the two coordinate pairs and the fog factor. False for a
// handle the device did not create. Tests compare it with the assembly's meaning.
bool CaptureShaderOutputs(Device& device, ShaderValue shader, const uint8_t* vertices, uint32_t count,
                          uint32_t stride, std::vector<float>& out);
inline constexpr uint32_t kCapturedFloatsPerVertex = 17;

} // namespace qv
