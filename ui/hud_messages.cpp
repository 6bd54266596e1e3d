#include "ui/hud_messages.h"

#include "core/message_lines.h"
#include "gfx/colour_packing.h"
#include "gfx/screenshots.h"
#include "gfx/text/text_layers.h"
#include "ui/messages.h"

#include <algorithm>
#include <cstdio>

namespace qv {

HudInfoText g_hudInfoText;

namespace {

constexpr int32_t kInfoTextMs = 4000;
// The line's place and character size, screen units.
constexpr float kInfoTextX = -0.98f;
constexpr float kInfoTextY = -0.99f;
constexpr float kInfoCharacterWidth = 0.03f;
constexpr float kInfoCharacterHeight = 0.06f;

} // namespace

void ShowHudMessage(const char* text, const RgbColour& colour) {
    AddSystemLine(text, colour);
}

namespace {

class InRaceDisplayListener final : public HudMessageListener {
public:
    void ShowHudMessage(const char* text, const RgbColour& colour) override { qv::ShowHudMessage(text, colour); }
};
InRaceDisplayListener g_inRaceDisplay;

} // namespace

HudMessageListener& InRaceDisplayMessages() {
    return g_inRaceDisplay;
}

void ShowInfoText(const char* text, const RgbColour& colour, int32_t ms) {
    std::snprintf(g_hudInfoText.text.data(), g_hudInfoText.text.size(), "%s", text);
    g_hudInfoText.colour = colour;
    g_hudInfoText.remainingMs = ms;
}

void ShowFovText(float degrees) {
    char text[32];
    std::snprintf(text, sizeof text, msg::FovInfoText, static_cast<double>(degrees));
    ShowInfoText(text, kColourInfo, kInfoTextMs);
}

void DrawHudInfoText(int32_t frameMs) {
    HudInfoText& info = g_hudInfoText;
    if (info.remainingMs <= 0) return;
    DrawTextAt(info.text.data(), kInfoTextX, kInfoTextY, kInfoCharacterWidth, kInfoCharacterHeight,
               PackColour(info.colour.red, info.colour.green, info.colour.blue), -1, 0);
    info.remainingMs = std::max(0, info.remainingMs - std::max(0, frameMs));
}

} // namespace qv
