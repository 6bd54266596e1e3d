/*
 * Keeps one record per texture name and mirrors what each device stage has bound. A load by name
 * picks a path from the skin mode, takes a record without a device texture and hands it to the
 * .raw or picture reader to fill. Bindings are compared with the mirror before the device is
 * called, so code that releases a texture has to clear its stages first. Around a device reset,
 * ReleaseDefaultPoolTextures runs before and RecreateLostTextures after, linked by the
 * TEXTURE_LOST flag.
 */
#include "gfx/textures.h"

#include "core/file_names.h"
#include "gfx/device_contract.h"
#include "gfx/material.h"
#include "gfx/raw_texture.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/shadow_textures.h"
#include "gfx/skin_use.h"
#include "gfx/texture_files.h"
#include "platform/files.h"

#include <cstring>
#include <map>
#include <memory>

namespace qv {

TextureLoadControls g_textureLoads;

namespace {

struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// The map owns the records. Pointers handed out stay good until Destroy or FreeAllTextures erases
// the record, however much the map grows.
std::map<std::string, std::unique_ptr<TextureObject>, CaseLess> g_textures;
TextureObject* g_placeholder = nullptr;
uint16_t g_textureIdCounter = 0;
TextureHandle g_stageTextures[kStageCount];
// -1 equals no class from 0 to 3, so the first changed binding of a stage sends its LOD bias.
int32_t g_stageLodClasses[kStageCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

TextureObject* TakeRecord(const char* name) {
    auto it = g_textures.find(name);
    if (it != g_textures.end()) return it->second.get();
    auto record = std::make_unique<TextureObject>();
    record->name = name;
    TextureObject* raw = record.get();
    g_textures.emplace(record->name, std::move(record));
    return raw;
}

// Stages are matched by handle, so this has to run while the record still holds it, before
// ReleaseDeviceTexture.
void Unbind(TextureObject* texture) {
    if (!texture->texture) return;
    for (uint32_t stage = 0; stage < kStageCount; ++stage)
        if (g_stageTextures[stage] == texture->texture) SetTextureCached(stage, nullptr);
}

bool CreateDeviceTexture(TextureObject& t) {
    Device* d = ActiveDevice();
    if (!d) return false;
    const bool target = t.flags & TEXTURE_RENDER_TARGET;
    return d->CreateTexture(t.width, t.height, t.mipLevels < 0 ? 0 : static_cast<uint32_t>(t.mipLevels),
                            target ? uint32_t{USAGE_RENDERTARGET} : 0u, t.format, t.pool,
                            t.texture) == DeviceResult::OK;
}

} // namespace

TextureObject* FindTexture(const char* name) {
    auto it = g_textures.find(name ? name : "");
    return it == g_textures.end() ? nullptr : it->second.get();
}

size_t TextureCount() {
    return g_textures.size();
}

TextureObject* PlaceholderTexture() {
    return g_placeholder;
}

int32_t CreateNamedTexture(const char* name, uint32_t width, uint32_t height, Format format,
                           TextureObject** out, bool renderTarget, uint8_t lodBiasClass, int32_t mipLevels,
                           uint16_t textureId) {
    TextureObject* t = TakeRecord(name ? name : "");
    // A reused record lets its old device texture go before it takes a new one.
    if (t->texture) {
        Unbind(t);
        TextureObject::ReleaseDeviceTexture(t);
    }
    t->format = format;
    t->pool = renderTarget ? POOL_DEFAULT : POOL_MANAGED;
    t->flags = renderTarget ? TEXTURE_RENDER_TARGET : 0;
    t->width = width;
    t->height = height;
    t->mipLevels = static_cast<int8_t>(mipLevels);
    // A zero side makes a record without a device texture, as LoadTextureFile needs before the
    // size is known. When creation fails the record is destroyed, a reused one included, so older
    // pointers to it end here.
    if (width != 0 && height != 0 && !CreateDeviceTexture(*t)) {
        TextureObject::Destroy(t);
        if (out) *out = nullptr;
        return -1;
    }
    t->sourcePath.clear();
    t->lodBiasClass = lodBiasClass;
    t->textureId = textureId;
    if (out) *out = t;
    return 0;
}

// Ids run from 1 to 65534 and then start at 1 again, so 0 stays free for textures loaded without
// an id.
uint16_t NextTextureId() {
    g_textureIdCounter = g_textureIdCounter >= 65534 ? 1 : g_textureIdCounter + 1;
    return g_textureIdCounter;
}

int32_t LoadTextureFile(const char* name, const char* path, TextureObject** out, uint8_t lodBiasClass,
                        uint16_t textureId) {
    g_textureLoads.failureReason = 0;
    if (out) *out = nullptr;
    if (!path || path[0] == '\0') return -1;
    TextureObject* t = nullptr;
    if (CreateNamedTexture(name, 0, 0, FMT_UNKNOWN, &t, false, lodBiasClass, -1, textureId) != 0) return -1;
    t->sourcePath = std::string(path).substr(0, 63);
    t->averageColour = {};
    int32_t result = 0;
    if (std::strstr(path, ".raw"))
        result = LoadRawTexture(name, path, *t);
    else
        result = LoadImageTexture(path, *t);
    if (out) *out = t;
    return result;
}

int32_t LoadTextureByName(const char* name, TextureObject** out, uint8_t lodBiasClass) {
    const std::string_view n = name ? name : "";
    std::string path;
    uint16_t id = 0;
    // Names come from world and model files, skin lists and peers: only a
    // plain file name of at most 34 characters names a file, in the mode's folder.
    const bool plain = IsPlainFileName(n, kTextureNameLength + 1);
    if (!n.empty() && plain) {
        switch (g_textureLoads.skinMode) {
        case 1:
            if (!g_textureLoads.compressTextures && platform::IsFile(MakeDataPath("data\\skins", n, ".jpg")))
                path = MakeDataPath("data\\skins", n, ".jpg");
            else
                path = MakeDataPath("data\\skins_dds", n, ".dds");
            id = NextTextureId();
            break;
        case 2:
            path = MakeDataPath("data\\skins_x", n, ".dds");
            id = NextTextureId();
            break;
        case 3:
            path = MakeDataPath("data\\skins_y", n, ".dds");
            id = NextTextureId();
            break;
        case 4:
            path = MakeDataPath("data\\training", n, ".jpg");
            break;
        default:
            // A name with a dot keeps its own extension: "wood" becomes wood.raw, "wood.jpg" stays
            // as it is.
            path = MakeDataPath("data\\pic", n, n.find('.') != std::string_view::npos ? "" : ".raw");
            break;
        }
    }
    int32_t result = -1;
    // A refused name returns -2 without creating a record. An empty one goes on with an empty
    // path, for which LoadTextureFile returns -1 before it touches the registry.
    if (!n.empty() && !plain) {
        result = -2;
    } else {
        result = LoadTextureFile(n.empty() ? "" : name, path.c_str(), out, lodBiasClass, id);
    }
    if (result != 0 && out) *out = g_placeholder;
    return result;
}

// The bias class of a shared texture only rises here: a request for 2 lifts a 1, a request for 0
// changes nothing. A stage that already has the texture bound keeps its old bias until its binding
// changes.
TextureObject* GetOrLoadTexture(const char* name, uint8_t lodBiasClass) {
    if (TextureObject* t = FindTexture(name)) {
        if (t->lodBiasClass < lodBiasClass) t->lodBiasClass = lodBiasClass;
        return t;
    }
    TextureObject* t = nullptr;
    LoadTextureByName(name, &t, lodBiasClass);
    return t;
}

void SetTextureCached(uint32_t stage, TextureObject* texture) {
    if (stage >= kStageCount) return;
    const TextureHandle handle = texture ? texture->texture : TextureHandle{};
    // An unchanged handle also skips the LOD check below. No texture and a record without a device
    // texture both count as the empty handle.
    if (g_stageTextures[stage] == handle) return;
    g_stageTextures[stage] = handle;
    if (Device* d = ActiveDevice()) d->SetTexture(stage, handle);
    // The mask keeps the index inside the four biases, so class 5 would use entry 1.
    const int32_t lodClass = texture ? texture->lodBiasClass & 3 : 0;
    if (g_stageLodClasses[stage] != lodClass) {
        g_stageLodClasses[stage] = lodClass;
        SetTextureStageStateCached(stage, TSS_MIPMAPLODBIAS, FloatBits(g_textureLoads.lodBias[lodClass]));
    }
}

void TextureObject::Apply(TextureObject* texture, uint32_t stage) {
    SetTextureCached(stage, texture);
    // The alpha test is one setting for the whole draw, so stage 0 alone decides it. Switching it
    // off leaves the old reference value in place.
    if (stage != 0) return;
    if (texture && texture->alphaRef != 0) {
        SetRenderStateCached(RS_ALPHATESTENABLE, 1);
        SetRenderStateCached(RS_ALPHAREF, texture->alphaRef);
    } else {
        SetRenderStateCached(RS_ALPHATESTENABLE, 0);
    }
}

void TextureObject::ReleaseDeviceTexture(TextureObject* texture) {
    if (!texture || !texture->texture) return;
    if (Device* d = ActiveDevice()) d->Release(texture->texture);
    texture->texture = {};
}

void TextureObject::Destroy(TextureObject* texture) {
    if (!texture) return;
    // The order matters: Unbind needs the handle that ReleaseDeviceTexture clears, and the erase
    // at the end deletes the record, so nothing may use `texture` after it.
    Unbind(texture);
    if (texture == g_placeholder) g_placeholder = nullptr;
    ForgetSkin(texture); // the use list must never outlive a texture it names
    TextureObject::ReleaseDeviceTexture(texture);
    auto it = g_textures.find(texture->name);
    if (it != g_textures.end() && it->second.get() == texture) g_textures.erase(it);
}

uint64_t GetTextureMemoryTotal() {
    uint64_t total = 0;
    Device* d = ActiveDevice();
    if (!d) return 0;
    for (const auto& [name, t] : g_textures) {
        if (!t->texture) continue;
        const uint32_t levels = d->GetLevelCount(t->texture);
        for (uint32_t level = 0; level < levels; ++level) {
            SurfaceDesc desc;
            if (d->GetLevelDesc(t->texture, level, desc))
                total += LevelBytes(desc.format, desc.width, desc.height);
        }
    }
    return total;
}

void ForgetAppliedLodBiasClasses() {
    for (int32_t& lodClass : g_stageLodClasses) lodClass = -1;
}

// Clears the mirror alone, without telling the device. It fits only a device that has nothing
// bound, since a later binding of no texture is skipped as unchanged.
void ForgetStageBindings() {
    for (TextureHandle& handle : g_stageTextures) handle = {};
}

void FreeAllTextures(bool recreatePlaceholder) {
    g_textureIdCounter = 0;
    // Stages are emptied while the handles are still valid. Clearing the map then deletes every
    // record, the placeholder's too, so texture pointers from before this call are dead.
    for (uint32_t stage = 0; stage < kStageCount; ++stage) SetTextureCached(stage, nullptr);
    DestroyShadowTextures();
    for (auto& [name, t] : g_textures) TextureObject::ReleaseDeviceTexture(t.get());
    g_textures.clear();
    ForgetAllSkins();
    ForgetShadowTargets();
    g_placeholder = nullptr;
    if (recreatePlaceholder) {
        TextureObject* t = nullptr;
        if (CreateNamedTexture("", 0, 0, FMT_R5G6B5, &t, false, 1, -1, 0) == 0) g_placeholder = t;
    }
    ReleaseRenderAheadSurfaces();
}

void ReleaseDefaultPoolTextures() {
    for (uint32_t stage = 0; stage < kStageCount; ++stage) SetTextureCached(stage, nullptr);
    DestroyShadowTextures();
    for (auto& [name, t] : g_textures) {
        // Managed textures are left alone. A record without a device texture is not marked, so
        // RecreateLostTextures does not build one it never had.
        if (t->pool == POOL_MANAGED || !t->texture) continue;
        TextureObject::ReleaseDeviceTexture(t.get());
        t->flags |= TEXTURE_LOST;
    }
    ReleaseRenderAheadSurfaces();
}

int32_t RecreateLostTextures() {
    ForgetStageBindings();
    for (auto& [name, t] : g_textures) {
        if (!(t->flags & TEXTURE_LOST)) continue;
        // On failure this record and the lost ones after it keep their flag, so another call goes
        // on with them.
        if (!CreateDeviceTexture(*t)) {
            RecreateRenderAheadSurfaces();
            return -1;
        }
        t->flags &= ~TEXTURE_LOST;
    }
    RecreateRenderAheadSurfaces();
    return 0;
}

} // namespace qv
