/*
 * Copies the back buffer into a 24-bit BMP held in memory and writes it out in one call.
 * TakeScreenshot settles the name, SaveBackBufferBitmap locks the surface, and EncodeBitmap24
 * builds the file's bytes from the locked pixels. A surface or write failure is shown as a system
 * line; a saved shot with a generated name is announced through the HUD listener.
 */
#include "gfx/screenshots.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/messages.h"
#include "gfx/render_engine.h"
#include "platform/save_file.h"

#include <cstdio>
#include <cstring>

namespace qv {

namespace {

HudMessageListener g_noHudMessageListener;
HudMessageListener* g_hudMessageListener = &g_noHudMessageListener;

// The largest number that fits the name's eight digits; after it the count returns to 1.
constexpr int32_t kMaxShotNumber = 99999999;
// RaceLink's name field holds at most 31 characters and its terminator.
constexpr size_t kMaxRequestedName = 32;

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> EncodeBitmap24(const uint8_t* bgra, int32_t pitch, uint32_t width, uint32_t height) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The
    // padding is zero because the whole vector starts as zeros.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * height;
    // 54 bytes of headers, 14 for the file and 40 for the image, come before the pixels.
    std::vector<uint8_t> out(54 + static_cast<size_t>(imageBytes), 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, width);
    Put32(out, 22, height);
    out[26] = 1;  // planes
    out[28] = 24; // bits per pixel
    Put32(out, 34, imageBytes);
    Put32(out, 38, 2835); // 72 dots per inch
    Put32(out, 42, 2835);
    // Rows bottom first.
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = bgra + static_cast<size_t>(height - 1 - y) * pitch;
        uint8_t* dst = out.data() + 54 + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            // The file stores blue, green, red as the source does; the fourth byte is dropped.
            dst[x * 3] = src[x * 4];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return out;
}

int32_t SaveBackBufferBitmap(const std::string& path) {
    Device* d = ActiveDevice();
    const SurfaceHandle back = d ? d->GetBackBuffer() : SurfaceHandle{};
    // Also covers a missing device, so `d` is not null from here on.
    if (!back) {
        AddSystemLine(msg::CouldNotGetBackBuffer, kColourError);
        return -1;
    }
    SurfaceDesc desc;
    LockedRect locked;
    int32_t result = -1;
    if (d->GetSurfaceDesc(back, desc) && d->LockSurface(back, locked, LOCK_READONLY) == DeviceResult::OK) {
        const std::vector<uint8_t> bytes = EncodeBitmap24(locked.bits, locked.pitch, desc.width, desc.height);
        // Unlocked before the file write, which needs only the encoded copy.
        d->UnlockSurface(back);
        if (platform::SaveWholeFile(path, bytes.data(), bytes.size())) result = 0;
    }
    if (result != 0) AddSystemLine(msg::CouldNotSaveSurface, kColourError);
    d->Release(back);
    return result;
}

void SetHudMessageListener(HudMessageListener* listener) {
    // The do-nothing listener stands in for null, so TakeScreenshot calls through the pointer
    // without a check.
    g_hudMessageListener = listener ? listener : &g_noHudMessageListener;
}

ScreenshotResult TakeScreenshot(const char* requestedName) {
    ScreenshotResult result;
    const bool requested = requestedName && requestedName[0] != '\0';
    if (requested) {
        if (!IsPlainFileName(requestedName, kMaxRequestedName)) return result;
        result.name = requestedName;
    } else {
        // The next number whose file does not exist yet.
        char name[32];
        for (int32_t tries = 0; tries < 1000; ++tries) {
            std::snprintf(name, sizeof name, "qvr_%.8d", g_settings.nextShot);
            // Moved on before the file check, so the next request does not try a taken number
            // again.
            g_settings.nextShot = g_settings.nextShot >= kMaxShotNumber ? 1 : g_settings.nextShot + 1;
            if (!FileExists(MakeDataPath("data\\shots", name, ".bmp").c_str())) break;
        }
        result.name = name;
    }
    const std::string path = MakeDataPath("data\\shots", result.name, ".bmp");
    result.saved = !path.empty() && SaveBackBufferBitmap(path) == 0;
    if (result.saved && !requested) g_hudMessageListener->ShowHudMessage(PathForMessage(path).c_str(), kColourInfo);
    return result;
}

} // namespace qv
