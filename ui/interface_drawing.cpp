#include "ui/interface_drawing.h"

#include "core/debug_log.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/text/text_layers.h"
#include "gfx/text/text_walk.h"

#include <cstdio>

namespace qv {

namespace {

// The message lines: rows of this height from the top of the screen.
constexpr float kMessageLineHeight = 0.04f;
constexpr float kMessageLineTop = -1.0f;

uint32_t Argb(const RgbColour& c, uint32_t alpha) {
    return alpha << 24 | static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

float PixelWidth() {
    return g_renderEngine.width > 0 ? 2.0f / static_cast<float>(g_renderEngine.width) : 0.0f;
}
float PixelHeight() {
    return g_renderEngine.height > 0 ? 2.0f / static_cast<float>(g_renderEngine.height) : 0.0f;
}

template <typename Fn> void ForEachShownLine(Fn fn) {
    float y = kMessageLineTop;
    const auto area = [&](const std::array<MessageLine, kMessageLineSlots>& lines) {
        for (const MessageLine& line : lines) {
            if (line.text[0] == '\0' || (line.flags & kMessageLineHidden)) continue;
            fn(line, y);
            y += kMessageLineHeight;
        }
    };
    if (g_messageArea.showHistory) area(g_messageArea.history);
    area(g_messageArea.live);
}

void QueueMessageLineTexts() {
    const float w = kMessageLineHeight / 2;
    ForEachShownLine([&](const MessageLine& line, float y) {
        DrawTextAt(line.text, 0.2f * w - 1.0f, y, w, kMessageLineHeight, Argb(line.colour, 0xFF), -1,
                   line.codePage);
    });
}

void DrawMessageLineBacks() {
    const float w = kMessageLineHeight / 2;
    ForEachShownLine([&](const MessageLine& line, float y) {
        const float width = MeasureText(line.text, w, line.codePage);
        DrawFilledRect(-1.0f, y, width + 0.4f * w - 1.0f, y + kMessageLineHeight, 0x60000000u);
    });
}

} // namespace

void DrawFilledRect(float x0, float y0, float x1, float y1, uint32_t argb) {
    if (!ActiveDevice()) return;
    const auto outward = [](float v, float pixel) {
        return v == -1.0f ? v - pixel : v == 1.0f ? v + pixel : v;
    };
    x0 = outward(x0, PixelWidth());
    x1 = outward(x1, PixelWidth());
    y0 = outward(y0, PixelHeight());
    y1 = outward(y1, PixelHeight());
    BeginBatch2D(DefaultMaterial());
    const int32_t a = PushVertex2D(x0, y0, 0, 0, argb);
    const int32_t b = PushVertex2D(x1, y0, 0, 0, argb);
    const int32_t c = PushVertex2D(x1, y1, 0, 0, argb);
    const int32_t d = PushVertex2D(x0, y1, 0, 0, argb);
    PushQuad2D(a, b, c, d);
    FlushBatch2D();
}

void DrawInterface() {
    if (LeavePending() || !ActiveDevice()) return;
    ExpireMessageLines();
    SetScreenShape(g_renderEngine.width > 0 ? static_cast<float>(g_renderEngine.height) / g_renderEngine.width
                                            : 1.0f,
                   PixelWidth(), PixelHeight());
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    // Bottom to top: control texts, message-line backgrounds, message-line texts.
    MarkQueuedText();
    QueueMessageLineTexts();
    DrawQueuedTextBeforeMark();
    DrawMessageLineBacks();
    DrawQueuedTextAfterMark();
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    FlushRenderStates();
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
        if ((placement == 1 || placement == 2) && hh > kLetteringV) {
            w *= kLetteringV / hh;
            hh = kLetteringV;
        }
        const float cx = placement == 2 ? 0.57f : 0.0f;
        const float cy = placement == 1 ? -0.54f : placement == 2 ? hh - 1 : 0.0f;
        if (placement == 2) {
            const float lowerEdge = hh * 0.67f + (hh - 1);
            DrawFilledRect(-1.0f, -1.0f, 1.0f, lowerEdge, 0xFF000000u);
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
    if (footer == 1 || footer == 3) DrawVersionBanner(colour);
    return bandHeight;
}

} // namespace qv
