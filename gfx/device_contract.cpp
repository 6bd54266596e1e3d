/*
 * Answers questions about device states and memory layouts from fixed tables. It keeps no changing
 * state, so calls may come in any order. The two value checks first test the state number, then go
 * through cases that list what is admitted, and hand a state without a case to the matching
 * default function. The defaults are therefore part of the rules: changing one can also change
 * what is accepted. The size functions turn vertex codes and pixel formats into byte counts, with
 * 0 for a position type or format they have no size for.
 */
#include "gfx/device_contract.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace qv {
namespace {

// Float states travel as raw bits in a uint32_t. Infinities and NaNs are refused: 0x3F800000 (1.0)
// passes, 0x7F800000 (infinity) does not.
bool FiniteFloat(uint32_t bits) {
    return std::isfinite(BitsFloat(bits));
}

bool OneOf(uint32_t value, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values)
        if (v == value) return true;
    return false;
}

} // namespace

bool IsDefinedRenderState(uint32_t s) {
    return (s >= 7 && s <= 10) || (s >= 14 && s <= 16) || s == 19 || s == 20 || (s >= 22 && s <= 30) ||
           (s >= 34 && s <= 38) || s == 40 || s == 47 || s == 48 || (s >= 52 && s <= 60) ||
           (s >= 128 && s <= 137) || (s >= 139 && s <= 143) || (s >= 145 && s <= 148) ||
           (s >= 151 && s <= 168) || s == 170 || s == 171;
}

bool IsCachedStageState(uint32_t s) {
    return (s >= 1 && s <= 6) || s == 11 || (s >= 13 && s <= 28);
}

// An unlisted state gives 0, and so does a number the device does not define, so a result of 0
// does not show that the state exists. IsDefinedRenderState tells that.
uint32_t DefaultRenderStateValue(uint32_t state) {
    switch (state) {
    case RS_ZENABLE:
        return 1;
    case RS_FILLMODE:
        return FILL_SOLID;
    case RS_SHADEMODE:
        return 2; // Gouraud
    case RS_ZWRITEENABLE:
        return 1;
    case RS_LASTPIXEL:
        return 1;
    case RS_SRCBLEND:
        return BLEND_ONE;
    case RS_DESTBLEND:
        return BLEND_ZERO;
    case RS_CULLMODE:
        return CULL_CCW;
    case RS_ZFUNC:
        return CMP_LESSEQUAL;
    case RS_ALPHAFUNC:
        return CMP_ALWAYS;
    case RS_FOGEND:
        // The value is the float's bit pattern, 0x3F800000. A plain integer 1 would read back as a
        // tiny fraction next to zero.
        return FloatBits(1.0f);
    case RS_FOGDENSITY:
        return FloatBits(1.0f);
    case RS_STENCILFAIL:
    case RS_STENCILZFAIL:
    case RS_STENCILPASS:
        return 1; // keep
    case RS_STENCILFUNC:
        return CMP_ALWAYS;
    case RS_STENCILMASK:
    case RS_STENCILWRITEMASK:
    case RS_TEXTUREFACTOR:
    case RS_MULTISAMPLEMASK:
        return 0xFFFFFFFFu;
    case RS_CLIPPING:
    case RS_LIGHTING:
    case RS_COLORVERTEX:
    case RS_LOCALVIEWER:
    case RS_MULTISAMPLEANTIALIAS:
        return 1;
    case RS_DIFFUSEMATERIALSOURCE:
        return 1;
    case RS_SPECULARMATERIALSOURCE:
        return 2;
    case RS_POINTSIZE:
    case RS_POINTSCALE_A:
    case RS_PATCHSEGMENTS:
        return FloatBits(1.0f);
    case RS_POINTSIZE_MAX:
        return FloatBits(64.0f);
    case RS_COLORWRITEENABLE:
        return 0xF;
    case RS_BLENDOP:
        return 1; // add
    default:
        return 0;
    }
}

// The stage matters for three states: stage 0 starts out drawing while later stages start
// disabled, and each stage reads the coordinate set of its own number.
uint32_t DefaultStageStateValue(uint32_t stage, uint32_t state) {
    switch (state) {
    case TSS_COLOROP:
        return stage == 0 ? TOP_MODULATE : TOP_DISABLE;
    case TSS_ALPHAOP:
        return stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    case TSS_COLORARG1:
    case TSS_ALPHAARG1:
        return TA_TEXTURE;
    case TSS_COLORARG2:
    case TSS_ALPHAARG2:
    case TSS_COLORARG0:
    case TSS_ALPHAARG0:
    case TSS_RESULTARG:
        return TA_CURRENT;
    case TSS_TEXCOORDINDEX:
        return stage;
    case TSS_ADDRESSU:
    case TSS_ADDRESSV:
    case TSS_ADDRESSW:
        return TADDRESS_WRAP;
    case TSS_MAGFILTER:
    case TSS_MINFILTER:
        return TEXF_POINT;
    case TSS_MAXANISOTROPY:
        return 1;
    default:
        return 0;
    }
}

bool IsAllowedRenderStateValue(uint32_t state, uint32_t value) {
    if (!IsDefinedRenderState(state)) return false;
    switch (state) {
    case RS_ZENABLE:
    case RS_ZWRITEENABLE:
    case RS_ALPHATESTENABLE:
    case RS_DITHERENABLE:
    case RS_ALPHABLENDENABLE:
    case RS_FOGENABLE:
    case RS_SPECULARENABLE:
        return value <= 1;
    case RS_FILLMODE:
        return value == FILL_SOLID;
    case RS_SRCBLEND:
        return OneOf(value, {BLEND_ZERO, BLEND_ONE, BLEND_SRCALPHA, BLEND_DESTCOLOR});
    case RS_DESTBLEND:
        return OneOf(value, {BLEND_ZERO, BLEND_ONE, BLEND_SRCCOLOR, BLEND_INVSRCALPHA});
    case RS_CULLMODE:
        return OneOf(value, {CULL_NONE, CULL_CW, CULL_CCW});
    case RS_ZFUNC:
        return OneOf(value, {CMP_LESS, CMP_LESSEQUAL, CMP_EQUAL, CMP_ALWAYS});
    case RS_ALPHAREF:
        return value <= 255;
    case RS_ALPHAFUNC:
        return value == CMP_GREATEREQUAL || value == CMP_ALWAYS;
    case RS_EDGEANTIALIAS:
    case RS_STENCILENABLE:
    case RS_LIGHTING:
    case RS_CLIPPLANEENABLE:
    case RS_VERTEXBLEND:
    case RS_INDEXEDVERTEXBLENDENABLE:
        // Lighting differs from the rest of this group: a fresh device holds 1 for it, which is
        // refused here, while 0 is the default of the others.
        return value == 0;
    case RS_FOGCOLOR:
        // The top byte must be clear: 0x00FFFFFF passes, 0xFF000000 does not.
        return value <= 0xFFFFFFu;
    case RS_FOGTABLEMODE:
        return value == FOG_NONE;
    case RS_FOGSTART:
    case RS_FOGEND:
        return FiniteFloat(value);
    case RS_FOGVERTEXMODE:
        return value == FOG_NONE || value == FOG_LINEAR;
    case RS_ZBIAS:
        return value <= 16;
    case RS_TEXTUREFACTOR:
        return true;
    case RS_CLIPPING:
        return value == 1;
    default:
        // RS_SHADEMODE, for example, lands here and admits only 2, and RS_COLORWRITEENABLE only
        // 15.
        return value == DefaultRenderStateValue(state);
    }
}

bool IsAllowedStageStateValue(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= kStageCount || !IsCachedStageState(state)) return false;
    switch (state) {
    case TSS_COLOROP:
        return OneOf(value,
                     {TOP_DISABLE, TOP_SELECTARG1, TOP_SELECTARG2, TOP_MODULATE, TOP_MODULATE2X, TOP_ADD});
    case TSS_ALPHAOP:
        return OneOf(value, {TOP_DISABLE, TOP_SELECTARG1, TOP_SELECTARG2, TOP_MODULATE});
    case TSS_COLORARG1:
    case TSS_COLORARG2:
    case TSS_ALPHAARG1:
    case TSS_ALPHAARG2:
        return OneOf(value, {TA_DIFFUSE, TA_CURRENT, TA_TEXTURE, TA_TFACTOR, TA_SPECULAR});
    case TSS_TEXCOORDINDEX:
        // The camera-space flag is masked off before the range test, so the flag with set 0 leaves
        // 0 and passes. Any other high bit stays in the number and makes it too large.
        return (value & ~TSS_TCI_CAMERASPACEPOSITION) < kStageCount;
    case TSS_ADDRESSU:
    case TSS_ADDRESSV:
        return OneOf(value, {TADDRESS_WRAP, TADDRESS_CLAMP, TADDRESS_BORDER});
    case TSS_BORDERCOLOR:
        return true;
    case TSS_MAGFILTER:
    case TSS_MINFILTER:
        return OneOf(value, {TEXF_POINT, TEXF_LINEAR, TEXF_ANISOTROPIC});
    case TSS_MIPFILTER:
        return OneOf(value, {TEXF_NONE, TEXF_POINT, TEXF_LINEAR});
    case TSS_MIPMAPLODBIAS:
        return FiniteFloat(value);
    case TSS_MAXANISOTROPY:
        return value >= 1 && value <= 16;
    case TSS_TEXTURETRANSFORMFLAGS:
        return OneOf(value, {TTFF_DISABLE, TTFF_COUNT2, TTFF_COUNT3});
    default:
        // TSS_ADDRESSW lands here, so it admits only wrap, although U and V take three modes.
        return value == DefaultStageStateValue(stage, state);
    }
}

// Passing both single checks is not enough for a pair: BLEND_DESTCOLOR is an admitted source and
// BLEND_ONE an admitted destination, yet the two together are refused. A new pair also needs both
// halves in IsAllowedRenderStateValue.
bool IsAllowedBlendPair(uint32_t source, uint32_t destination) {
    struct Pair {
        uint32_t source, destination;
    };
    static constexpr Pair kPairs[] = {
        {BLEND_SRCALPHA, BLEND_INVSRCALPHA}, // transparency
        {BLEND_SRCALPHA, BLEND_ONE},         // additive by alpha
        {BLEND_ONE, BLEND_ONE},              // additive passes
        {BLEND_ZERO, BLEND_SRCCOLOR},        // multiplicative passes
        {BLEND_DESTCOLOR, BLEND_SRCCOLOR},   // doubled multiplicative passes
        {BLEND_ONE, BLEND_ZERO},             // the device's own pair: draws as without blending
    };
    for (const Pair& pair : kPairs)
        if (pair.source == source && pair.destination == destination) return true;
    return false;
}

// Each format listed here has a size in LevelPitch, either per block or per pixel; a format added
// here needs one there too.
bool IsAllowedTextureFormat(Format format) {
    return OneOf(format, {FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_A8R8G8B8, FMT_X8R8G8B8,
                          FMT_L8, FMT_DXT1, FMT_DXT3});
}

// Adds up the parts the code names. FVF_XYZ with normal, diffuse and one coordinate set gives 12 +
// 12 + 4 + 8 = 36.
uint32_t StrideOfFvf(uint32_t fvf) {
    uint32_t stride = 0;
    switch (fvf & 0x00E) {
    case FVF_XYZ:
        stride = 12;
        break;
    case FVF_XYZRHW:
        stride = 16;
        break;
    default:
        return 0;
    }
    if (fvf & FVF_NORMAL) stride += 12;
    if (fvf & FVF_DIFFUSE) stride += 4;
    if (fvf & FVF_SPECULAR) stride += 4;
    // Bits 8-11 hold the number of coordinate sets, each counted as two floats (8 bytes). More
    // than two sets makes the whole result 0, and bits above 11 are not read.
    const uint32_t sets = (fvf >> 8) & 0xF;
    if (sets > 2) return 0;
    return stride + sets * 8;
}

uint32_t StrideOfDeclaration(const ShaderDeclaration& declaration) {
    // Indexed by element type, so the order must follow the enumerators up to VET_COLOUR. The test
    // below keeps later types from reading past the end; they add 0 bytes.
    static constexpr uint32_t kSizes[] = {4, 8, 12, 16, 4};
    uint32_t stride = 0;
    for (const VertexElement& element : declaration.elements)
        stride += element.type <= VET_COLOUR ? kSizes[element.type] : 0;
    return stride;
}

uint32_t BytesPerPixel(Format format) {
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
        return 4;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_D16:
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
        return 2;
    case FMT_L8:
        return 1;
    // Formats with no case end here as well as the block formats, so 0 alone does not mean a block
    // format.
    default:
        return 0;
    }
}

bool IsBlockFormat(Format format) {
    return format == FMT_DXT1 || format == FMT_DXT3;
}

// Block widths round up to whole blocks: width 10 makes 3 blocks, 24 bytes in FMT_DXT1 and 48 in
// FMT_DXT3. Other rows are packed without padding, so width 5 in FMT_R5G6B5 takes 10 bytes.
uint32_t LevelPitch(Format format, uint32_t width) {
    if (IsBlockFormat(format)) return std::max<uint32_t>(1, (width + 3) / 4) * (format == FMT_DXT1 ? 8 : 16);
    return width * BytesPerPixel(format);
}

// For block formats the pitch covers four pixel rows, so the height is divided too: 10 x 6 in
// FMT_DXT1 is 24 x 2 = 48 bytes. Multiplying by the plain height would count about four times too
// much.
uint32_t LevelBytes(Format format, uint32_t width, uint32_t height) {
    if (IsBlockFormat(format)) return LevelPitch(format, width) * std::max<uint32_t>(1, (height + 3) / 4);
    return LevelPitch(format, width) * height;
}

} // namespace qv
