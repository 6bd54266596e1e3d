/*
 * Brings the render device up and down on the main window, switches between window and full
 * screen, and starts the main loop's frames. The size changes share the recorded window size and a
 * busy flag that keeps a resize reported during a switch from starting another one. For frames, a
 * small stack of background modes decides whether StartFrameByMode begins the frame itself or
 * leaves it to a later EnsureFrameStarted. Both go through LimitRenderAhead, which marks the frame
 * as started, and ClearFrameStarted opens the next pass.
 */
#include "gfx/graphics_engine.h"

#include "core/colours.h"
#include "core/debug_log.h"
#include "core/main_window.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "gfx/background_picture.h"
#include "gfx/card_settings.h"
#include "gfx/interface_textures.h"
#include "gfx/messages.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/text_layers.h"
#include "gfx/textures.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qv {

namespace {

constexpr int32_t kMaxPushedModes = 15;

struct FrameState {
    // Stands in while the stack is empty. Nothing here changes it, so an empty stack means mode 0,
    // an interface frame.
    int32_t baseMode = 0;
    std::array<int32_t, kMaxPushedModes> modes{};
    int32_t count = 0;
    bool started = false;
    // Once set, the device is not tried again until ClearFrameStarted or a reset clears it.
    bool deviceLost = false;
};
FrameState g_frame;

int32_t g_recordedWidth = 800;
int32_t g_recordedHeight = 600;
// Zero at first, so the first real size counts as a change and is shown.
int32_t g_lastLoggedWidth = 0;
int32_t g_lastLoggedHeight = 0;
// True while this code itself changes the window or device. ResizeGraphicsWindow then does
// nothing, and the two display switches only store their settings.
bool g_sizeOperation = false;

// An empty client area counts as failure, so a caller never takes a zero size for a valid one.
bool WindowClientSize(uintptr_t, int32_t& width, int32_t& height) {
    return platform::MainWindowClientSize(width, height) && width > 0 && height > 0;
}

// The window as the display asks: a window of the recorded size, or full
// screen at that size and `mode`'s refresh rate.
void ApplyWindowStyle(bool windowed, const DisplayMode* mode) {
    platform::SetMainWindowMode(windowed, g_recordedWidth, g_recordedHeight,
                                mode ? static_cast<int32_t>(mode->refreshRate) : 0);
}

int32_t g_renderAheadNext = 0; // the render-ahead surface cleared next

// With "Lag Prevent ": clears one of the two small targets and reads back the
// other, cleared a frame earlier. The read waits until the device has done
// that clear, which holds it to about one frame ahead of the program.
void LimitRenderAhead() {
    // Set before the early return, because both frame starters rely on this call to mark the frame
    // even when the option is off.
    g_frame.started = true;
    Device* device = ActiveDevice();
    const auto& surfaces = g_renderEngine.renderAheadSurfaces;
    if (!g_settings.lagPrevent || !device || !surfaces[g_renderAheadNext]) return;
    SetRenderTargetSurface(surfaces[g_renderAheadNext], false);
    ClearRenderTarget(0xFFFF0000u, CLEAR_TARGET);
    EndRenderToTexture();
    // The index flips between 0 and 1: a frame that clears surface 0 reads surface 1, and the next
    // frame does the reverse.
    g_renderAheadNext = 1 - g_renderAheadNext;
    const SurfaceHandle earlier = surfaces[g_renderAheadNext];
    // The pixels are not used; only the wait inside the lock matters, so the surface is unlocked
    // at once.
    LockedRect locked;
    if (earlier && device->LockSurface(earlier, locked, LOCK_READONLY | LOCK_NOSYSLOCK) == DeviceResult::OK)
        device->UnlockSurface(earlier);
}

} // namespace

int32_t PreinitRenderEngine() {
    const int32_t result = PreinitRenderEngine(1, g_cardSettings.zbdSelect, g_cardSettings.adapterSelect);
    // The card settings change only on success, so a failed start leaves the adapter name and
    // track option as they were.
    if (result == PREINIT_OK) {
        const AdapterInfo* adapter = GetCurrentAdapter();
        g_cardSettings.adapterName = adapter ? adapter->identifier.description : "";
        if (g_renderEngine.allowHardwareVertexProcessing) g_cardSettings.simpleTrack = 0;
    }
    return result;
}

int32_t RecordedWindowWidth() {
    return g_recordedWidth;
}

int32_t RecordedWindowHeight() {
    return g_recordedHeight;
}

void SetRecordedWindowSize(int32_t width, int32_t height) {
    g_recordedWidth = width;
    g_recordedHeight = height;
}

int32_t InitialiseGraphics() {
    RenderEngine& e = g_renderEngine;
    // Held until the device exists, so a resize caused by styling the window does not reach
    // ChangeDisplayMode.
    g_sizeOperation = true;
    e.width = g_recordedWidth;
    e.height = g_recordedHeight;
    e.windowed = g_settings.startWindowed;
    e.multisampleType = g_settings.antialiasing;
    e.windowClientSize = WindowClientSize;
    // The window takes its final style before the device is created on it.
    ApplyWindowStyle(e.windowed != 0, GetCurrentMode());
    const int32_t created = CreateRenderDevice(1, false, g_fullScreenModeIndex);
    // Zero means success here, the reverse of this function's own result. The busy flag is dropped
    // before the check so that a failure does not leave it set.
    g_sizeOperation = false;
    if (created != 0) {
        LogLine("Could not initialise QVRE");
        return 0;
    }
    LogScreenDimensions(msg::ReasonInitialiseGraphics);
    platform::ShowMainWindow();
    return 1;
}

void ShutdownGraphics() {
    g_sizeOperation = true;
    // The textures are let go while the engine still runs; its shutdown comes last.
    FreeFontTextures();
    ForgetInterfaceTextures();
    ShutdownRenderEngine();
    g_sizeOperation = false;
}

bool ProbeGraphicsCaps() {
    const AdapterInfo* adapter = GetCurrentAdapter();
    if (!adapter) return false;
    const DeviceCaps& caps = adapter->caps;
    const uint32_t maxSize = std::min(caps.maxTextureWidth, caps.maxTextureHeight);
    LogF("max texture size %u", maxSize);
    // The limit is only ever lowered, and the smaller side decides: 4096 x 2048 allows at most
    // 2048.
    g_textureLoads.maxTextureSize = std::min(g_textureLoads.maxTextureSize, maxSize);
    Device* d = g_renderEngine.device.get();
    const DisplayMode* mode = GetCurrentMode();
    const Format display = mode ? mode->format : FMT_X8R8G8B8;
    // The backend emulates every blend, addressing and stage operation the engine asks for.
    const bool shadows = true, twoX = true;
    const bool multiTexture = caps.maxSimultaneousTextures >= 2;
    const bool dynamic = true;
    // Both DXT1 and DXT3 must be supported; with only one of them, compression counts as missing.
    const bool compressed = d && d->CheckDeviceFormat(adapter->ordinal, display, 0, FMT_DXT1) &&
                            d->CheckDeviceFormat(adapter->ordinal, display, 0, FMT_DXT3);
    const auto can = [](bool yes) { return yes ? "can" : "can't"; };
    LogF("%s do shadows", can(shadows));
    LogF("%s use 2x tex", can(twoX));
    LogF("%s do multi tex", can(multiTexture));
    LogF("%s use dynamic tex", can(dynamic));
    LogF("%s use compressed tex", can(compressed));
    // The limit never drops below 2: a device with anisotropy 1 still allows filter setting 2,
    // while one with 16 cuts a setting of 20 to 16.
    const int32_t filterLimit = std::max<int32_t>(2, static_cast<int32_t>(caps.maxAnisotropy));
    g_settings.mipFilter = std::min(g_settings.mipFilter, filterLimit);
    if (!shadows) g_settings.shadowMode = 0;
    // Uncompressed textures take more memory, and the half-resolution option is forced on with
    // them.
    if (!compressed) g_settings.halfTexRes = 1;
    g_textureLoads.deviceCompression = compressed;
    return compressed;
}

void LogScreenDimensions(const char* reason) {
    const RenderEngine& e = g_renderEngine;
    // Only the size is compared, so a new reason at the same size shows nothing.
    if (e.width == g_lastLoggedWidth && e.height == g_lastLoggedHeight) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s %s", msg::ScreenDimensionsChanged, reason);
    AddSystemLine(text, kColourInfo);
    g_lastLoggedWidth = e.width;
    g_lastLoggedHeight = e.height;
}

int32_t ResizeGraphicsWindow() {
    RenderEngine& e = g_renderEngine;
    if (!g_sizeOperation && e.engineState == 2) {
        int32_t width = 0, height = 0;
        // An empty client area is ignored; the back buffer keeps its size.
        if (platform::MainWindowClientSize(width, height) && width > 0 && height > 0) {
            if (e.windowed) {
                ChangeDisplayMode(width, height, -1, e.windowed, e.multisampleType);
                LogScreenDimensions(msg::ReasonResize);
                RequestTextureRebuild();
            } else {
                // In full screen the back buffer does not follow the window; the window is put
                // back to the recorded size and mode instead.
                ApplyWindowStyle(false, GetCurrentMode());
            }
        }
    }
    return 0;
}

int32_t CheckWindowedModeBlocked() {
    // Every display of the window system renders in a window.
    return 0;
}

int32_t GoFullScreen(int32_t modeIndex) {
    RenderEngine& e = g_renderEngine;
    AdapterInfo* adapter = GetCurrentAdapter();
    // An index outside the list changes nothing, yet the result is 1 as after a switch.
    if (!adapter || modeIndex < 0 || modeIndex >= static_cast<int32_t>(adapter->modes.size())) return 1;
    const DisplayMode& mode = adapter->modes[modeIndex];
    // The choice is stored even when no switch can happen now; InitialiseGraphics reads the mode
    // index and the windowed setting when it creates the device.
    g_fullScreenModeIndex = modeIndex;
    g_settings.screenInfo = DisplayModeInfo{mode.is16Bit, mode.refreshRate, static_cast<int32_t>(mode.width),
                                            static_cast<int32_t>(mode.height)};
    g_settings.startWindowed = 0;
    if (!g_sizeOperation && e.engineState == 2) {
        g_sizeOperation = true;
        SetRecordedWindowSize(static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height));
        // The display mode itself changes with the reset, which sees the switch
        // from a window (or another mode) even at the same size.
        ApplyWindowStyle(false, &mode);
        ChangeDisplayMode(g_recordedWidth, g_recordedHeight, modeIndex, 0, e.multisampleType);
        LogScreenDimensions(msg::ReasonGoFullScreen);
        RequestTextureRebuild();
        g_sizeOperation = false;
        g_mainWindow.inputRestartRequest = 1;
    }
    ApplyCursorClip();
    return 1;
}

int32_t GoToWindow() {
    RenderEngine& e = g_renderEngine;
    if (CheckWindowedModeBlocked()) return 0;
    g_settings.startWindowed = 1;
    if (!g_sizeOperation && e.engineState == 2) {
        g_sizeOperation = true;
        const AdapterInfo* adapter = GetCurrentAdapter();
        // On a 1920 x 1080 desktop a recorded size of 1920 x 1080 becomes 1792 x 984, while 800 x
        // 600 stays. A desktop width of 0 means no size to go by, so no limit applies.
        if (adapter && adapter->desktop.width != 0)
            SetRecordedWindowSize(
                std::min(g_recordedWidth, static_cast<int32_t>(adapter->desktop.width) - 128),
                std::min(g_recordedHeight, static_cast<int32_t>(adapter->desktop.height) - 96));
        ApplyWindowStyle(true, nullptr);
        // The window may not get the size it asked for, so the back buffer takes the client size
        // read after the style change, starting from the recorded one.
        int32_t width = g_recordedWidth, height = g_recordedHeight;
        platform::MainWindowClientSize(width, height);
        ChangeDisplayMode(width, height, -1, 1, e.multisampleType);
        LogScreenDimensions(msg::ReasonGoToWindow);
        RequestTextureRebuild();
        g_sizeOperation = false;
        g_mainWindow.inputRestartRequest = 1;
    }
    ApplyCursorClip();
    return 1;
}

int32_t BeginDeviceFrame() {
    // CheckDeviceLost returns true when the device can be used, so false is the lost case.
    if (!CheckDeviceLost()) return 1;
    BeginSceneFrame();
    ApplyTextureFilterSetting();
    return 0;
}

void ResetFrameBackgroundModes() {
    // This empties the stack and also clears the started and lost flags.
    g_frame = FrameState{};
}

void PushFrameBackgroundMode(int32_t mode) {
    // With 15 modes already on the stack the new one is dropped.
    if (g_frame.count < kMaxPushedModes) g_frame.modes[g_frame.count++] = mode;
}

void PopFrameBackgroundMode() {
    if (g_frame.count > 0) --g_frame.count;
}

void InsertFrameBackgroundMode(int32_t mode) {
    // A mode 1 on top stays on top and the new mode goes beneath it: 2, 1 with 3 inserted becomes
    // 2, 3, 1. Without a 1 on top this is a plain push.
    if (g_frame.count > 0 && g_frame.modes[g_frame.count - 1] == 1) {
        if (g_frame.count >= kMaxPushedModes) return;
        g_frame.modes[g_frame.count] = 1;
        g_frame.modes[g_frame.count - 1] = mode;
        ++g_frame.count;
    } else {
        PushFrameBackgroundMode(mode);
    }
}

void RemoveFrameBackgroundMode() {
    // The reverse of the insert: 2, 3, 1 becomes 2, 1. A lone 1 stays, and without a 1 on top the
    // top mode is popped.
    if (g_frame.count > 1 && g_frame.modes[g_frame.count - 1] == 1) {
        g_frame.modes[g_frame.count - 2] = 1;
        --g_frame.count;
    } else if (!(g_frame.count == 1 && g_frame.modes[0] == 1)) {
        PopFrameBackgroundMode();
    }
}

int32_t TopFrameBackgroundMode() {
    return g_frame.count > 0 ? g_frame.modes[g_frame.count - 1] : g_frame.baseMode;
}

void ClearFrameStarted() {
    g_frame.started = false;
    // Clearing this too lets each pass ask again whether the device is back.
    g_frame.deviceLost = false;
}

bool FrameStarted() {
    return g_frame.started;
}

bool FrameDeviceLost() {
    return g_frame.deviceLost;
}

void EnsureFrameStarted() {
    // Clears to black whatever the mode and draws no background picture. If it runs first,
    // StartFrameByMode does nothing for the rest of the pass.
    if (g_frame.started) return;
    LimitRenderAhead();
    g_frame.deviceLost = g_frame.deviceLost || BeginDeviceFrame() != 0;
    if (!g_frame.deviceLost) ClearRenderTarget(0xFF000000u, CLEAR_TARGET | CLEAR_ZBUFFER);
}

void StartFrameByMode() {
    if (g_frame.started) return;
    switch (TopFrameBackgroundMode()) {
    case 0:
    case 1:
        LimitRenderAhead();
        g_frame.deviceLost = g_frame.deviceLost || BeginDeviceFrame() != 0;
        // The frame already counts as started here, so a lost device is not tried twice in one
        // pass.
        if (g_frame.deviceLost) return;
        ClearRenderTarget(0xFF000000u, CLEAR_TARGET | CLEAR_ZBUFFER);
        DrawBackgroundPicture();
        break;
    // Other modes leave the frame unstarted, so its owner can still begin it later in the pass.
    default:
        break;
    }
}

} // namespace qv
