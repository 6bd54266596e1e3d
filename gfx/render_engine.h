// The render engine: the program's own thin layer over one render device.
//
// One global record owns the device, the present parameters, the back buffer
// and its depth surface, the viewport, the scene bracket (the device scene
// begins and ends once per frame), rendering into textures with depth
// surfaces cached per size, and the release and re-creation of what a device
// reset destroys. Engine state 0 is no device (also the dedicated host: then
// loads by name, materials, batches and `FreeAllGraphicsResources` do no
// harm), 1 pre-initialised (the adapter table exists), 2 device created.
// Order: `PreinitRenderEngine` at start, `CreateRenderDevice` once, then per
// frame `CheckDeviceLost`, `BeginSceneFrame`, drawing, `EndSceneFrame`,
// `PresentFrame`; `ShutdownRenderEngine` at exit. Main thread only.
#pragma once

#include "gfx/device.h"
#include "gfx/display_modes.h"
#include "gfx/graphics_engine.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qv {

struct TextureObject;

struct RenderEngine {
    std::unique_ptr<Device> device; // the adapter list from state 1, the device once created
    bool deviceReady = false;       // CreateDevice succeeded
    int32_t engineState = 0;
    uintptr_t window = 0;
    int32_t width = 800;
    int32_t height = 600;
    int32_t windowed = 1;
    int32_t multisampleType = 0;
    bool lockableBackBuffer = false;
    PresentParameters present;
    Format backBufferFormat = FMT_UNKNOWN;
    int32_t verticalSync = 0;
    int32_t fog = 1;
    int32_t testShadows = 0;
    int32_t allowHardwareVertexProcessing = 1;
    int32_t depthClassChoice = -1;
    std::array<uint8_t, 4> depthClassAvailable{};
    Format renderTargetFormat = FMT_UNKNOWN;
    SurfaceHandle backBuffer;
    SurfaceHandle backBufferDepth;
    SurfaceHandle targetOverride;
    bool overrideActive = false;
    int32_t savedWidth = 0;
    int32_t savedHeight = 0;
    Viewport viewport;
    Viewport savedViewport;
    bool sceneOpen = false;
    std::vector<AdapterInfo> adapters;
    int32_t adapterInUse = 0;
    DeviceCaps caps;
    uint8_t vertexShaderMajor = 0, vertexShaderMinor = 0, pixelShaderMajor = 0, pixelShaderMinor = 0;
    std::map<uint32_t, SurfaceHandle> depthSurfaceCache;
    std::array<SurfaceHandle, 2> renderAheadSurfaces{};

    // The lost-device wait (50 ms); tests count instead of sleeping.
    void (*sleepMs)(uint32_t milliseconds) = nullptr;
    // The window's client size; none: the back buffer keeps its size.
    bool (*windowClientSize)(uintptr_t window, int32_t& width, int32_t& height) = nullptr;
};

extern RenderEngine g_renderEngine;

// The device once created; null otherwise (no call reaches a device then).
inline Device* ActiveDevice() {
    return g_renderEngine.deviceReady ? g_renderEngine.device.get() : nullptr;
}

// 0 done; -1 no device backend; -2 no adapter has a usable mode.
int32_t PreinitRenderEngine(int32_t allowHardwareVertexProcessing, int32_t depthClassChoice,
                            int32_t preferredAdapter);
void BuildPresentParameters(bool lockable);
// 0 done or already created; -1 failure.
int32_t CreateRenderDevice(uintptr_t window, bool lockableBackBuffer, int32_t fullScreenModeIndex);
void ShutdownRenderEngine();
void ChangeDisplayMode(int32_t width, int32_t height, int32_t modeIndex, int32_t windowed,
                       int32_t multisampleType);
// A reset with the present parameters and the haze, vertical-sync and shadow-test
// settings taken again.
void ResetRenderDevice();
bool CheckDeviceLost();
void BeginSceneFrame();
void EndSceneFrame();
void PresentFrame();
void ClearRenderTarget(uint32_t colour, uint32_t flags);
void SetViewportRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void RestoreViewport(const Viewport& viewport);
int32_t BeginRenderToTexture(TextureObject* texture, bool withDepth);
void SetRenderTargetSurface(SurfaceHandle surface, bool withDepth);
void EndRenderToTexture();
SurfaceHandle GetCachedDepthSurface(uint32_t size);
void ReleaseDefaultPoolResources();
void RestoreDefaultPoolResources();
void FreeAllGraphicsResources(bool recreate);
// Every resource freed and made again at once, with everything drawn (a
// texture or skin-format choice); the frame it runs in is not drawn.
void RebuildAllGraphics();

// What the render engine tells the subsystems above it: every graphics
// resource was freed or forgotten (a reset, a lost device, the engine's
// defaults set again), so what they kept of them goes too. The scene fills
// it in (its track light map, scene/track_light_map.h); unwired, nothing above listens.
class GraphicsResourceListener {
public:
    virtual ~GraphicsResourceListener() = default;
    virtual void ResourcesForgotten() {}
    // Everything drawn is to be made again (after RebuildAllGraphics).
    virtual void ReloadAssets() {}
};
// Null: nobody listens.
void SetGraphicsResourceListener(GraphicsResourceListener* listener);
// The two 2 x 2 surfaces the frame limiter reads back.
void ReleaseRenderAheadSurfaces();
void RecreateRenderAheadSurfaces();

} // namespace qv
