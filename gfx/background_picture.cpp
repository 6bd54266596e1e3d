#include "gfx/background_picture.h"

#include "core/file_names.h"
#include "core/leave_request.h"
#include "core/program_state.h"
#include "core/string_helpers.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/textures.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qv {

BackgroundPicture g_backgroundPicture;

namespace {

// The picture's texture band keeps half a texel clear of its edges, so no
// filtering wraps the opposite edge in.
constexpr float kEdgeTexel = 1.0f / 2048.0f;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

std::string PictureFile(const char* name) {
    return std::string("bkg_") + name + ".jpg";
}

void FreePicture() {
    Material* material = g_backgroundPicture.material;
    g_backgroundPicture.material = nullptr;
    if (!material) return;
    TextureObject* texture = material->texture;
    if (!texture || texture == PlaceholderTexture()) return;
    while (DeleteMaterialOfTexture(texture)) {
    }
    TextureObject::Destroy(texture);
}

// The wanted picture's texture, at full size in one level; a picture that
// does not load is reported and leaves no texture behind.
void LoadPicture() {
    BackgroundPicture& b = g_backgroundPicture;
    const std::string file = PictureFile(b.name);
    if (!platform::IsFile(MakeDataPath("data\\pic", file, ""))) return;
    TextureLoadControls& c = g_textureLoads;
    const TextureLoadControls saved = c;
    c.skinMode = 0;
    c.compressTextures = false;
    c.mipLevelCount = 1;
    Material* material = GetTextureMaterial(file.c_str(), 0, 0, nullptr);
    const bool loaded = CheckMaterialTexture(material, file.c_str()) != nullptr;
    const int32_t reason = c.failureReason;
    c = saved;
    c.failureReason = reason;
    if (loaded) {
        b.material = material;
        return;
    }
    // The failed load's record would be found again, still empty, next time.
    if (TextureObject* failed = FindTexture(file.c_str()); failed && failed != PlaceholderTexture()) {
        while (DeleteMaterialOfTexture(failed)) {
        }
        TextureObject::Destroy(failed);
    }
}

bool GraphicsOn() {
    return g_graphicsOn != 0 && ActiveDevice() != nullptr;
}

} // namespace

int32_t SetBackgroundPicture(const char* name) {
    if (!GraphicsOn()) return 0;
    BackgroundPicture& b = g_backgroundPicture;
    if (!name || !EqualsNoCase(b.name, name)) {
        FreePicture();
        b.name[0] = '\0';
    }
    if (!name) return 0;
    // Screen names are the program's own, but a picture is a file: only a plain name names one.
    if (!IsPlainFileName(name, sizeof b.name)) return 0;
    std::snprintf(b.name, sizeof b.name, "%s", name);
    // Leaving unwinds the screens: only the entry screen's picture is worth loading.
    if (LeavePending() && !EqualsNoCase(name, "entry")) return 0;
    if (!b.material) LoadPicture();
    return b.material ? 1 : 0;
}

void ReloadBackgroundPicture() {
    BackgroundPicture& b = g_backgroundPicture;
    b.material = nullptr;
    if (!GraphicsOn() || b.name[0] == '\0') return;
    if (LeavePending() && !EqualsNoCase(b.name, "entry")) return;
    LoadPicture();
}

void ForgetBackgroundPicture() {
    g_backgroundPicture.material = nullptr;
}

void DrawBackgroundPicture() {
    const BackgroundPicture& b = g_backgroundPicture;
    if (!b.material || b.suppressed) return;
    const float x = 1.0f + b.marginX;
    const float y = 1.0f + b.marginY;
    const float v0 = std::clamp(0.5f - b.extent / 2, kEdgeTexel, 1.0f - kEdgeTexel);
    const float v1 = std::clamp(0.5f + b.extent / 2, kEdgeTexel, 1.0f - kEdgeTexel);
    constexpr float u0 = kEdgeTexel, u1 = 1.0f - kEdgeTexel;
    BeginBatch2D(b.material);
    SetRenderStateCached(RS_ZWRITEENABLE, 0);
    const int32_t topLeft = PushVertex2D(-x, -y, u0, v0, kOpaqueWhite);
    const int32_t topRight = PushVertex2D(x, -y, u1, v0, kOpaqueWhite);
    const int32_t bottomRight = PushVertex2D(x, y, u1, v1, kOpaqueWhite);
    const int32_t bottomLeft = PushVertex2D(-x, y, u0, v1, kOpaqueWhite);
    PushQuad2D(topLeft, topRight, bottomRight, bottomLeft);
    FlushBatch2D();
    SetRenderStateCached(RS_ZWRITEENABLE, 1);
}

} // namespace qv
