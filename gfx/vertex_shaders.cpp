/*
 * Writes vertex shaders as text, creates them on the device and keeps them in a table by type and
 * variant. SelectVertexShader asks VertexShaderFor for a slot; an empty one is filled by joining
 * the type's fragments after a common head, deriving a declaration from the vertex type and giving
 * both to AssembleVertexShader. The fragments share the registers of one program, and none relies
 * on a temporary left by another. DeleteAllVertexShaders empties the table, after which slots are
 * built again on demand.
 */
#include "gfx/vertex_shaders.h"

#include "core/debug_log.h"
#include "gfx/render_engine.h"
#include "gfx/render_state_cache.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_shader_code.h"
#include "platform/message_box.h"

#include <array>
#include <cstdio>

namespace qv {
namespace {

constexpr int32_t kSlotTypes = 32;
constexpr int32_t kVariants = 4;
// A slot holds 0 while nothing is built, then either a shader handle or the FVF code left by a
// failure. IsShaderHandle tells the last two apart.
std::array<ShaderValue, kSlotTypes * kVariants> g_shaderTable{};

// The position goes through r0 because an output register cannot be read back, and the fog needs
// its z: oFog = z * c90.x + c90.y.
constexpr const char* kHeadWithFog = "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n";
constexpr const char* kHeadWithoutFog = "vs.1.1\nm4x4 oPos,v0,c0\n";

constexpr const char* kFullLightingPreLit = "mov oD0,v5\n";
// Computes oD0 = (max(v3.c10, c95.x) * c6 + (v3.c7) * c9 + c8) * v5, with the alpha taken from v5.
// c8 is copied to r1 first because a version 1.1 instruction may read only one constant register,
// and the mad already reads c9.
constexpr const char* kFullLightingLit = "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\ndp3 r0.x,v3,c7\nmov r1,c8\n"
                                         "mad r2.xyz,r0.x,c9,r1\nmad r4.xyz,r3.x,c6.xyz,r2.xyz\n"
                                         "mul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
// Takes v6 out of v5, which leaves v6 for the ambient fragment to write on its own. The copy to r2
// is needed because an instruction may read only one input register.
constexpr const char* kDirectLightPreLit = "mov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\n";
constexpr const char* kDirectLightLit = "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\n"
                                        "mul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
constexpr const char* kTextureSet0 = "mov oT0,v8\n";
constexpr const char* kTextureSet0IntoStage1 = "mov oT1,v8\n";
// The max and min clamp the transformed coordinates between c16 and c17, component by component.
constexpr const char* kLightMapCoordinates = "m4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n";
constexpr const char* kProjectedStage0 = "m4x4 oT0,v0,c80\n";
constexpr const char* kProjectedStage1 = "m4x4 oT1,v0,c84\n";
constexpr const char* kWhite = "mov oD0,c92\n";
// Normalises r = c30 - v0 with dp3, rsq and mul, then forms r - 2(r.n)n with n = v3: for r = n =
// (0, 0, 1) the doubled dot product is 2 and the result (0, 0, -1). That vector goes through the
// matrix at c31 into oT0, and its z, held between c95.z and c92.z, scales c36.w into the colour.
constexpr const char* kEnvironmentReflection =
    "mov oD0, c36\nsub r8, c30, v0\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\nmul r3, r8, r3.w\n"
    "mov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\nadd r3, r3, -r9\nmov r3.w,c92.x\n"
    "m4x4 r4,r3,c31\nmov oT0,r4\nmin r3.z,r4.z,c92.z\nmax r3.z,r3.z,c95.z\nmul oD0.xyz,c36.w,r3.z\n"
    "mov oT0.w, c92.x\n";
// Uses the opposite difference, v0 - c30, scaled by c35 before it is normalised, and leaves the
// colour as v5.
constexpr const char* kSphereReflection =
    "mov oD0,v5\nsub r8, v0, c30\nmul r8,r8,c35\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\n"
    "mul r3, r8, r3.w\nmov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\nadd r3, r3, -r9\n"
    "mov r3.w,c92.x\nm4x4 oT0,r3,c31\nmov oT0.w, c92.x\n";
// c80 and c84 have other uses here: the matrix at c80 gives the position and c84 the colour, while
// the projected fragments read texture matrices from both.
constexpr const char* kCasterWithFog = "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\nmov oT0,c95\nmov oD0,c84\n";
constexpr const char* kCasterWithoutFog = "vs.1.1\nm4x4 oPos,v0,c80\nmov oT0,c95\nmov oD0,c84\n";

enum Fragment : uint8_t {
    FULL_LIGHTING,
    DIRECT_LIGHT,
    AMBIENT_INTO_D0,
    AMBIENT_INTO_D1,
    TEXTURE_SET_0,
    TEXTURE_SET_0_INTO_STAGE_1,
    LIGHT_MAP_COORDINATES,
    PROJECTED_STAGE_0,
    PROJECTED_STAGE_1,
    WHITE,
    ENVIRONMENT_REFLECTION,
    SPHERE_REFLECTION,
    END,
};

// The fragments of each type after the head, in order (type 14 has a text of its own).
constexpr Fragment kFragments[kVertexShaderTypeCount][4] = {
    {FULL_LIGHTING, TEXTURE_SET_0, END},
    {DIRECT_LIGHT, AMBIENT_INTO_D1, PROJECTED_STAGE_0, END},
    {DIRECT_LIGHT, AMBIENT_INTO_D1, PROJECTED_STAGE_0, PROJECTED_STAGE_1},
    {DIRECT_LIGHT, PROJECTED_STAGE_0, PROJECTED_STAGE_1, END},
    {PROJECTED_STAGE_0, PROJECTED_STAGE_1, WHITE, END},
    {AMBIENT_INTO_D0, END},
    {DIRECT_LIGHT, TEXTURE_SET_0, PROJECTED_STAGE_1, END},
    {AMBIENT_INTO_D0, TEXTURE_SET_0, END},
    {SPHERE_REFLECTION, END},
    {LIGHT_MAP_COORDINATES, DIRECT_LIGHT, END},
    {LIGHT_MAP_COORDINATES, DIRECT_LIGHT, PROJECTED_STAGE_1, END},
    {ENVIRONMENT_REFLECTION, AMBIENT_INTO_D1, END},
    {LIGHT_MAP_COORDINATES, DIRECT_LIGHT, TEXTURE_SET_0_INTO_STAGE_1, END},
    {ENVIRONMENT_REFLECTION, END},
    {END},
    {PROJECTED_STAGE_0, WHITE, END},
    {DIRECT_LIGHT, TEXTURE_SET_0, END},
};
constexpr int32_t kShadowCasterType = 14;
constexpr int32_t kSphereType = 8;

// The text goes in through %s, so nothing in it is read as a format. Text and pattern together
// must stay below 4096 characters, because snprintf cuts off the rest.
std::string Format(const char* pattern, const std::string& text, int32_t n) {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, pattern, text.c_str(), n, n);
    return buffer;
}

// The ambient fragment appends to the whole text: its patterns begin with the text so far.
std::string WithAmbient(const std::string& text, int32_t variant, bool fogAllowed, int32_t n) {
    const bool preLit = (variant & 1) != 0;
    if (preLit) {
        const bool doubled = (variant & 2) != 0;
        // Doubling is done by adding v6 to itself. With fog, writes to oD1 are limited to xyz, the
        // same rule the lit branch follows for its alpha.
        if (!fogAllowed) return Format(doubled ? "%sadd oD%d,v6,v6\n" : "%smov oD%d,v6\n", text, n);
        if (n == 0) return text + (doubled ? "add oD0,v6,v6\n" : "mov oD0,v6\n");
        return text + (doubled ? "add oD1.xyz,v6,v6\n" : "mov oD1.xyz,v6\n");
    }
    // Lit form: (v3.c7 * c9 + c8) * v5, and with variant bit 1 the product is added to itself on
    // the way out.
    const char* lighting = (variant & 2)
                               ? "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\n"
                                 "add oD%d.xyz,r2,r2\n"
                               : "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\n"
                                 "mul oD%d.xyz,v5,r2\n";
    std::string out = Format(lighting, text, n);
    // Without fog the alpha is always written; with it only into oD0 (after a blank line).
    if (!fogAllowed) return Format("%smov oD%d.w,c92.w\n", out, n);
    if (n == 0) out = Format("%s\nmov oD%d.w,c92.w\n", out, n);
    return out;
}

void ShowShaderBox(const char* caption, const char* text) {
    platform::ShowMessageBox(text, caption, platform::MessageBoxKind::Ok, platform::MessageBoxIcon::Error);
}

} // namespace

// Bit 1 of the variant reaches only the ambient fragments, so a type without one has the same text
// for variants 0 and 2. The caster's text ignores the variant altogether.
std::string VertexShaderText(int32_t type, int32_t variant, bool fogAllowed) {
    if (type == kShadowCasterType) return fogAllowed ? kCasterWithFog : kCasterWithoutFog;
    const bool preLit = (variant & 1) != 0;
    std::string text = fogAllowed ? kHeadWithFog : kHeadWithoutFog;
    // VertexShaderFor accepts types up to 31, so 17 to 31 come through here and get the head
    // alone.
    if (type < 0 || type >= kVertexShaderTypeCount) return text;
    for (Fragment f : kFragments[type]) {
        switch (f) {
        case FULL_LIGHTING:
            text += preLit ? kFullLightingPreLit : kFullLightingLit;
            break;
        case DIRECT_LIGHT:
            text += preLit ? kDirectLightPreLit : kDirectLightLit;
            break;
        case AMBIENT_INTO_D0:
            text = WithAmbient(text, variant, fogAllowed, 0);
            break;
        case AMBIENT_INTO_D1:
            text = WithAmbient(text, variant, fogAllowed, 1);
            break;
        case TEXTURE_SET_0:
            text += kTextureSet0;
            break;
        case TEXTURE_SET_0_INTO_STAGE_1:
            text += kTextureSet0IntoStage1;
            break;
        case LIGHT_MAP_COORDINATES:
            text += kLightMapCoordinates;
            break;
        case PROJECTED_STAGE_0:
            text += kProjectedStage0;
            break;
        case PROJECTED_STAGE_1:
            text += kProjectedStage1;
            break;
        case WHITE:
            text += kWhite;
            break;
        case ENVIRONMENT_REFLECTION:
            text += kEnvironmentReflection;
            break;
        case SPHERE_REFLECTION:
            text += kSphereReflection;
            break;
        // Rows shorter than four need this marker: the entries left out are zero, which is
        // FULL_LIGHTING, and would be appended as a fragment.
        case END:
            return text;
        }
    }
    // Reached by a row that uses all four places and so has no END.
    return text;
}

// The sphere's fragment has no pre-lit form, so its vertex type does not depend on the variant.
int32_t VertexTypeOfShader(int32_t type, int32_t variant) {
    if (type == kSphereType) return 1;
    return (variant & 1) ? 10 : 4;
}

ShaderDeclaration BuildShaderDeclaration(uint32_t fvf) {
    ShaderDeclaration d;
    // Elements are added in the order an FVF vertex stores its fields: position, normal, diffuse,
    // specular, texture sets.
    d.elements.push_back({0, (fvf & FVF_XYZRHW) ? VET_FLOAT4 : VET_FLOAT3});
    if (fvf & FVF_NORMAL) d.elements.push_back({3, VET_FLOAT3});
    if (fvf & FVF_DIFFUSE) d.elements.push_back({5, VET_COLOUR});
    if (fvf & FVF_SPECULAR) d.elements.push_back({6, VET_COLOUR});
    // Bits 8 to 11 of an FVF code hold the number of texture sets; 0x200 gives 2, hence v8 and v9.
    // Sets past the second are not declared.
    const uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t i = 0; i < sets && i < 2; ++i)
        d.elements.push_back({static_cast<uint8_t>(8 + i), VET_FLOAT2});
    return d;
}

// Parsing here serves as a check that yields a readable reason for the log; the device is given
// the text itself, not `code`. Without a device the fallback is returned with no box.
ShaderValue AssembleVertexShader(const std::string& text, const ShaderDeclaration& declaration,
                                 int32_t vertexType) {
    const ShaderValue fallback = FvfOfVertexType(vertexType);
    VertexShaderCode code;
    std::string error;
    if (!AssembleShaderText(text, code, error)) {
        LogF("Could not compile vertex shader: %s", error.c_str());
        ShowShaderBox("Could not compile vertex shader", "D3DXERR_INVALIDDATA");
        return fallback;
    }
    Device* device = ActiveDevice();
    if (!device) return fallback;
    ShaderValue shader = 0;
    const DeviceResult result = device->CreateVertexShader(declaration, text, shader);
    if (result != DeviceResult::OK || !IsShaderHandle(shader)) {
        // The device answers only that it failed, not why.
        ShowShaderBox("Could not create vertex shader", "UNKNOWN ERROR");
        return fallback;
    }
    return shader;
}

ShaderValue VertexShaderFor(int32_t type, int32_t variant) {
    if (type < 0 || type >= kSlotTypes || variant < 0 || variant >= kVariants || !ActiveDevice()) return 0;
    // Four variants lie side by side for each type: type 2, variant 3 is slot 2 * 4 + 3 = 11.
    ShaderValue& slot = g_shaderTable[type * kVariants + variant];
    // A stored fallback is not 0 either, so a failed shader is not tried again, and its box not
    // shown again, at every draw.
    if (slot == 0) {
        const int32_t vertexType = VertexTypeOfShader(type, variant);
        slot = AssembleVertexShader(VertexShaderText(type, variant, g_renderEngine.fog != 0),
                                    BuildShaderDeclaration(FvfOfVertexType(vertexType)), vertexType);
    }
    return slot;
}

void SelectVertexShader(int32_t type, bool preLit, bool modulate2x) {
    const ShaderValue value = VertexShaderFor(type, (modulate2x ? 2 : 0) + (preLit ? 1 : 0));
    // With 0, as when there is no device, the shader in use stays as it was.
    if (value) SetVertexShaderCached(value);
}

void DeleteAllVertexShaders() {
    Device* device = ActiveDevice();
    for (ShaderValue& slot : g_shaderTable) {
        // A slot may hold an FVF code, which the device never created and must not be asked to
        // delete. Without a device the slots are only cleared.
        if (device && IsShaderHandle(slot)) device->DeleteVertexShader(slot);
        slot = 0;
    }
}

} // namespace qv
