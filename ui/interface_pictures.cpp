/*
 * Finds or creates a material for a named picture, draws it as one quad and frees it with its
 * texture. Loads that yield the same texture share one material, so freeing it through one pointer
 * leaves other holders dangling.
 */
#include "ui/interface_pictures.h"

#include "core/program_state.h"
#include "gfx/render_engine.h"
#include "gfx/material.h"
#include "gfx/primitive_batch.h"
#include "gfx/textures.h"
#include "ui/interface_boxes.h"

namespace qv {

Material* LoadInterfacePicture(const char* name) {
    if (g_graphicsOn == 0 || !ActiveDevice()) return nullptr;
    TextureObject* texture = GetOrLoadTexture(name, 0);
    if (!texture) return nullptr;
    if (Material* found = FindMaterial(texture, 0, 0, 0, 0, nullptr)) return found;
    return CreateMaterial(texture, 0, 0, 0, 0, nullptr);
}

void FreeInterfacePicture(Material*& picture) {
    if (!picture) return;
    // The materials go first, until none is left to delete, so that none still points to the
    // texture when it is destroyed.
    TextureObject* texture = picture->texture;
    picture = nullptr;
    if (!texture) return;
    while (DeleteMaterialOfTexture(texture)) {
    }
    TextureObject::Destroy(texture);
}

void DrawInterfacePicture(Material* picture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                          float v1, uint32_t argb) {
    if (!picture) return;
    // Boxes already queued are drawn now, so the picture lies over them.
    FlushInterfaceBatch();
    BeginBatch2D(picture);
    const int32_t a = PushVertex2D(x0, y0, u0, v0, argb);
    const int32_t b = PushVertex2D(x1, y0, u1, v0, argb);
    const int32_t c = PushVertex2D(x1, y1, u1, v1, argb);
    const int32_t d = PushVertex2D(x0, y1, u0, v1, argb);
    PushQuad2D(a, b, c, d);
    FlushBatch2D();
}

} // namespace qv
