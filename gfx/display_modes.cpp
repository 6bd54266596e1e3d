/*
 * Builds the engine's table of adapters and full-screen modes by querying the device held in
 * g_renderEngine, which must exist first. EnumerateAdapters collects and sorts each adapter's
 * modes, keeps those for which ChooseDepthFormat finds a partner, and then settles the adapter in
 * use. The two getters only read that table, checking their indices, and return null when nothing
 * fits. Their pointers lead into vectors that the next enumeration clears, so they must not be
 * kept across it.
 */
#include "gfx/display_modes.h"

#include "core/debug_log.h"
#include "gfx/render_engine.h"

#include <algorithm>
#include <tuple>

namespace qv {
namespace {

// Cross-multiplies to compare ratios without rounding. 1280 x 1024 gives 5120 on both sides of the
// 5:4 test, so class 0; 3840 x 1024 gives 15360 on both sides of the 15:4 test, so class 1; 1920 x
// 1080 matches none and gets 2.
uint8_t AspectClass(uint32_t width, uint32_t height) {
    if (width * 3 == height * 4 || width * 4 == height * 5) return 0;
    if (width * 3 == height * 12 || width * 4 == height * 15) return 1;
    return 2;
}

} // namespace

bool ChooseDepthFormat(uint32_t ordinal, Format format, Format& depthFormat) {
    Device* d = g_renderEngine.device.get();
    if (!d) return false;
    static constexpr Format kClasses[4][3] = {{FMT_D15S1, FMT_UNKNOWN, FMT_UNKNOWN},
                                              {FMT_D16, FMT_UNKNOWN, FMT_UNKNOWN},
                                              {FMT_D24X8, FMT_D24S8, FMT_D24X4S4},
                                              {FMT_D32, FMT_UNKNOWN, FMT_UNKNOWN}};
    // A format must be usable as a depth surface in this display format and also match a render
    // target of it. FMT_UNKNOWN only fills up the short rows.
    const auto fits = [&](Format f) {
        return f != FMT_UNKNOWN && d->CheckDeviceFormat(ordinal, format, USAGE_DEPTHSTENCIL, f) &&
               d->CheckDepthStencilMatch(ordinal, format, f);
    };
    const int32_t choice = g_renderEngine.depthClassChoice;
    // Tries every class before choosing, so availability is recorded even when the first choice
    // fits. The marks are only ever set here, and so add up over all adapters and modes.
    for (int32_t k = 0; k < 4; ++k)
        for (Format f : kClasses[k])
            if (fits(f)) g_renderEngine.depthClassAvailable[k] = 1;
    // The chosen class first, then the others from the deepest down.
    const int32_t order[5] = {choice, 3, 2, 1, 0};
    for (int32_t k : order) {
        // Skips a choice that is still -1. A valid choice comes up twice in the order, which
        // merely repeats a test that failed.
        if (k < 0 || k > 3) continue;
        for (Format f : kClasses[k])
            if (fits(f)) {
                depthFormat = f;
                return true;
            }
    }
    return false;
}

bool EnumerateAdapters(int32_t preferredAdapter) {
    RenderEngine& e = g_renderEngine;
    Device* d = e.device.get();
    e.adapters.clear();
    if (!d) return false;
    const uint32_t count = d->GetAdapterCount();
    LogF("number of adapters : %u", count);
    // The limit counts adapters kept, not ordinals. An adapter without modes is skipped, so a
    // table index can differ from the ordinal stored in the entry.
    for (uint32_t k = 0; k < count && e.adapters.size() < kMaxAdapters; ++k) {
        AdapterInfo info;
        info.ordinal = k;
        d->GetAdapterIdentifier(k, info.identifier);
        d->GetAdapterDisplayMode(k, info.desktop);
        d->GetDeviceCaps(k, info.caps);
        std::vector<DisplayModeDesc> kept;
        for (uint32_t m = 0, modes = d->GetAdapterModeCount(k); m < modes; ++m) {
            DisplayModeDesc mode;
            if (!d->EnumAdapterModes(k, m, mode) || mode.width < 640 || mode.height < 480) continue;
            if (std::find(kept.begin(), kept.end(), mode) != kept.end()) continue;
            kept.push_back(mode);
            // Each size and format also gets one entry with rate 0, which leaves the rate to the
            // device. Modes at 60 and 75 Hz thus become three entries.
            DisplayModeDesc anyRate = mode;
            anyRate.refreshRate = 0;
            if (mode.refreshRate != 0 && std::find(kept.begin(), kept.end(), anyRate) == kept.end())
                kept.push_back(anyRate);
        }
        // The inverted format puts higher format numbers first within a size, and rate 0 comes
        // before the real rates.
        std::sort(kept.begin(), kept.end(), [](const DisplayModeDesc& a, const DisplayModeDesc& b) {
            return std::make_tuple(a.width, a.height, ~static_cast<uint32_t>(a.format), a.refreshRate) <
                   std::make_tuple(b.width, b.height, ~static_cast<uint32_t>(b.format), b.refreshRate);
        });
        info.canRenderWindowed = info.caps.canRenderWindowed ? 1 : 0;
        info.hardwareTransformAndLight =
            info.caps.vertexShaderVersion >= 0x0101 && info.caps.hardwareTransformAndLight ? 1 : 0;
        // Only an unset choice is filled in, so the first adapter examined decides for all: the
        // 24-bit class with hardware transform, otherwise 16-bit. This must come before the
        // ChooseDepthFormat calls below.
        if (e.depthClassChoice == -1) e.depthClassChoice = info.hardwareTransformAndLight ? 2 : 1;
        const uint32_t behaviour = info.hardwareTransformAndLight && e.allowHardwareVertexProcessing
                                       ? CREATE_MIXED_VERTEXPROCESSING
                                       : CREATE_SOFTWARE_VERTEXPROCESSING;
        for (const DisplayModeDesc& mode : kept) {
            Format depth = FMT_UNKNOWN;
            if (!d->CheckDeviceFormat(k, mode.format, USAGE_RENDERTARGET, mode.format) ||
                !ChooseDepthFormat(k, mode.format, depth))
                continue;
            DisplayMode out;
            out.width = mode.width;
            out.height = mode.height;
            out.format = mode.format;
            out.behaviourFlags = behaviour;
            out.depthFormat = depth;
            out.aspectClass = AspectClass(mode.width, mode.height);
            out.is16Bit = mode.format == FMT_R5G6B5 || mode.format == FMT_X1R5G5B5;
            out.refreshRate = static_cast<uint8_t>(mode.refreshRate);
            info.modes.push_back(out);
        }
        if (info.modes.empty()) {
            LogF("adapter %u : no valid modes", k);
            continue;
        }
        LogF("adapter %u - valid modes : %zu", k, info.modes.size());
        e.adapters.push_back(std::move(info));
    }
    if (e.adapters.empty()) return false;
    // The preference is an index into the table just built, not a device ordinal; one out of range
    // falls back to the first entry.
    e.adapterInUse = preferredAdapter >= 0 && preferredAdapter < static_cast<int32_t>(e.adapters.size())
                         ? preferredAdapter
                         : 0;
    if (e.adapters.size() > 1) LogF("using adapter : %d", e.adapterInUse);
    if (!e.adapters[e.adapterInUse].hardwareTransformAndLight) e.allowHardwareVertexProcessing = 0;
    return true;
}

AdapterInfo* GetCurrentAdapter() {
    RenderEngine& e = g_renderEngine;
    if (e.adapterInUse < 0 || e.adapterInUse >= static_cast<int32_t>(e.adapters.size())) return nullptr;
    return &e.adapters[e.adapterInUse];
}

const DisplayMode* GetCurrentMode() {
    AdapterInfo* adapter = GetCurrentAdapter();
    if (!adapter || adapter->chosenMode < 0 ||
        adapter->chosenMode >= static_cast<int32_t>(adapter->modes.size()))
        return nullptr;
    return &adapter->modes[adapter->chosenMode];
}

} // namespace qv
