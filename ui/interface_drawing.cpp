/*
 * Draws the controls and message lines in layers. Texts are queued while backgrounds and frames
 * are drawn, and a mark splits the queue in two, so each half can be drawn over its own
 * backgrounds; g_modalOrder decides which group lies below. One walk over the message lines serves
 * their texts, their backgrounds and the list of shown rectangles, which keeps the rows aligned.
 * The title logo and version banner are separate and are called by the screens.
 */
#include "ui/interface_drawing.h"

#include "core/debug_log.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "gfx/graphics_engine.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"
#include "ui/control_drawing.h"
#include "ui/interface_boxes.h"

#include <cstdio>

namespace qv {

int32_t g_modalOrder = MODAL_ORDER_NORMAL;

namespace {

constexpr float kDefaultMessageLinesTop = -1.0f;
float g_messageLinesTop = kDefaultMessageLinesTop;
// The top used by the last drawn frame, kept for ShownMessageLines because g_messageLinesTop is
// reset when the frame ends.
float g_drawnMessageLinesTop = kDefaultMessageLinesTop;

uint32_t Argb(const RgbColour& c, uint32_t alpha) {
    return alpha << 24 | static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

float MessageLineHeight() {
    return g_settings.messageSize > 0 ? g_settings.messageSize : 0.04f;
}

// Passes each visible line with its y, history above live lines. Empty and hidden slots take no
// height: from -1 with a height of 0.04 the shown lines stand at -1, -0.96 and -0.92 without gaps.
template <typename Fn> void ForEachShownLine(Fn fn, float top) {
    const float height = MessageLineHeight();
    float y = top;
    const auto area = [&](const std::array<MessageLine, kMessageLineSlots>& lines) {
        for (const MessageLine& line : lines) {
            if (line.text[0] == '\0' || (line.flags & kMessageLineHidden)) continue;
            fn(line, y, height);
            y += height;
        }
    };
    if (g_messageArea.showHistory) area(g_messageArea.history);
    area(g_messageArea.live);
}

void DrawMessageLineTexts() {
    // Only the ESC menu dims the lines, to A0 of FF or about 63 percent; another dialog leaves
    // them at full strength.
    const uint32_t alpha = g_modalOrder == MODAL_ORDER_ESC_MENU ? 0xA0 : 0xFF;
    ForEachShownLine([&](const MessageLine& line, float y, float height) {
        const float w = height / 2;
        DrawTextAt(line.text, 0.2f * w - 1.0f, y, w, height, Argb(line.colour, alpha), -1, line.codePage);
    }, g_messageLinesTop);
}

void DrawMessageLineBacks() {
    const uint32_t back = g_modalOrder == MODAL_ORDER_ESC_MENU ? 0x40000000u : 0x60000000u;
    ForEachShownLine([&](const MessageLine& line, float y, float height) {
        const float w = height / 2;
        const float width = MeasureText(line.text, w, line.codePage);
        // The text starts 0.2 w from the screen's edge, so 0.4 w more than its width leaves the
        // same margin at both ends.
        DrawFilledRect(-1.0f, y, width + 0.4f * w - 1.0f, y + height, back);
    }, g_messageLinesTop);
    // The backgrounds must be drawn now, since the caller draws the queued texts next and these
    // have to end up on top.
    FlushInterfaceBatch();
}

} // namespace

// Holds for one frame only, so a screen must call it before each DrawInterface.
void SetMessageLinesTop(float y) {
    g_messageLinesTop = y;
}

void DrawInterface() {
    if (LeavePending() || !ActiveDevice()) return;
    // Done before the lines are walked, so that texts and backgrounds are laid out from the same
    // set.
    ExpireMessageLines();
    const int32_t background = TopFrameBackgroundMode();
    const bool boxed = background != 0 && background != 1;
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    if (g_modalOrder == MODAL_ORDER_NORMAL) {
        // Bottom to top: control frames, control texts, message-line backgrounds, message-line texts.
        DrawControlTexts(boxed);
        // Control texts now stand before the mark and line texts after it, so each half can follow
        // its own backgrounds.
        MarkQueuedText();
        DrawMessageLineTexts();
        DrawControlFrames(boxed);
        DrawQueuedTextBeforeMark();
        DrawMessageLineBacks();
        DrawQueuedTextAfterMark();
    } else {
        // A dialog lies over the message lines.
        DrawMessageLineTexts();
        // The halves are swapped here: line texts come before the mark and control texts after it.
        MarkQueuedText();
        DrawControlTexts(boxed);
        DrawMessageLineBacks();
        DrawQueuedTextBeforeMark();
        DrawControlFrames(boxed);
        DrawQueuedTextAfterMark();
    }
    g_textXOffset = 0;
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    FlushRenderStates();
    g_drawnMessageLinesTop = g_messageLinesTop;
    g_messageLinesTop = kDefaultMessageLinesTop;
}

// The text pointers are those of the message lines, not copies, so use the list before the lines
// change.
std::vector<ShownMessageLine> ShownMessageLines() {
    std::vector<ShownMessageLine> shown;
    ForEachShownLine([&](const MessageLine& line, float y, float height) {
        const float w = height / 2;
        shown.push_back({line.text, -1.0f, y, MeasureText(line.text, w, line.codePage) + 0.4f * w - 1.0f, y + height});
    }, g_drawnMessageLinesTop);
    return shown;
}

void DrawVersionBanner(uint32_t colour) {
    char text[48];
    std::snprintf(text, sizeof text, "Quivra %s", VersionText());
    constexpr float kWidth = 0.02875f, kHeight = 0.05f;
    DrawTextAt(text, -MeasureText(text, kWidth, 0) / 2, 0.9f, kWidth, kHeight, colour, -1, 0);
}

float DrawTitleLogo(uint32_t colour, int32_t placement, int32_t footer) {
    float bandHeight = 0;
    Material* logo = g_interfaceMaterials.titleLogo;
    if (logo && logo->texture && ActiveDevice()) {
        // The lettering fills the top 0.32 of the picture.
        constexpr float kLetteringV = 0.32f;
        float w = placement == 2 ? 0.44f : 0.88f;
        float hh = g_textAspectFactor * w * kLetteringV;
        // Limits the half height to 0.32 and narrows the logo in proportion. In a square window
        // 0.88 would give about 0.375, so the half width shrinks to 0.75.
        if ((placement == 1 || placement == 2) && hh > kLetteringV) {
            w *= kLetteringV / hh;
            hh = kLetteringV;
        }
        const float cx = placement == 2 ? 0.57f : 0.0f;
        const float cy = placement == 1 ? -0.54f : placement == 2 ? hh - 1 : 0.0f;
        if (placement == 2) {
            // The band ends above the picture's lower edge. At 4:3 hh is 0.1408, the band ends at
            // about -0.765 and the returned height is about 0.235.
            const float lowerEdge = hh * 0.67f + (hh - 1);
            DrawFilledRect(-1.0f, -1.0f, 1.0f, lowerEdge, 0xFF000000u);
            // Draws the band first, so the logo lies over it and the shared batch is free for the
            // logo's own material.
            FlushInterfaceBatch();
            bandHeight = lowerEdge + 1;
        }
        SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
        BeginBatch2D(logo);
        const int32_t a = PushVertex2D(cx - w, cy - hh, 0, 0, colour);
        const int32_t b = PushVertex2D(cx + w, cy - hh, 1, 0, colour);
        const int32_t c = PushVertex2D(cx + w, cy + hh, 1, kLetteringV, colour);
        const int32_t d = PushVertex2D(cx - w, cy + hh, 0, kLetteringV, colour);
        PushQuad2D(a, b, c, d);
        FlushBatch2D();
        SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    }
    // The banner does not depend on the logo and appears even when its texture is missing.
    if (footer == 1 || footer == 3) DrawVersionBanner(colour);
    return bandHeight;
}

} // namespace qv
