/*
 * Owns the life of the graphics device and the frame drawn on it, with all shared state in
 * g_renderEngine. engineState goes from 0 (nothing) to 1 (device object made, adapters listed) to
 * 2 (device created and usable), and shutdown takes it back to 0. A mode change, a settings reset
 * and a lost device share one path: release what cannot live through a Reset, reset with the
 * stored present parameters, then restore. A frame runs from BeginSceneFrame to PresentFrame,
 * which closes the scene itself. Rendering to a texture swaps the target together with the
 * engine's width, height and viewport, and EndRenderToTexture puts them back.
 */
#include "gfx/render_engine.h"

#include "core/debug_log.h"
#include "core/listener_slot.h"
#include "core/settings.h"
#include "gfx/device_contract.h"
#include "gfx/material.h"
#include "gfx/mesh.h"
#include "gfx/model_materials.h"
#include "gfx/number_plates.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_state_cache.h"
#include "gfx/shadow_textures.h"
#include "gfx/text/character_caches.h"
#include "gfx/textures.h"
#include "gfx/transforms.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_shaders.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qv {

RenderEngine g_renderEngine;

namespace {

// constinit makes the slot ready before any dynamic initialisation runs, so a listener set from
// another file's static constructor is not overwritten later.
constinit ListenerSlot<GraphicsResourceListener> g_resourceListener;

// A sleepMs hook, when set, replaces the real wait, so a run can go through the lost-device path
// without pausing.
void SleepMs(uint32_t milliseconds) {
    if (g_renderEngine.sleepMs)
        g_renderEngine.sleepMs(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Overwrites the stored handles without releasing them, so after a Reset the old ones must already
// be gone; ReleaseDefaultPoolResources sees to that. It also drops a target override without
// restoring the saved size, which EndRenderToTexture must have done before.
void TakeBackBufferReferences() {
    RenderEngine& e = g_renderEngine;
    Device* d = ActiveDevice();
    if (!d) return;
    e.backBuffer = d->GetBackBuffer();
    e.backBufferDepth = d->GetDepthStencilSurface();
    e.targetOverride = {};
    e.overrideActive = false;
}

void ReleaseSurface(SurfaceHandle& surface) {
    if (surface)
        if (Device* d = ActiveDevice()) d->Release(surface);
    // Cleared even when there is no device, so a second call on the same handle does nothing.
    surface = {};
}

void ReleaseDepthSurfaceCache() {
    for (auto& [size, surface] : g_renderEngine.depthSurfaceCache) ReleaseSurface(surface);
    g_renderEngine.depthSurfaceCache.clear();
}

void SetFullViewport() {
    // Zero width and height stand for the engine's current size, which is the texture's size while
    // rendering to a texture.
    SetViewportRect(0, 0, 0, 0);
}

// When the window's client area differs from the back buffer, the back
// buffer follows it.
bool FollowWindowClientSize() {
    RenderEngine& e = g_renderEngine;
    int32_t width = 0, height = 0;
    if (!e.windowClientSize || !e.windowClientSize(e.window, width, height)) return false;
    if (width == e.width && height == e.height) return false;
    // Changes the stored size and nothing else. On true the caller has to rebuild the present
    // parameters and reset the device.
    e.width = width;
    e.height = height;
    return true;
}

// The settings the device is made with: fog, vertical sync and the shadow test.
void TakeDisplaySettings() {
    RenderEngine& e = g_renderEngine;
    e.fog = g_settings.hazeEffect;
    e.verticalSync = g_settings.verticalSync;
    e.testShadows = g_settings.testShadows;
}

// Puts the starting values into the state cache; CreateRenderDevice calls FlushRenderStates right
// after to send them.
void QueueDeviceDefaults() {
    // The bias is a float carried in an integer state, so its bit pattern is passed: -1.0f becomes
    // 0xBF800000. A negative bias picks a more detailed mip level.
    for (uint32_t stage = 0; stage < 2; ++stage)
        SetTextureStageStateCached(stage, TSS_MIPMAPLODBIAS, FloatBits(-1.0f));
    SetRenderStateCached(RS_SPECULARENABLE, 0);
    SetRenderStateCached(RS_CULLMODE, CULL_CCW);
    SetRenderStateCached(RS_ZFUNC, CMP_LESSEQUAL);
    SetRenderStateCached(RS_LIGHTING, 0);
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    SetRenderStateCached(RS_SRCBLEND, BLEND_SRCALPHA);
    SetRenderStateCached(RS_DESTBLEND, BLEND_INVSRCALPHA);
    SetRenderStateCached(RS_ALPHATESTENABLE, 0);
    // With GREATEREQUAL, once alpha testing is enabled, an alpha of 127 is dropped and 128 is
    // kept.
    SetRenderStateCached(RS_ALPHAREF, 128);
    SetRenderStateCached(RS_ALPHAFUNC, CMP_GREATEREQUAL);
    SetRenderStateCached(RS_FILLMODE, FILL_SOLID);
    SetRenderStateCached(RS_ZENABLE, 1);
    SetRenderStateCached(RS_STENCILENABLE, 0);
    SetRenderStateCached(RS_CLIPPING, 1);
    SetRenderStateCached(RS_EDGEANTIALIAS, 0);
    SetRenderStateCached(RS_CLIPPLANEENABLE, 0);
    SetRenderStateCached(RS_VERTEXBLEND, 0);
    SetRenderStateCached(RS_INDEXEDVERTEXBLENDENABLE, 0);
    SetRenderStateCached(RS_FOGENABLE, 0);
    // Fog is allowed as the "Haze Effect " setting says; nothing else ever allows it.
    g_fog.allowed = g_renderEngine.fog ? 1 : 0;
    if (g_renderEngine.fog) SetFogMode(1);
    SetRenderStateCached(RS_DITHERENABLE, 1);
    SetRenderStateCached(RS_TEXTUREFACTOR, 0xFFFFFFFFu);
    SetTextureStageStateCached(0, TSS_COLOROP, TOP_MODULATE);
    SetTextureStageStateCached(0, TSS_COLORARG1, TA_TEXTURE);
    SetTextureStageStateCached(0, TSS_COLORARG2, TA_DIFFUSE);
    SetTextureStageStateCached(0, TSS_ALPHAOP, TOP_MODULATE);
    SetTextureStageStateCached(0, TSS_ALPHAARG1, TA_TEXTURE);
    SetTextureStageStateCached(0, TSS_ALPHAARG2, TA_DIFFUSE);
    for (uint32_t stage = 0; stage < 4; ++stage) {
        SetTextureStageStateCached(stage, TSS_MAGFILTER, TEXF_LINEAR);
        SetTextureStageStateCached(stage, TSS_MINFILTER, TEXF_LINEAR);
        SetTextureStageStateCached(stage, TSS_MIPFILTER, TEXF_POINT);
        SetTextureStageStateCached(stage, TSS_TEXCOORDINDEX, stage);
        // Stage 0 multiplies the texture by the vertex colour; stages 1 to 3 start disabled, so
        // their textures have no effect until a material turns them on.
        if (stage > 0) {
            SetTextureStageStateCached(stage, TSS_COLOROP, TOP_DISABLE);
            SetTextureStageStateCached(stage, TSS_ALPHAOP, TOP_DISABLE);
        }
    }
}

void CreateRenderAheadSurfaces() {
    Device* d = ActiveDevice();
    if (!d) return;
    for (int32_t i = 0; i < 2; ++i) {
        SurfaceHandle& surface = g_renderEngine.renderAheadSurfaces[i];
        // A slot that is already filled is kept, so repeated calls are harmless, and one that
        // failed stays empty and is tried again on the next call.
        if (surface) continue;
        surface = d->CreateRenderTarget(2, 2, FMT_R5G6B5, true);
        if (!surface) LogF("Could not create BlockSurf[%d]", i);
    }
}

// Brings the engine's own lists in line with a newly created device. The listener is told after
// textures and materials have been dropped, so that it can let go of what it still holds.
void InitSceneDefaults() {
    g_renderEngine.sceneOpen = false;
    ReleaseCharacterCacheTextures();
    DiscardCharacterCaches();
    FreeAllTextures(true);
    CreateRenderAheadSurfaces();
    FreeAllMaterials(true);
    ForgetModelMaterials();
    ForgetNumberPlates();
    g_resourceListener.Get().ResourcesForgotten();
    UseDefaultShaderConstants();
}

void FreeEngineObjects() {
    // The scene is closed first because that flushes the batches, which may still draw from the
    // meshes, textures and buffers freed below.
    EndSceneFrame();
    // Binds the back buffer again before the cached depth surfaces, one of which may be the
    // current depth target, are released.
    EndRenderToTexture();
    DestroyAllMeshes();
    FreeAllMaterials(false);
    FreeAllTextures(false);
    ForgetModelMaterials();
    ForgetNumberPlates();
    g_resourceListener.Get().ResourcesForgotten();
    FreeAllVertexBuffers();
    FreeAllIndexBuffers();
    ReleaseDepthSurfaceCache();
}

} // namespace

void SetGraphicsResourceListener(GraphicsResourceListener* listener) {
    g_resourceListener.Set(listener);
}

void ReleaseRenderAheadSurfaces() {
    for (SurfaceHandle& surface : g_renderEngine.renderAheadSurfaces) ReleaseSurface(surface);
}

void RecreateRenderAheadSurfaces() {
    CreateRenderAheadSurfaces();
}

// Moves the engine from state 0 to 1. In a later state it returns 0 at once and ignores the
// arguments, so the choices made by the first successful call stand until shutdown.
int32_t PreinitRenderEngine(int32_t allowHardwareVertexProcessing, int32_t depthClassChoice,
                            int32_t preferredAdapter) {
    RenderEngine& e = g_renderEngine;
    if (e.engineState != 0) return 0;
    e.device = MakeDevice();
    if (!e.device) return PREINIT_NO_DEVICE;
    e.depthClassAvailable = {};
    e.allowHardwareVertexProcessing = allowHardwareVertexProcessing;
    e.depthClassChoice = depthClassChoice;
    e.width = 800;
    e.height = 600;
    e.windowed = 1;
    if (!EnumerateAdapters(preferredAdapter)) {
        // Dropping the device leaves engineState at 0, so the call can be made again.
        e.device.reset();
        return PREINIT_NO_DISPLAY_MODE;
    }
    BuildBitRunTables();
    e.engineState = 1;
    return PREINIT_OK;
}

// Rebuilds e.present from the engine's size, window, mode and sync settings. It resets nothing
// itself: call it after changing one of those and before the Reset that should use it.
// CheckDeviceLost reuses the stored result as it is.
void BuildPresentParameters(bool lockable) {
    RenderEngine& e = g_renderEngine;
    e.lockableBackBuffer = lockable;
    PresentParameters p{};
    const AdapterInfo* adapter = GetCurrentAdapter();
    const DisplayMode* mode = GetCurrentMode();
    p.backBufferCount = 1;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = mode ? mode->depthFormat : FMT_D16;
    p.window = e.window;
    p.windowed = e.windowed != 0;
    p.lockableBackBuffer = lockable;
    // The lower bound keeps a collapsed window usable: a client area of 0 by 0 gives an 8 by 8
    // back buffer. Taking the maximum before the cast also stops a negative size from wrapping to
    // a huge unsigned one.
    p.backBufferWidth = static_cast<uint32_t>(std::max(e.width, 8));
    p.backBufferHeight = static_cast<uint32_t>(std::max(e.height, 8));
    // A windowed back buffer takes the desktop's format, while full screen takes the format of the
    // chosen mode.
    if (e.windowed)
        p.backBufferFormat = adapter ? adapter->desktop.format : FMT_X8R8G8B8;
    else
        p.backBufferFormat = mode ? mode->format : FMT_X8R8G8B8;
    p.multisampleType = MULTISAMPLE_NONE;
    // Values 0 and 1 both mean no multisampling. A type the adapter refuses falls back to none for
    // this build, but e.multisampleType keeps the request, so the next build asks again.
    if (e.multisampleType != 1 && e.multisampleType != 0 && e.device) {
        const uint32_t ordinal = adapter ? adapter->ordinal : 0;
        if (e.device->CheckDeviceMultiSampleType(ordinal, p.backBufferFormat, p.windowed,
                                                 static_cast<uint32_t>(e.multisampleType)))
            p.multisampleType = static_cast<uint32_t>(e.multisampleType);
    }
    e.backBufferFormat = p.backBufferFormat;
    // Sync applies to full screen alone: two back buffers and an interval of one when on, one
    // buffer and immediate presentation when off. Windowed mode keeps one buffer and the default
    // interval and refresh rate.
    if (!e.windowed) {
        p.backBufferCount = e.verticalSync ? 2 : 1;
        p.presentationInterval = e.verticalSync ? kPresentIntervalOne : kPresentIntervalImmediate;
        p.refreshRate = mode ? mode->refreshRate : 0;
    }
    e.present = p;
}

// Takes the engine to state 2, running the pre-initialisation itself if needed. Returns 0 on
// success or when the device already exists, and -1 on failure.
int32_t CreateRenderDevice(uintptr_t window, bool lockableBackBuffer, int32_t fullScreenModeIndex) {
    RenderEngine& e = g_renderEngine;
    if (e.engineState == 0 &&
        PreinitRenderEngine(e.allowHardwareVertexProcessing, e.depthClassChoice, 0) != 0)
        return -1;
    if (e.engineState > 1) return 0;
    e.window = window;
    AdapterInfo* adapter = GetCurrentAdapter();
    // An index of -1 keeps the adapter's chosen mode; others are clamped into the list. With 12
    // modes, 20 selects mode 11 and -5 selects mode 0.
    if (fullScreenModeIndex != -1 && adapter && !adapter->modes.empty())
        adapter->chosenMode =
            std::clamp(fullScreenModeIndex, 0, static_cast<int32_t>(adapter->modes.size()) - 1);
    TakeDisplaySettings();
    BuildPresentParameters(lockableBackBuffer);
    const DisplayMode* mode = GetCurrentMode();
    // The null checks come first, so the device is not asked to create anything without an adapter
    // and a mode. Failure returns the engine to state 0, and a later call enumerates the adapters
    // afresh.
    if (!adapter || !mode ||
        e.device->CreateDevice(adapter->ordinal, mode->behaviourFlags, e.present) != DeviceResult::OK) {
        LogLine("Can't Create Device");
        e.device.reset();
        e.adapters.clear();
        e.engineState = 0;
        return -1;
    }
    e.deviceReady = true;
    // This reset needs no release step, because no surface, buffer or texture has been taken from
    // the device yet.
    if (FollowWindowClientSize()) {
        BuildPresentParameters(e.lockableBackBuffer);
        e.device->Reset(e.present);
    }
    TakeBackBufferReferences();
    e.caps = adapter->caps;
    // The major version is the second-lowest byte and the minor the lowest; the casts drop the
    // upper bits. 0xFFFE0101 gives major 1 and minor 1.
    e.vertexShaderMajor = static_cast<uint8_t>(e.caps.vertexShaderVersion >> 8);
    e.vertexShaderMinor = static_cast<uint8_t>(e.caps.vertexShaderVersion);
    e.pixelShaderMajor = static_cast<uint8_t>(e.caps.pixelShaderVersion >> 8);
    e.pixelShaderMinor = static_cast<uint8_t>(e.caps.pixelShaderVersion);
    InitRenderStateCache();
    QueueDeviceDefaults();
    FlushRenderStates();
    SetFixedShaderConstants();
    InitSceneDefaults();
    SetPerspectiveProjection(1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    SetWorldIdentity();
    SetFullViewport();
    RecreateBatchBuffers();
    e.engineState = 2;
    return 0;
}

void ShutdownRenderEngine() {
    RenderEngine& e = g_renderEngine;
    if (e.engineState == 0) return;
    for (AdapterInfo& adapter : e.adapters) adapter.modes.clear();
    // State 1 has a device object but no created device, so there are no engine resources to free.
    if (e.engineState == 2) {
        DeleteAllVertexShaders();
        FreeAllGraphicsResources(false);
        FreeEngineObjects();
        ShutdownRenderStateCache();
    }
    // The surfaces go while the device still exists, since ReleaseSurface hands each one back to
    // it.
    ReleaseRenderAheadSurfaces();
    ReleaseSurface(e.backBufferDepth);
    ReleaseSurface(e.backBuffer);
    e.deviceReady = false;
    e.device.reset();
    e.adapters.clear();
    e.engineState = 0;
}

// Must run before a Reset, which Direct3D refuses while default-pool resources are alive. The
// scene and any texture target are ended first: the flush still needs the dynamic buffers, and
// EndRenderToTexture binds the back buffer handles released just below it.
void ReleaseDefaultPoolResources() {
    RenderEngine& e = g_renderEngine;
    EndSceneFrame();
    EndRenderToTexture();
    ReleaseSurface(e.backBufferDepth);
    ReleaseSurface(e.backBuffer);
    ReleaseDepthSurfaceCache();
    ReleaseDynamicIndexBuffers();
    ReleaseDynamicVertexBuffers();
    ReleaseDefaultPoolTextures();
    DeleteAllVertexShaders();
    ForgetCurrentMaterial();
}

// Counterpart of ReleaseDefaultPoolResources, to be run after the Reset. A Reset returns the
// device to its default states, so the cached ones are sent again before anything else, and the
// shader constants are set again because the shaders were deleted.
void RestoreDefaultPoolResources() {
    ForceRenderStates();
    RecreateDynamicIndexBuffers();
    RecreateDynamicVertexBuffers();
    RecreateLostTextures();
    ResetVertexShaderCache();
    SetFixedShaderConstants();
    SetWorldIdentity();
    // Shows a black frame at once, as the contents of a new back buffer are undefined.
    ClearRenderTarget(0, CLEAR_TARGET | CLEAR_ZBUFFER);
    if (Device* d = ActiveDevice()) d->Present();
    TakeBackBufferReferences();
}

// Resets when the size, windowed flag or multisampling changes, or when modeIndex names a mode
// other than the chosen one. An index of -1 leaves the chosen mode alone.
void ChangeDisplayMode(int32_t width, int32_t height, int32_t modeIndex, int32_t windowed,
                       int32_t multisampleType) {
    RenderEngine& e = g_renderEngine;
    if (e.engineState != 2) return;
    const bool unchanged = width == e.width && height == e.height && windowed == e.windowed &&
                           multisampleType == e.multisampleType;
    AdapterInfo* adapter = GetCurrentAdapter();
    if (modeIndex == -1) {
        if (unchanged) return;
    } else if (adapter && modeIndex != adapter->chosenMode) {
        // The inner maximum keeps the upper bound from falling below the lower one: an empty list
        // would give -1, and std::clamp is undefined for such a range.
        adapter->chosenMode =
            std::clamp(modeIndex, 0, std::max(0, static_cast<int32_t>(adapter->modes.size()) - 1));
    } else if (unchanged) {
        return;
    }
    // Has to come before the new size is stored, because ending a texture target writes the saved
    // size back into e.width and e.height.
    ReleaseDefaultPoolResources();
    e.width = width;
    e.height = height;
    e.windowed = windowed;
    e.multisampleType = multisampleType;
    BuildPresentParameters(e.lockableBackBuffer);
    e.device->Reset(e.present);
    // The window may have settled on another client size after the first reset. Nothing has been
    // recreated in between, so a second reset can follow directly.
    if (FollowWindowClientSize()) {
        BuildPresentParameters(e.lockableBackBuffer);
        e.device->Reset(e.present);
    }
    RestoreDefaultPoolResources();
    SetFullViewport();
}

// Resets with the current size and mode, unlike ChangeDisplayMode, and without comparing anything
// first.
void ResetRenderDevice() {
    RenderEngine& e = g_renderEngine;
    if (e.engineState != 2) return;
    ReleaseDefaultPoolResources();
    // The options that ask for a reset (haze, vertical sync) take effect in it:
    // the shaders are made again with or without their fog output.
    TakeDisplaySettings();
    // Must follow TakeDisplaySettings, since it reads the vertical sync setting.
    BuildPresentParameters(e.lockableBackBuffer);
    e.device->Reset(e.present);
    RestoreDefaultPoolResources();
    SetFogEnabled(e.fog ? 1 : 0);
    SetFullViewport();
}

// Returns true when drawing may go on. It also returns false after resetting the device, so the
// caller gets true on the next call at the earliest.
bool CheckDeviceLost() {
    Device* d = ActiveDevice();
    if (!d) return false;
    switch (d->TestCooperativeLevel()) {
    case DeviceResult::OK:
        return true;
    case DeviceResult::LOST:
        // Keeps a caller that polls a lost device from spinning.
        SleepMs(50);
        return false;
    case DeviceResult::NOT_RESET:
        ReleaseDefaultPoolResources();
        d->Reset(g_renderEngine.present);
        RestoreDefaultPoolResources();
        return false;
    default:
        return false;
    }
}

void BeginSceneFrame() {
    RenderEngine& e = g_renderEngine;
    Device* d = ActiveDevice();
    // A call while a scene is open does nothing, so callers need not track whether one was begun.
    if (!d || e.sceneOpen) return;
    d->BeginScene();
    e.sceneOpen = true;
    SetTextureCached(0, nullptr);
    SetTextureCached(1, nullptr);
    ResetShadowStageStates();
    Material* material = DefaultMaterial();
    // Without a default material, vertex type 10 supplies the vertex format.
    ApplyMaterial(material, FvfOfVertexType(material ? VertexTypeOfMaterial(*material) : 10));
    SetWorldIdentity();
    UseDefaultShaderConstants();
}

// Does nothing when no scene is open, which lets the release and present paths call it
// unconditionally.
void EndSceneFrame() {
    RenderEngine& e = g_renderEngine;
    Device* d = ActiveDevice();
    if (!d || !e.sceneOpen) return;
    // Batched geometry must be drawn before EndScene, because draw calls belong inside a scene.
    FlushAllBatches();
    FlushRenderStates();
    d->EndScene();
    e.sceneOpen = false;
}

void PresentFrame() {
    Device* d = ActiveDevice();
    if (!d) return;
    EndSceneFrame();
    d->Present();
}

void ClearRenderTarget(uint32_t colour, uint32_t flags) {
    // Depth is cleared to 1.0, the far end, so with the LESSEQUAL test the first geometry drawn at
    // a pixel passes.
    if (Device* d = ActiveDevice()) d->Clear(flags, colour, 1.0f, 0);
}

void SetViewportRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    RenderEngine& e = g_renderEngine;
    Viewport v{x,
               y,
               width ? width : static_cast<uint32_t>(e.width),
               height ? height : static_cast<uint32_t>(e.height),
               0.0f,
               1.0f};
    RestoreViewport(v);
}

void RestoreViewport(const Viewport& viewport) {
    g_renderEngine.viewport = viewport;
    if (Device* d = ActiveDevice()) d->SetViewport(viewport);
}

// Returns 1 with the texture bound and no scene open, so the caller begins one itself. The running
// scene is closed first so that pending batches still land in the old target.
int32_t BeginRenderToTexture(TextureObject* texture, bool withDepth) {
    Device* d = ActiveDevice();
    if (!d || !texture || !texture->texture) return 0;
    EndSceneFrame();
    SurfaceHandle surface = d->GetSurfaceLevel(texture->texture, 0);
    if (!surface) {
        // The old target is still bound, so the scene is reopened for the caller to go on drawing
        // there.
        BeginSceneFrame();
        return 0;
    }
    SetRenderTargetSurface(surface, withDepth);
    // Gives back the reference taken by GetSurfaceLevel. From here e.targetOverride is a note of
    // the target, not an owner, and EndRenderToTexture clears it without a release.
    d->Release(surface);
    return 1;
}

void SetRenderTargetSurface(SurfaceHandle surface, bool withDepth) {
    RenderEngine& e = g_renderEngine;
    Device* d = ActiveDevice();
    SurfaceDesc desc;
    if (d && surface && d->GetSurfaceDesc(surface, desc)) {
        // Saved on the first switch alone, so a chain of targets still returns to the back buffer:
        // going from 800 by 600 to 256 and then 128 restores 800 by 600.
        if (!e.overrideActive) {
            e.savedWidth = e.width;
            e.savedHeight = e.height;
            e.savedViewport = e.viewport;
        }
        e.targetOverride = surface;
        e.overrideActive = true;
        // The engine's size follows the target, so the full viewport set below covers the texture
        // and not the back buffer's area.
        e.width = static_cast<int32_t>(desc.width);
        e.height = static_cast<int32_t>(desc.height);
        const SurfaceHandle depth = withDepth ? GetCachedDepthSurface(desc.width) : SurfaceHandle{};
        d->SetRenderTarget(surface, depth);
        SetFullViewport();
        SetRenderStateCached(RS_ZENABLE, withDepth ? 1 : 0);
        FlushRenderStates();
    }
    ForgetCurrentMaterial();
}

// Leaves the scene closed when it had to switch back. Without an active override it still turns
// the depth test on and forgets the current material.
void EndRenderToTexture() {
    RenderEngine& e = g_renderEngine;
    Device* d = ActiveDevice();
    if (d && e.overrideActive) {
        // Flushes pending batches into the texture before the target changes.
        EndSceneFrame();
        e.width = e.savedWidth;
        e.height = e.savedHeight;
        d->SetRenderTarget(e.backBuffer, e.backBufferDepth);
        e.targetOverride = {};
        e.overrideActive = false;
        RestoreViewport(e.savedViewport);
    }
    SetRenderStateCached(RS_ZENABLE, 1);
    FlushRenderStates();
    ForgetCurrentMaterial();
}

// Returns a square depth surface of the given size, made on first use, or the back buffer's own
// for size 0. The cache keeps ownership, so callers must not release the handle. A failed creation
// is not stored and is tried again next time.
SurfaceHandle GetCachedDepthSurface(uint32_t size) {
    RenderEngine& e = g_renderEngine;
    if (size == 0) return e.backBufferDepth;
    auto it = e.depthSurfaceCache.find(size);
    if (it != e.depthSurfaceCache.end()) return it->second;
    Device* d = ActiveDevice();
    if (!d) return {};
    const SurfaceHandle surface = d->CreateDepthStencilSurface(size, size, FMT_D16);
    if (surface) e.depthSurfaceCache[size] = surface;
    return surface;
}

// Frees the engine's graphics objects but keeps the device. With recreate the batch buffers are
// made again at the end, and the flag is passed on to the material and texture lists; shutdown
// passes false.
void FreeAllGraphicsResources(bool recreate) {
    // Comes before the batch buffers go, since closing the scene flushes the batches.
    EndSceneFrame();
    ReleaseBatchBuffers();
    // The caches' cells are drawn again into new textures when next met.
    ReleaseCharacterCacheTextures();
    DiscardCharacterCaches();
    DestroyAllMeshes();
    FreeAllMaterials(recreate);
    FreeAllTextures(recreate);
    // The lists that name materials and textures go with them; the cars take
    // their plates and skins again with their graphics.
    ForgetModelMaterials();
    ForgetNumberPlates();
    g_resourceListener.Get().ResourcesForgotten();
    FreeAllVertexBuffers();
    FreeAllIndexBuffers();
    ReleaseDepthSurfaceCache();
    if (recreate) RecreateBatchBuffers();
}

// The listener reloads its assets after everything has been freed and the batch buffers exist
// again.
void RebuildAllGraphics() {
    FreeAllGraphicsResources(true);
    g_resourceListener.Get().ReloadAssets();
}

} // namespace qv
