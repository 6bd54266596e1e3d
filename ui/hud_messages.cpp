/*
 * Keeps the bottom line of the in-race display: a timed message with one more waiting behind it,
 * an information text, a running skin transfer, and the frame rate or clock. The Show functions
 * only store texts and times in globals; DrawHudBottomLine asks ChooseHudBottomLine which source
 * wins, draws it and then counts the times down. While displayRunning is false, messages go to the
 * message lines instead. Texts too long for their buffers are cut.
 */
#include "ui/hud_messages.h"

#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "gfx/colour_packing.h"
#include "gfx/screenshots.h"
#include "gfx/text/code_pages.h"
#include "gfx/text/text_layers.h"
#include "scene/dash_gauges.h"
#include "ui/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

HudMessage g_hudMessage;
HudInfoText g_hudInfoText;
HudSkinTransfer g_hudSkinTransfer;

namespace {

constexpr int32_t kInfoTextMs = 4000;
// The line's place and character size, screen units.
constexpr float kLineX = -0.98f;
constexpr float kLineY = -0.99f;
constexpr float kCharacterWidth = 0.03f;
constexpr float kCharacterHeight = 0.06f;
constexpr float kFpsLeftX = -0.88f;
constexpr float kRightLineX = 0.98f;

class InRaceDisplayListener final : public HudMessageListener {
public:
    // The qualified name reaches the free function; unqualified, the call would find this member
    // first and recurse without end.
    void ShowHudMessage(const char* text, const RgbColour& colour) override { qv::ShowHudMessage(text, colour); }
};
InRaceDisplayListener g_inRaceDisplay;

} // namespace

// Replaces the message on the line at once but leaves a queued one waiting, which then follows
// this message instead. Without a running display `ms` has no effect, as the text becomes a
// message line.
void ShowHudMessageFor(const char* text, const RgbColour& colour, int32_t ms) {
    HudMessage& message = g_hudMessage;
    if (!message.displayRunning) {
        AddSystemLine(text, colour);
        return;
    }
    std::snprintf(message.text.data(), message.text.size(), "%s", text);
    message.colour = colour;
    // Stored with the text, so a later change of the translation's code page does not alter how
    // this message is drawn.
    message.codePage = TranslationCodePage();
    message.remainingMs = ms;
}

void ShowHudMessage(const char* text, const RgbColour& colour) {
    ShowHudMessageFor(text, colour, kHudMessageMs);
}

void ShowHudMessageShort(const char* text, const RgbColour& colour) {
    ShowHudMessageFor(text, colour, kHudMessageShortMs);
}

// With nothing on the line the text is shown directly, and ShowHudMessageFor deals with a display
// that is not running. Otherwise the single waiting place is overwritten: of two texts queued
// behind one message, only the second appears.
void QueueHudMessage(const char* text, const RgbColour& colour) {
    HudMessage& message = g_hudMessage;
    if (!message.displayRunning || message.remainingMs <= 0) {
        ShowHudMessage(text, colour);
        return;
    }
    HudMessage::Queued& queued = message.queued;
    std::snprintf(queued.text.data(), queued.text.size(), "%s", text);
    queued.colour = colour;
    queued.codePage = TranslationCodePage();
    queued.pending = true;
}

HudMessageListener& InRaceDisplayMessages() {
    return g_inRaceDisplay;
}

// Keeps no code page: ChooseHudBottomLine gives this text page 0.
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

void ShowForceText() {
    char text[32];
    std::snprintf(text, sizeof text, msg::ForceInfoText, static_cast<double>(g_settings.ffStrength));
    ShowInfoText(text, kColourInfo, kInfoTextMs);
}

void FormatFrameRateGlyphs(float framesPerSecond, char* out, size_t size) {
    if (size == 0) return;
    // NaN and infinities become 0, and the clamp bounds the length: 59.94 gives "59.9", and the
    // longest text is "9999.9" before the glyph conversion.
    const float fps = std::isfinite(framesPerSecond) ? std::clamp(framesPerSecond, 0.0f, 9999.9f) : 0.0f;
    std::snprintf(out, size, "%.1f", static_cast<double>(fps));
    ToDigitalGlyphs(out, true);
}

void ShowSkinTransfer(bool saving, const char* code, const char* name) {
    HudSkinTransfer& transfer = g_hudSkinTransfer;
    transfer.running = true;
    transfer.saving = saving;
    std::snprintf(transfer.code.data(), transfer.code.size(), "%s", code != nullptr ? code : "");
    std::snprintf(transfer.name.data(), transfer.name.size(), "%s", name != nullptr ? name : "");
}

void EndSkinTransfer() {
    g_hudSkinTransfer = {};
}

HudBottomLine ChooseHudBottomLine(float framesPerSecond) {
    HudBottomLine line;
    // Set before a source is chosen, so with the frame rate at the right the messages move there
    // too.
    line.rightAligned = g_settings.showFps == 2;
    line.x = line.rightAligned ? kRightLineX : kLineX;
    const auto set = [&line](const char* text, const RgbColour& colour, int32_t codePage) {
        std::snprintf(line.text.data(), line.text.size(), "%s", text);
        line.colour = PackColour(colour);
        line.codePage = codePage;
    };
    const HudSkinTransfer& transfer = g_hudSkinTransfer;
    // The first active source wins, even if its text is empty. The branches that do not call `set`
    // keep the default white.
    if (g_hudMessage.remainingMs > 0) {
        set(g_hudMessage.text.data(), g_hudMessage.colour, g_hudMessage.codePage);
    } else if (g_hudInfoText.remainingMs > 0) {
        set(g_hudInfoText.text.data(), g_hudInfoText.colour, 0);
    } else if (transfer.running) {
        if (transfer.saving)
            std::snprintf(line.text.data(), line.text.size(), msg::HudSavingSkin, transfer.name.data());
        else
            std::snprintf(line.text.data(), line.text.size(), msg::HudDownloadingSkin, transfer.code.data(),
                          transfer.name.data());
    } else if (g_settings.showFps != 0) {
        if ((g_settings.editorOptions & kEditorTimeForFps) != 0) {
            ClockTexts clock{};
            FormatClock(clock, {g_gameClock.localHour, g_gameClock.localMinute},
                        {g_gameClock.utcHour, g_gameClock.utcMinute},
                        (g_settings.editorOptions & kEditorTwelveHourClock) != 0);
            // The precision limits the read to the field itself, so the copy does not rely on a
            // terminator in it.
            std::snprintf(line.text.data(), line.text.size(), "%.*s", static_cast<int>(sizeof clock.local),
                          clock.local);
        } else {
            FormatFrameRateGlyphs(framesPerSecond, line.text.data(), line.text.size());
        }
        line.codePage = kSymbolCodePage;
        if (!line.rightAligned) line.x = kFpsLeftX;
    }
    return line;
}

void DrawHudBottomLine(int32_t frameMs, float framesPerSecond) {
    HudMessage& message = g_hudMessage;
    HudInfoText& info = g_hudInfoText;
    // Chosen before the times drop, so a message with 10 ms left is still drawn in a 16 ms frame.
    const HudBottomLine line = ChooseHudBottomLine(framesPerSecond);
    if (line.text[0] != '\0') {
        if (line.rightAligned)
            DrawTextRightAligned(line.text.data(), line.x, kLineY, kCharacterWidth, kCharacterHeight, line.colour,
                                 line.codePage);
        else
            DrawTextAt(line.text.data(), line.x, kLineY, kCharacterWidth, kCharacterHeight, line.colour, -1,
                       line.codePage);
    }
    // A negative frame time counts as 0 and cannot lengthen a message.
    const int32_t ms = std::max(0, frameMs);
    message.remainingMs = std::max(0, message.remainingMs - ms);
    // Runs down even while a message covers the information text: a 4000 ms text set together with
    // a 4000 ms message is never seen.
    info.remainingMs = std::max(0, info.remainingMs - ms);
    // The queued message gets its full time; what the last frame overshot is not taken off.
    // Clearing `pending` keeps the same text from coming back when that time ends.
    if (message.remainingMs == 0 && message.queued.pending) {
        message.text = message.queued.text;
        message.colour = message.queued.colour;
        message.codePage = message.queued.codePage;
        message.remainingMs = kHudMessageMs;
        message.queued.pending = false;
    }
}

} // namespace qv
