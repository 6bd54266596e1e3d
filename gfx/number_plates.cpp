/*
 * Keeps a table of shared plate texts and turns them into textures, four texts to a picture.
 * Acquiring a plate finds or fills a slot, marks that slot's texture as out of date and gives it
 * blank materials, so there is something to draw with at once. A later rendering pass rasterises
 * the texts of marked textures on the CPU and puts new materials in place of the old. The slot
 * table and the texture table are linked only by index: slot / 4 is the texture. Acquiring and
 * rendering both do nothing without a graphics device.
 */
#include "gfx/number_plates.h"

#include "core/message_lines.h"
#include "gfx/interface_textures.h"
#include "gfx/material.h"
#include "gfx/messages.h"
#include "gfx/model_materials.h"
#include "gfx/render_engine.h"
#include "gfx/software_raster.h"
#include "gfx/text/font_pages.h"
#include "gfx/text/text_walk.h"
#include "gfx/textures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kPlateImageSide = 512;
constexpr int32_t kPlateBandRows = 128; // of the image per plate
constexpr uint32_t kPlateTextureLimit = 128;
// Over a span of 2 units across 512 pixels this is 116 pixels, against a band of 128 rows.
constexpr float kPlateCharacterSize = 116.0f / 256; // of the image's -1..1 span
constexpr float kPlateTextWidth = 1.9f;
constexpr float kPlateTextTop = 0.07f; // below the plate's band top, image units
constexpr float kPlateGlyphGap = 0.65f;
constexpr float kRaisedAccent = 0.15f; // of the character height
constexpr uint16_t kWhite565 = 0xFFFF;
constexpr uint8_t kPlateBackground = 255; // white
constexpr uint8_t kPlateClear = 0;        // the alpha-test block: see-through

// The mark is set when one of the texture's slots takes a new text and cleared once its pictures
// are made; until then the materials show the previous or blank picture.
struct PlateTexture {
    bool needsRendering = false;
    Material* material = nullptr;
    Material* alphaTest = nullptr;
};

std::array<NumberPlateSlot, kNumberPlateSlots> g_plates;
std::array<PlateTexture, kNumberPlateSlots / kPlatesPerTexture> g_plateTextures;

std::string PlateTextureName(size_t texture, bool alphaTest) {
    char name[24];
    std::snprintf(name, sizeof name, alphaTest ? "PLATE~%zuATEST" : "PLATE~%zu", texture);
    return name;
}

// A picture that is null leaves its material null, and EnsurePlateTexture tries again at the next
// acquire when the main material is missing.
void MakePlateMaterials(size_t texture, TextureObject* picture, TextureObject* alphaPicture) {
    PlateTexture& plate = g_plateTextures[texture];
    const uint8_t twice = g_modelMaterials.modulate2x ? 1 : 0;
    plate.material = picture ? CreateMaterial(picture, twice, 1, 0, 0, GetEnvironmentTexture()) : nullptr;
    plate.alphaTest = alphaPicture ? CreateMaterial(alphaPicture, twice, 0, 0, 0, nullptr) : nullptr;
}

// A plate texture's blank blocks until its plates are rendered.
void EnsurePlateTexture(int32_t slot) {
    const auto texture = static_cast<size_t>(slot / kPlatesPerTexture);
    // An existing texture is kept, so a new text in one slot does not blank the three other plates
    // before the next rendering.
    if (g_plateTextures[texture].material) return;
    constexpr uint32_t kBlock = 16;
    const std::vector<uint8_t> background(kBlock * kBlock * 4, kPlateBackground);
    const std::vector<uint8_t> clear(kBlock * kBlock * 4, kPlateClear);
    MakePlateMaterials(
        texture, CreateTextureFromPixels(PlateTextureName(texture, false).c_str(), kBlock, background.data()),
        CreateTextureFromPixels(PlateTextureName(texture, true).c_str(), kBlock, clear.data()));
}

// Drops alpha and the low bits of each channel: 0xFF8040C0 gives 0x8000 | 0x0200 | 0x0018 =
// 0x8218.
uint16_t To565(uint32_t argb) {
    return static_cast<uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
}

// The plate's text drawn in its band of the image: centred, squeezed to the
// plate's width, in black unless colour codes say otherwise.
void DrawPlateText(RasterImage& image, Font& font, const std::array<char, 8>& bytes, int32_t band) {
    // The ninth byte stays zero, which ends a text that fills all 8 bytes.
    char text[9] = {};
    std::memcpy(text, bytes.data(), bytes.size());
    const int32_t firstRow = band * kPlateBandRows;
    // The text starts about 18 rows down and its characters are 116 rows high, which can pass the
    // band's 128 rows; the clip keeps them out of the next plate.
    SetRasterClipRows(image, firstRow, firstRow + kPlateBandRows - 1);
    float width = kPlateCharacterSize;
    // The plate image has no screen aspect to correct.
    const float savedAspect = g_textAspectFactor;
    g_textAspectFactor = 1;
    const float measured = MeasureTextFixedSpacing(font, text, width, 0);
    g_textAspectFactor = savedAspect;
    float textWidth = measured;
    // Only the width shrinks, the height stays. A text measuring 2.375 gets a factor of 0.8, so
    // characters go from 0.453 to 0.3625 wide and the line starts at x = -0.95.
    if (measured > kPlateTextWidth) {
        width *= kPlateTextWidth / measured;
        textWidth = kPlateTextWidth;
    }
    const float height = kPlateCharacterSize;
    // Image rows 0 to 512 map to -1 to 1 downwards: band 0 starts its text at -0.93, band 3 (row
    // 384) at 0.57.
    const float top = -1 + 2.0f * static_cast<float>(firstRow) / kPlateImageSide + kPlateTextTop;
    float x = -textWidth / 2;
    constexpr uint32_t kBlack = 0xFF000000u;
    TextWalker walker(font, text, 0, kBlack, kBlack);
    TextGlyph g;
    while (walker.Next(g)) {
        const int32_t index = g.glyph >= 0 ? g.glyph : kGlyphFallback;
        const FontGlyph& glyph = font.glyphs[static_cast<size_t>(index)];
        const uint16_t fill = To565(g.topColour);
        RasteriseFontGlyph(image, glyph, x, top, width, height, fill);
        if (g.accent != 0) {
            // Smaller values lie higher in the image, so raising the accent subtracts.
            const float accentTop = g.accentRaised ? top - kRaisedAccent * height : top;
            RasteriseFontGlyph(image, font.glyphs[static_cast<size_t>(g.accent)], x, accentTop, width, height,
                               fill);
        }
        // Advance and gap are in font units; scaling by the squeezed width keeps the spacing in
        // step with the glyphs.
        x += (glyph.advance + kPlateGlyphGap) * width / kFontCapitalWidth;
    }
}

// The image as a plate texture (reduced by halving to at most 128 pixels)
// and as its alpha-test form: white, dark text opaque.
void MakePlatePictures(size_t texture, const RasterImage& image) {
    // Both buffers are sized for a 512 x 512 image, so the image passed in must not hold more
    // pixels than that.
    std::vector<uint8_t> colour(static_cast<size_t>(kPlateImageSide) * kPlateImageSide * 4);
    std::vector<uint8_t> alpha(colour.size());
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint16_t p = image.pixels[i];
        const auto red = static_cast<uint8_t>((p >> 11) * 255 / 31);
        const auto green = static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63);
        const auto blue = static_cast<uint8_t>((p & 31) * 255 / 31);
        uint8_t* c = &colour[i * 4];
        c[0] = red;
        c[1] = green;
        c[2] = blue;
        c[3] = 255;
        uint8_t* a = &alpha[i * 4];
        a[0] = a[1] = a[2] = 255;
        // Opacity is the inverse of red alone: white gives 0, black 255, and a red of 16 of 31
        // becomes 131 and so 124.
        a[3] = static_cast<uint8_t>(255 - red);
    }
    TextureLoadControls& controls = g_textureLoads;
    const uint32_t savedLimit = controls.maxTextureSize;
    // The limit is shared by other texture loads, so it is lowered only for these two and then put
    // back; a limit already below 128 stays in force.
    controls.maxTextureSize = std::min(savedLimit, kPlateTextureLimit);
    TextureObject* picture =
        CreateTextureFromPixels(PlateTextureName(texture, false).c_str(), kPlateImageSide, colour.data());
    TextureObject* alphaPicture =
        CreateTextureFromPixels(PlateTextureName(texture, true).c_str(), kPlateImageSide, alpha.data());
    controls.maxTextureSize = savedLimit;
    MakePlateMaterials(texture, picture, alphaPicture);
}

} // namespace

int32_t AcquireNumberPlate(const char* text) {
    if (!ActiveDevice()) return -1;
    std::array<char, 8> wanted{};
    // Longer texts are cut to 8 bytes and shorter ones padded with zeros, so comparing whole
    // arrays compares the texts.
    if (text) std::memcpy(wanted.data(), text, strnlen(text, wanted.size()));
    // Equal texts share a slot, even one no car uses any more.
    auto found = std::find_if(g_plates.begin(), g_plates.end(),
                              [&](const NumberPlateSlot& slot) { return slot.text == wanted; });
    if (found == g_plates.end()) {
        // A released slot keeps its text until it is taken here, which is why the search by text
        // comes first.
        found = std::find_if(g_plates.begin(), g_plates.end(),
                             [](const NumberPlateSlot& slot) { return slot.useCount == 0; });
        if (found == g_plates.end()) {
            ShowErrorMessage(msg::CouldNotGetNumberPlate);
            // The text of slot 0 is left alone, since other users still show it; the caller shares
            // that plate.
            found = g_plates.begin();
        } else {
            found->text = wanted;
            g_plateTextures[static_cast<size_t>(found - g_plates.begin()) / kPlatesPerTexture]
                .needsRendering = true;
        }
    }
    const auto slot = static_cast<int32_t>(found - g_plates.begin());
    EnsurePlateTexture(slot);
    // Counted on every path, the shared fallback included, so each slot returned needs one
    // ReleaseNumberPlate.
    ++found->useCount;
    return slot;
}

void ReleaseNumberPlate(int32_t slot) {
    if (slot < 0 || slot >= kNumberPlateSlots) return;
    NumberPlateSlot& plate = g_plates[static_cast<size_t>(slot)];
    // The text and picture stay, so acquiring the same text again needs no new rendering while the
    // slot has not been reused.
    if (plate.useCount > 0) --plate.useCount;
}

const NumberPlateSlot& NumberPlate(int32_t slot) {
    // The clamp lets a car holding -1 ask without a check; it reads slot 0.
    return g_plates[static_cast<size_t>(std::clamp(slot, 0, kNumberPlateSlots - 1))];
}

void RenderNumberPlates() {
    if (!ActiveDevice()) return;
    const bool anyMarked = std::any_of(g_plateTextures.begin(), g_plateTextures.end(),
                                       [](const PlateTexture& t) { return t.needsRendering; });
    Font* font = GameFont();
    // Without a font the marks stay set, and a later call does the work.
    if (!anyMarked || !font) return;
    for (size_t texture = 0; texture < g_plateTextures.size(); ++texture) {
        if (!g_plateTextures[texture].needsRendering) continue;
        MakePlatePictures(texture, DrawPlateImage(*font, static_cast<int32_t>(texture)));
        g_plateTextures[texture].needsRendering = false;
    }
}

RasterImage DrawPlateImage(Font& font, int32_t texture) {
    RasterImage image = MakeRasterImage(kPlateImageSide, kPlateImageSide);
    ClearRaster(image, kWhite565);
    // Slot k of a texture is its plate k, drawn in band 3 - k: the model maps
    // plate k to the strip at v = 48 - 16 k of 64.
    for (int32_t k = 0; k < kPlatesPerTexture; ++k) {
        // All four slots are redrawn, because the new picture replaces the whole texture. Texture
        // 1 with k = 2 reads slot 6 and draws it in band 1, from row 128.
        const int32_t slot =
            std::clamp(texture, 0, kNumberPlateSlots / kPlatesPerTexture - 1) * kPlatesPerTexture + k;
        DrawPlateText(image, font, g_plates[static_cast<size_t>(slot)].text, kPlatesPerTexture - 1 - k);
    }
    return image;
}

// Rendering replaces these materials, so ask again after RenderNumberPlates instead of keeping the
// pointer.
Material* PlateMaterial(int32_t texture, bool alphaTest) {
    if (texture < 0 || texture >= static_cast<int32_t>(g_plateTextures.size())) return nullptr;
    const PlateTexture& plate = g_plateTextures[static_cast<size_t>(texture)];
    return alphaTest ? plate.alphaTest : plate.material;
}

// Use counts go as well, so slot numbers handed out earlier no longer stand for their texts and
// must be acquired anew. Only the pointers are dropped here; nothing is freed.
void ForgetNumberPlates() {
    g_plates = {};
    g_plateTextures = {};
}

} // namespace qv
