// Screenshots: the back buffer saved as a 24-bit BMP file in data\shots, as
// programs connected through RaceLink expect it.
//
// A local request (Ctrl+S) names the file qvr_<8-digit number> by the "Next
// Shot " setting, skipping numbers whose file exists (never overwriting
// one); a RaceLink request names it itself, and a name that fails the
// central file-name check is refused. The file is written through a
// temporary file, so a failed save leaves nothing half written. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct RgbColour;

// Saves the back buffer as a BMP file: 0 done; otherwise the failure was shown.
int32_t SaveBackBufferBitmap(const std::string& path);
// A BMP file of 24-bit pixels from rows of B, G, R, A bytes, top row first.
std::vector<uint8_t> EncodeBitmap24(const uint8_t* bgra, int32_t pitch, uint32_t width, uint32_t height);

struct ScreenshotResult {
    bool saved = false;
    std::string name; // the file's name without folder and extension
};
// Takes the screenshot; `requestedName` empty: a local one. A refused name
// saves nothing.
ScreenshotResult TakeScreenshot(const char* requestedName = "");

// A message the screenshot shows on the in-race display: the interface fills
// it in (ui/hud_messages.h); unwired, nothing is shown.
class HudMessageListener {
public:
    virtual ~HudMessageListener() = default;
    virtual void ShowHudMessage(const char* /*text*/, const RgbColour& /*colour*/) {}
};
// Null: nobody listens.
void SetHudMessageListener(HudMessageListener* listener);

} // namespace qv
