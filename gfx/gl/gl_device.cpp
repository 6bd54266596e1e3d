/*
 * Implements the Device interface on OpenGL 3.3. MakeGlDevice reads the driver's limits in a
 * short-lived context and returns a device that can answer capability queries from them before
 * CreateDevice makes its GL objects in the main window's context. The state setters mostly just
 * record values, and DrawIndexedPrimitive turns that record into GL calls: it binds the target,
 * finds or links a generated program, fills its uniforms and draws. Textures and buffers keep a
 * copy in memory which locks hand out and unlocks upload. Framebuffers hold the top row of the
 * picture first, and Present flips it into the window.
 */
#include "gfx/gl/gl_device.h"

#include "gfx/device_contract.h"
#include "gfx/gl/shader_glsl.h"
#include "gfx/vertex_shader_code.h"
#include "platform/dds.h"
#include "platform/window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {
namespace {

// Filled while the probe context is open, because the capability queries can come before the
// device has a context of its own. The initial values stand wherever the driver offers nothing: no
// multisampling, no compression, and an anisotropy of 1, which means none.
struct GlLimits {
    std::string renderer;
    int32_t maxTextureSize = 2048;
    int32_t maxSamples = 0;
    float maxAnisotropy = 1.0f;
    bool s3tc = false;
    bool anisotropic = false;
};

bool IsDxt(Format f) {
    return f == FMT_DXT1 || f == FMT_DXT3;
}

// Bytes of one level, and of one row (of blocks for DXT).
uint32_t RowBytes(Format f, uint32_t width) {
    // DXT stores blocks of 4 by 4 texels, so widths round up to whole blocks: 5 texels of DXT1 are
    // (5 + 3) / 4 = 2 blocks, or 16 bytes. A width of 0 also yields one block, which LockRect has
    // to allow for when it turns a left edge into an offset.
    if (IsDxt(f)) return std::max(1u, (width + 3) / 4) * (f == FMT_DXT1 ? 8u : 16u);
    return width * BytesPerPixel(f);
}
uint32_t Rows(Format f, uint32_t height) {
    return IsDxt(f) ? std::max(1u, (height + 3) / 4) : height;
}

// How a format's level bytes go to GL.
struct UploadFormat {
    GLint internal = GL_RGBA8;
    GLenum format = GL_BGRA;
    GLenum type = GL_UNSIGNED_BYTE;
    bool opaque = false;    // alpha reads 1
    bool luminance = false; // one channel read as grey
};

// The _REV types put the first component of the format in the lowest bits, so with GL_BGRA blue
// sits lowest and alpha, or the spare bit, on top. Formats marked opaque share a GL layout with
// ones that have alpha; CreateTexture's swizzle hides whatever their spare bits hold. The default
// covers FMT_A8R8G8B8 and also answers for the DXT formats, whose data UploadLevel sends by
// another path.
UploadFormat UploadFormatOf(Format f) {
    switch (f) {
    case FMT_X8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true, false};
    case FMT_R5G6B5:
        return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, false};
    case FMT_X1R5G5B5:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, false};
    case FMT_A1R5G5B5:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false};
    case FMT_A4R4G4B4:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false};
    case FMT_L8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, true, true};
    default:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false};
    }
}

// Formats not listed, FMT_D16 among them, get 16 bits. The result must be a sized depth format,
// since it goes straight to the renderbuffer storage calls.
GLenum DepthInternal(Format f) {
    switch (f) {
    case FMT_D24X8:
    case FMT_D24S8:
        return GL_DEPTH_COMPONENT24;
    case FMT_D32:
        return GL_DEPTH_COMPONENT32F;
    default:
        return GL_DEPTH_COMPONENT16;
    }
}

// Returns red, green, blue, alpha, the order GL wants, from a value with alpha in its top byte:
// 0x80FF0000 becomes 1, 0, 0 and 128 / 255, about 0.5.
std::array<float, 4> ArgbToFloats(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            ((argb >> 24) & 0xFF) / 255.0f};
}

// BLEND_ONE has no case of its own and takes the default, as does any value not listed.
GLenum BlendFactor(uint32_t b) {
    switch (b) {
    case BLEND_ZERO:
        return GL_ZERO;
    case BLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

// CMP_LESSEQUAL, the depth comparison SetFreshStates chooses, is served by the default, together
// with unlisted values.
GLenum CompareFunc(uint32_t c) {
    switch (c) {
    case CMP_NEVER:
        return GL_NEVER;
    case CMP_LESS:
        return GL_LESS;
    case CMP_EQUAL:
        return GL_EQUAL;
    case CMP_GREATER:
        return GL_GREATER;
    case CMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
        return GL_GEQUAL;
    case CMP_ALWAYS:
        return GL_ALWAYS;
    default:
        return GL_LEQUAL;
    }
}

// TADDRESS_WRAP falls to the default, so a value that is not listed repeats the texture too.
GLint AddressMode(uint32_t a) {
    switch (a) {
    case TADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

// --- generated programs ---------------------------------------------------------------
// The combiner of the first two stages, as the program key holds it.
struct StageKey {
    // A stage that is not filled in counts as disabled, which lets CombinerStages stop early and
    // leave the rest of the array as it is.
    uint8_t colourOp = TOP_DISABLE, colourArg1 = 0, colourArg2 = 0;
    uint8_t alphaOp = TOP_DISABLE, alphaArg1 = 0, alphaArg2 = 0;
};

// Each stage takes 32 bits, and the shift by 32 moves stage 0 into the high half when stage 1 is
// added. The two colour arguments get six bits each, at bits 18 and 12, the width to which
// CombinerStages masks them.
uint64_t PackStages(const std::array<StageKey, 2>& stages) {
    uint64_t key = 0;
    for (const StageKey& s : stages) {
        key = key << 32 | static_cast<uint64_t>(s.colourOp) << 24 |
              static_cast<uint64_t>(s.colourArg1) << 18 | static_cast<uint64_t>(s.colourArg2) << 12 |
              static_cast<uint64_t>(s.alphaOp) << 8 | static_cast<uint64_t>(s.alphaArg1) << 4 |
              static_cast<uint64_t>(s.alphaArg2 & 0xF);
    }
    return key;
}

// Builds the GLSL for one combiner argument. The low four bits pick the source and the flags then
// wrap it, replicate before complement: the texture of stage 0 with both flags gives "(vec4(1.0) -
// vec4(t0.a)).rgb". The component suffix can come last because the base is a vec4 in each case.
std::string ArgText(uint32_t arg, int stage, bool alpha) {
    std::string base;
    switch (arg & 0xF) {
    case TA_DIFFUSE:
        base = "v_diffuse";
        break;
    case TA_TEXTURE:
        base = "t" + std::to_string(stage);
        break;
    case TA_TFACTOR:
        base = "u_tfactor";
        break;
    case TA_SPECULAR:
        base = "v_specular";
        break;
    // Any other source, TA_CURRENT included, is the running result. In stage 0 that is the diffuse
    // colour, because FragmentSource starts cur with it.
    default:
        base = "cur";
        break;
    }
    if (arg & TA_ALPHAREPLICATE) base = "vec4(" + base + ".a)";
    if (arg & TA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    return base + (alpha ? ".a" : ".rgb");
}

// The scaled and added results are clamped because they can pass 1: 0.75 * 0.75 * 2 is 1.125. A
// plain product of values between 0 and 1 cannot, so the default, which serves TOP_MODULATE and
// unlisted operations, has no clamp. Both arguments must already have the width that `alpha`
// implies, a float or a vec3.
std::string OpText(uint32_t op, const std::string& a1, const std::string& a2, bool alpha) {
    const std::string one = alpha ? "1.0" : "vec3(1.0)";
    switch (op) {
    case TOP_SELECTARG1:
        return a1;
    case TOP_SELECTARG2:
        return a2;
    case TOP_MODULATE2X:
        return "min(" + a1 + " * " + a2 + " * 2.0, " + one + ")";
    case TOP_MODULATE4X:
        return "min(" + a1 + " * " + a2 + " * 4.0, " + one + ")";
    case TOP_ADD:
        return "min(" + a1 + " + " + a2 + ", " + one + ")";
    default:
        return a1 + " * " + a2;
    }
}

// Builds the vertex stage for draws without a created shader. The attribute locations must agree
// with SetFvfAttributes. Colours arrive as four bytes in the order blue, green, red, alpha, and
// the .bgra swizzle puts red first again. gl_Position is invariant so that passes over the same
// vertices with different programs compute equal depths, which a depth test for equality relies
// on. Of the FVF code only the position kind matters here, so programs can be shared between
// codes.
std::string FvfVertexSource(uint32_t fvf, bool fog) {
    const bool rhw = (fvf & FVF_XYZRHW) != 0;
    std::string s = "#version 330 core\n"
                    "invariant gl_Position;\n"
                    "layout(location = 0) in vec4 a_pos;\n"
                    "layout(location = 1) in vec4 a_diffuse;\n"
                    "layout(location = 2) in vec2 a_tc0;\n"
                    "layout(location = 3) in vec2 a_tc1;\n"
                    "layout(location = 4) in vec4 a_specular;\n"
                    "uniform mat4 u_wvp;\n"
                    "uniform mat4 u_wv;\n"
                    "uniform vec4 u_viewport;\n"
                    "uniform vec2 u_pixel;\n"
                    "uniform vec2 u_fogRange;\n"
                    "uniform ivec2 u_tcIndex;\n"
                    "uniform ivec2 u_tcCamera;\n"
                    "uniform ivec2 u_tcTransform;\n"
                    "uniform mat4 u_texMatrix[2];\n"
                    "out vec4 v_diffuse;\n"
                    "out vec4 v_specular;\n"
                    "out vec2 v_tc0;\n"
                    "out vec2 v_tc1;\n"
                    "out float v_fog;\n"
                    "vec2 Coordinates(int stage, vec3 camera) {\n"
                    "    vec4 c = u_tcCamera[stage] != 0 ? vec4(camera, 1.0)\n"
                    "             : vec4(u_tcIndex[stage] == 0 ? a_tc0 : a_tc1, 1.0, 1.0);\n"
                    "    if (u_tcTransform[stage] != 0) c = u_texMatrix[stage] * c;\n"
                    "    return c.xy;\n"
                    "}\n"
                    "void main() {\n"
                    "    v_diffuse = a_diffuse.bgra;\n"
                    "    v_specular = a_specular.bgra;\n"
                    "    vec4 p;\n"
                    "    vec3 camera = vec3(0.0);\n";
    // Undoes the viewport mapping that GL will apply: with the viewport at 0 and 640 wide, pixel
    // 320 becomes 320 / 640 * 2 - 1 = 0. The fourth input is the reciprocal of w. Multiplying by w
    // lets GL's own division restore the point while the varyings still interpolate in
    // perspective, and an input of 0 is taken as w = 1 to avoid dividing by zero.
    if (rhw) {
        // Screen pixels of the target; never fogged.
        s += "    float w = a_pos.w != 0.0 ? 1.0 / a_pos.w : 1.0;\n"
             "    p = vec4(((a_pos.x - u_viewport.x) / u_viewport.z * 2.0 - 1.0) * w,\n"
             "             (1.0 - (a_pos.y - u_viewport.y) / u_viewport.w * 2.0) * w, a_pos.z * w, w);\n"
             "    v_fog = 1.0;\n";
    } else {
        // camera holds the position after world and view only. It feeds the fog distance and the
        // stages that generate their coordinates from it; in the other branch it stays zero.
        s += "    vec4 position = vec4(a_pos.xyz, 1.0);\n"
             "    p = u_wvp * position;\n"
             "    camera = (u_wv * position).xyz;\n";
        // Linear fog, where 1 is clear and 0 is fully fogged: with a range of 10 to 110, a vertex
        // at depth 60 gets (110 - 60) / 100 = 0.5.
        s += fog ? "    v_fog = clamp((u_fogRange.y - camera.z) / (u_fogRange.y - u_fogRange.x), 0.0, 1.0);\n"
                 : "    v_fog = 1.0;\n";
    }
    // Texture coordinates are widened to (u, v, 1, 1) before the stage's matrix, so both its third
    // and its fourth row act as offsets. A coordinate index other than 0 reads the second set.
    s += "    v_tc0 = Coordinates(0, camera);\n"
         "    v_tc1 = Coordinates(1, camera);\n";
    // Nothing above writes gl_Position, so this text has to do it. It must come after p is set and
    // before main is closed.
    s += kGlslPositionExpression;
    s += "}\n";
    return s;
}

// Builds the fragment stage by unrolling the combiner into straight GLSL. cur carries the result
// from stage to stage, starting with the diffuse colour. Fog and specular are compiled in or out,
// which is why both belong to the program key; the alpha test is switched by a uniform instead and
// so needs no second program.
std::string FragmentSource(const std::array<StageKey, 2>& stages, bool fog, bool specular) {
    std::string s = "#version 330 core\n"
                    "in vec4 v_diffuse;\n"
                    "in vec4 v_specular;\n"
                    "in vec2 v_tc0;\n"
                    "in vec2 v_tc1;\n"
                    "in float v_fog;\n"
                    "uniform sampler2D u_tex0;\n"
                    "uniform sampler2D u_tex1;\n"
                    "uniform vec4 u_tfactor;\n"
                    "uniform vec3 u_fogColour;\n"
                    "uniform int u_alphaTest;\n"
                    "uniform float u_alphaRef;\n"
                    "out vec4 o_colour;\n"
                    "void main() {\n"
                    "    vec4 cur = v_diffuse;\n";
    for (int i = 0; i < 2; ++i) {
        const StageKey& k = stages[i];
        if (k.colourOp == TOP_DISABLE) break; // the stages end at the first disabled one
        // The names t0 and t1 are the ones ArgText writes for a texture argument, so both
        // functions must number stages alike.
        s += "    vec4 t" + std::to_string(i) + " = texture(u_tex" + std::to_string(i) + ", v_tc" +
             std::to_string(i) + ");\n";
        // The braces give each stage its own c and a. Both are worked out from the old cur before
        // it is replaced, so the alpha expression never sees the new colour.
        s += "    {\n        vec3 c = " +
             OpText(k.colourOp, ArgText(k.colourArg1, i, false), ArgText(k.colourArg2, i, false), false) +
             ";\n";
        // A disabled alpha operation passes the running alpha through and, unlike a disabled
        // colour operation, does not end the stages.
        if (k.alphaOp != TOP_DISABLE)
            s += "        float a = " +
                 OpText(k.alphaOp, ArgText(k.alphaArg1, i, true), ArgText(k.alphaArg2, i, true), true) +
                 ";\n";
        else
            s += "        float a = cur.a;\n";
        s += "        cur = vec4(c, a);\n    }\n";
    }
    // The specular colour adds after the stages, before the alpha test and fog.
    if (specular) s += "    cur.rgb = min(cur.rgb + v_specular.rgb, vec3(1.0));\n";
    // Alpha is rounded to a whole step of 255 before the comparison, since the reference is a
    // byte: 0.5 becomes floor(127.5 + 0.5) = 128. A fragment that equals the reference is kept.
    s += "    if (u_alphaTest != 0 && floor(cur.a * 255.0 + 0.5) < u_alphaRef) discard;\n";
    // v_fog is the share of the fragment's own colour that remains. Alpha is left alone, so
    // blending is not affected by fog.
    if (fog) s += "    cur.rgb = mix(u_fogColour, cur.rgb, v_fog);\n";
    s += "    o_colour = cur;\n}\n";
    return s;
}

// Returns 0 on failure, with the driver's message in log, cut to 1023 characters, and nothing left
// to free. On success the caller owns the shader object and log is not touched.
GLuint Compile(GLenum kind, const std::string& source, std::string& log) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[1024] = {};
        glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
        log = buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A linked program with the places of its uniforms. An id of 0 marks a combination that failed to
// build, which ProgramFor keeps in its map.
struct Program {
    GLuint id = 0;
    // A location of -1 means the program lacks that uniform. GL ignores writes to -1, so
    // SetUniforms can set the whole list without asking which vertex stage is in use.
    GLint wvp = -1, wv = -1, viewport = -1, pixel = -1, fogRange = -1, tcIndex = -1, tcCamera = -1,
          tcTransform = -1, texMatrix = -1, tfactor = -1, fogColour = -1, alphaTest = -1, alphaRef = -1,
          constants = -1;
    // Starts at 0 while the device's own counter starts at 1, so a new program receives the
    // constants the first time it is used.
    uint64_t constantsVersion = 0; // of the constants it holds (shader programs)
};

// A created vertex shader: its vertex stage, compiled once and linked into a
// program for each combiner key it draws with.
struct GlShader {
    GLuint vertex = 0;
    ShaderDeclaration declaration;
};

// --- resources ----------------------------------------------------------------------------
struct GlTexture {
    uint32_t width = 0, height = 0, levels = 1, usage = 0;
    Format format = FMT_UNKNOWN;
    Pool pool = POOL_MANAGED;
    // Owned by this entry. The struct has no destructor, so Release and DestroyGl delete the name
    // by hand before the entry goes.
    GLuint id = 0;
    // Fixed at creation from the driver's limits. It decides whether UploadLevel sends DXT blocks
    // as they are or unpacks them first.
    bool compressedOnGpu = false;
    std::vector<std::vector<uint8_t>> shadow; // level bytes as locked (empty until first lock)
    // One flag per level. A level that is locked cannot be locked again, and UnlockRect does
    // nothing unless its flag is set.
    std::vector<bool> locked;
    // Halves per level but never drops below 1: a 256 by 4 texture has a level 3 of 32 by 1.
    uint32_t LevelWidth(uint32_t level) const { return std::max(1u, width >> level); }
    uint32_t LevelHeight(uint32_t level) const { return std::max(1u, height >> level); }
};

// The two BACK kinds name whatever back buffer the device has at the moment and own no GL object,
// so handles to them go on working after Reset builds new ones. A TEXTURE_LEVEL borrows its
// texture.
enum class SurfaceKind : uint8_t { BACK_COLOUR, BACK_DEPTH, RENDERBUFFER, TEXTURE_LEVEL };

// One entry per surface handle. For the BACK kinds width, height and format stay unset, so sizes
// must be asked of SizeOf and not read from here. Copies of this struct, such as currentColour,
// share its GL names; only the entry in the surfaces map may delete them.
struct GlSurface {
    SurfaceKind kind = SurfaceKind::RENDERBUFFER;
    GLuint renderbuffer = 0; // owned (RENDERBUFFER only)
    uint32_t texture = 0;    // TEXTURE_LEVEL: the texture's handle id
    uint32_t level = 0;
    uint32_t width = 0, height = 0;
    Format format = FMT_UNKNOWN;
    bool depth = false;
    // Filled by LockSurface and emptied by UnlockSurface; the pointer handed to the caller points
    // into it.
    std::vector<uint8_t> lockBytes;
    // A render target's read-back queued when drawing left it (RENDERBUFFER colour only).
    GLuint pack = 0;
    // Null when nothing is queued. The pack buffer outlives the fence and is used again for the
    // next read-back.
    GLsync fence = nullptr;
};

// A buffer with its full contents in memory. Locks return pointers into bytes and GL gets the data
// at unlock, so a lock never waits for the GPU. The lock fields describe the one lock that can be
// open at a time.
struct GlBuffer {
    GLuint id = 0;
    std::vector<uint8_t> bytes;
    uint32_t fvf = 0;
    bool index32 = false;
    bool locked = false;
    uint32_t lockOffset = 0, lockSize = 0, lockFlags = 0;
};

// Owns the GL objects behind the handles. Three kinds of call meet here: resource calls, which act
// on GL at once; state calls, which mainly fill the private arrays; and draws, which read those
// arrays. GL calls need the main window's context to be current, which CreateDevice sees to.
class GlDevice final : public Device {
public:
    // The matrices start as identity here and not in SetFreshStates, so a later Reset restores the
    // render and stage states but keeps the transforms.
    explicit GlDevice(GlLimits limits) : limits(std::move(limits)) {
        renderStates.fill(0);
        for (auto& stage : stageStates) stage.fill(0);
        DeviceMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        world = view = projection = identity;
        textureMatrices.fill(identity);
        SetFreshStates();
    }
    // Does nothing if CreateDevice never succeeded, since DestroyGl checks `created`. Otherwise
    // the context has to be current still, because GL objects are deleted.
    ~GlDevice() override { DestroyGl(); }

    // Counts successful links over the device's life. Deleting a program does not lower it, and
    // failed builds are not counted.
    uint32_t programsCreated = 0;

    // --- adapters ---
    uint32_t GetAdapterCount() override { return static_cast<uint32_t>(platform::DisplayCount()); }
    bool GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) override {
        if (adapter >= GetAdapterCount()) return false;
        out.driver = "OpenGL";
        out.description = limits.renderer;
        return true;
    }
    bool GetAdapterDisplayMode(uint32_t adapter, DisplayModeDesc& out) override {
        platform::ScreenMode m;
        if (!platform::DesktopMode(static_cast<int32_t>(adapter), m)) return false;
        out = ModeDesc(m);
        return true;
    }
    // The list is asked for again on each call, here and in EnumAdapterModes, so an index is
    // checked against the list as it is then and not against an earlier count.
    uint32_t GetAdapterModeCount(uint32_t adapter) override {
        return static_cast<uint32_t>(platform::DisplayModes(static_cast<int32_t>(adapter)).size());
    }
    bool EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeDesc& out) override {
        const auto modes = platform::DisplayModes(static_cast<int32_t>(adapter));
        if (mode >= modes.size()) return false;
        out = ModeDesc(modes[mode]);
        return true;
    }
    // Reports the smaller of what the driver can do and what this class supports. The two textures
    // match the two-stage combiner and the 96 constants match the `constants` array, so those must
    // change together. A texture limit of 16384 is reported as 4096, and anisotropy is held
    // between 1 and 16.
    bool GetDeviceCaps(uint32_t adapter, DeviceCaps& out) override {
        if (adapter >= GetAdapterCount()) return false;
        out = DeviceCaps{};
        out.canRenderWindowed = true;
        out.hardwareTransformAndLight = true;
        out.vertexShaderVersion = 0x0101;
        out.pixelShaderVersion = 0;
        out.maxTextureWidth = out.maxTextureHeight =
            static_cast<uint32_t>(std::min(limits.maxTextureSize, 4096));
        out.maxAnisotropy = static_cast<uint32_t>(std::max(1.0f, std::min(limits.maxAnisotropy, 16.0f)));
        out.maxSimultaneousTextures = 2;
        out.maxVertexShaderConstants = 96;
        return true;
    }
    // The depth question is settled first, then the render target one, and only other usages reach
    // the list of texture formats. Adapter and display format make no difference.
    bool CheckDeviceFormat(uint32_t, Format, uint32_t usage, Format format) override {
        if (usage & USAGE_DEPTHSTENCIL)
            return format == FMT_D16 || format == FMT_D24X8 || format == FMT_D24S8 || format == FMT_D32;
        if (usage & USAGE_RENDERTARGET)
            return format == FMT_X8R8G8B8 || format == FMT_A8R8G8B8 || format == FMT_R5G6B5;
        switch (format) {
        case FMT_A8R8G8B8:
        case FMT_X8R8G8B8:
        case FMT_R5G6B5:
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5:
        case FMT_A4R4G4B4:
        case FMT_L8:
        case FMT_DXT1: // compressed on the GPU when it can, else unpacked on upload
        case FMT_DXT3:
            return true;
        default:
            return false;
        }
    }
    bool CheckDepthStencilMatch(uint32_t, Format, Format depthFormat) override {
        return depthFormat == FMT_D16 || depthFormat == FMT_D24X8 || depthFormat == FMT_D24S8 ||
               depthFormat == FMT_D32;
    }
    // The type is used as a sample count. 0 asks for none and 1 is refused, in line with
    // BuildBackBuffer, which multisamples only from 2 upward.
    bool CheckDeviceMultiSampleType(uint32_t, Format, bool, uint32_t type) override {
        return type == 0 || (type >= 2 && static_cast<int32_t>(type) <= limits.maxSamples);
    }

    // --- life cycle ---
    DeviceResult CreateDevice(uint32_t, uint32_t, const PresentParameters& params) override {
        // The window must exist first, because its context is what the GL calls below run in.
        if (!platform::MainWindowExists()) return DeviceResult::FAILED;
        platform::MakeMainContextCurrent();
        if (epoxy_gl_version() < 33) return DeviceResult::FAILED;
        // A core profile needs a vertex array object bound before attributes can be set. This one
        // serves all draws, so each draw sets up the attributes afresh.
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenFramebuffers(1, &drawFbo);
        glGenFramebuffers(1, &readFbo);
        glGenSamplers(2, samplers);
        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &whiteTexture);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        // With the top level limited to 0, this one-level texture is complete even when a sampler
        // asks for mipmaps; otherwise it would read black instead of white.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // Rows are packed without padding in both directions. Three 16-bit texels take 6 bytes,
        // where GL's initial alignment of 4 would step 8 and skew each following row.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Has to be set before the back buffer is built: BindTarget returns early without it, and
        // so would DestroyGl on the failure path, leaving the objects above undeleted.
        created = true;
        if (!BuildBackBuffer(params)) {
            DestroyGl();
            return DeviceResult::FAILED;
        }
        return DeviceResult::OK;
    }
    DeviceResult TestCooperativeLevel() override { return DeviceResult::OK; }
    // Textures, buffers, shaders and linked programs live on through a reset. Recorded states
    // return to their starting values and the current target becomes the new back buffer.
    DeviceResult Reset(const PresentParameters& params) override {
        if (!created) return DeviceResult::FAILED;
        // The context stays; only the back buffer follows the parameters.
        SetFreshStates();
        return BuildBackBuffer(params) ? DeviceResult::OK : DeviceResult::FAILED;
    }
    DeviceResult BeginScene() override {
        inScene = true;
        return DeviceResult::OK;
    }
    DeviceResult EndScene() override {
        inScene = false;
        return DeviceResult::OK;
    }
    // Shows the back buffer whichever target is current, since it reads backFbo rather than
    // drawFbo.
    DeviceResult Present() override {
        if (!created) return DeviceResult::FAILED;
        int32_t w = 0, h = 0;
        platform::MainWindowDrawableSize(w, h);
        GLuint source = backFbo;
        // BuildBackBuffer creates resolveFbo under the same condition, so it exists whenever this
        // branch is taken.
        if (present.multisampleType >= 2) {
            // A multisampled buffer resolves at its own size before it stretches.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
            glBlitFramebuffer(0, 0, backWidth, backHeight, 0, 0, backWidth, backHeight, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            source = resolveFbo;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The scissor test also clips blits, so it must be off for the whole picture to arrive.
        glDisable(GL_SCISSOR_TEST);
        // Rows are stored top first: the blit turns them the window's way up.
        const GLenum filter = (w == backWidth && h == backHeight) ? GL_NEAREST : GL_LINEAR;
        // The destination runs from h down to 0, which does the flip. Equal sizes copy exactly;
        // any other size is stretched with linear filtering.
        glBlitFramebuffer(0, 0, backWidth, backHeight, 0, h, w, 0, GL_COLOR_BUFFER_BIT, filter);
        platform::SwapMainWindow();
        // The blits changed the framebuffer bindings, so the current target is bound again for the
        // draws of the next frame.
        BindTarget();
        return DeviceResult::OK;
    }
    // Clears the whole current target. BindTarget runs first because it may find that no depth
    // buffer is left and switch off currentDepth, which is tested below.
    void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
        (void)stencil;
        if (!created) return;
        BindTarget();
        GLbitfield mask = 0;
        if (flags & CLEAR_TARGET) {
            const auto c = ArgbToFloats(colour);
            glClearColor(c[0], c[1], c[2], c[3]);
            // glClear obeys the write masks, so colour and, further down, depth writing are forced
            // on before it. Without that a draw with depth writes off would keep the next clear
            // from reaching the depth buffer.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if ((flags & CLEAR_ZBUFFER) && currentDepth) {
            glClearDepth(z);
            glDepthMask(GL_TRUE);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        glDisable(GL_SCISSOR_TEST);
        if (mask) glClear(mask);
        // Puts the depth mask back to what the recorded state says.
        glDepthMask(renderStates[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }

    // --- targets ---
    SurfaceHandle GetBackBuffer() override {
        // Each call makes another handle to the same buffer, which the caller releases. Releasing
        // it removes only the entry, as the back buffer belongs to the device.
        GlSurface s;
        s.kind = SurfaceKind::BACK_COLOUR;
        return NewSurface(std::move(s));
    }
    SurfaceHandle GetDepthStencilSurface() override {
        // An empty handle tells the caller that the device was set up without a depth buffer of
        // its own.
        if (!present.enableAutoDepthStencil) return {};
        GlSurface s;
        s.kind = SurfaceKind::BACK_DEPTH;
        s.depth = true;
        return NewSurface(std::move(s));
    }
    SurfaceHandle CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) override {
        if (!created || width == 0 || height == 0) return {};
        GlSurface s;
        s.kind = SurfaceKind::RENDERBUFFER;
        s.depth = true;
        s.width = width;
        s.height = height;
        s.format = format;
        glGenRenderbuffers(1, &s.renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, DepthInternal(format), width, height);
        return NewSurface(std::move(s));
    }
    SurfaceHandle CreateRenderTarget(uint32_t width, uint32_t height, Format format, bool) override {
        if (!created || width == 0 || height == 0) return {};
        GlSurface s;
        s.kind = SurfaceKind::RENDERBUFFER;
        s.width = width;
        s.height = height;
        s.format = format;
        glGenRenderbuffers(1, &s.renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer);
        // Only FMT_R5G6B5 is stored in 16 bits; anything else becomes RGBA8. LockSurface and
        // QueueReadBack choose their pixel size by the same test.
        glRenderbufferStorage(GL_RENDERBUFFER, format == FMT_R5G6B5 ? GL_RGB565 : GL_RGBA8, width, height);
        return NewSurface(std::move(s));
    }
    // Both handles are checked before anything changes, so a refused call leaves the old target in
    // place. Leaving out the depth handle is allowed and means drawing without depth.
    DeviceResult SetRenderTarget(SurfaceHandle colour, SurfaceHandle depth) override {
        GlSurface* c = FindSurface(colour);
        if (!c || c->depth) return DeviceResult::FAILED;
        GlSurface* d = depth ? FindSurface(depth) : nullptr;
        if (depth && (!d || !d->depth)) return DeviceResult::FAILED;
        // Handles are compared, not surfaces. After a rebuild currentColourId is 0, which matches
        // no entry because handles start at 1, so nothing is queued for the back buffer.
        if (currentColourId != colour.id) {
            // Drawing leaves a render target: its pixels are read back without waiting.
            if (GlSurface* left = FindSurface(SurfaceHandle{currentColourId}))
                if (left->kind == SurfaceKind::RENDERBUFFER) QueueReadBack(*left);
            DropReadBack(*c); // drawn into again: what was queued grows old
        }
        currentColourId = colour.id;
        // A copy for BindTarget to attach from. It borrows the GL names and never deletes them,
        // and it has no use for the lock bytes.
        currentColour = *c;
        currentColour.lockBytes.clear();
        // Without a depth surface the old currentDepthSurface stays in place but is not read,
        // because this flag guards it.
        currentDepth = d != nullptr;
        if (d) currentDepthSurface = *d;
        targetDirty = true;
        BindTarget();
        return DeviceResult::OK;
    }
    bool GetSurfaceDesc(SurfaceHandle surface, SurfaceDesc& out) override {
        const GlSurface* s = FindSurface(surface);
        if (!s) return false;
        out = SurfaceDesc{};
        // Asked through SizeOf so that a back buffer handle made before a Reset reports the new
        // size.
        SizeOf(*s, out.width, out.height, out.format);
        out.usage = s->depth ? USAGE_DEPTHSTENCIL : USAGE_RENDERTARGET;
        out.pool = POOL_DEFAULT;
        return true;
    }
    // Gives the caller a copy of the pixels, top row first and without padding between rows. What
    // is written into the copy does not go back to GL. Depth surfaces are refused.
    DeviceResult LockSurface(SurfaceHandle surface, LockedRect& out, uint32_t) override {
        GlSurface* s = FindSurface(surface);
        if (!s || s->depth) return DeviceResult::FAILED;
        uint32_t w = 0, h = 0;
        Format f = FMT_UNKNOWN;
        SizeOf(*s, w, h, f);
        const bool sixteen = f == FMT_R5G6B5;
        // Zeroed first, so if the queued pixels cannot be mapped the caller sees zeros rather than
        // old data.
        s->lockBytes.assign(static_cast<size_t>(w) * h * (sixteen ? 2 : 4), 0);
        if (s->fence) {
            // A queued read-back waits for the draws up to it only: the render-ahead wait.
            while (glClientWaitSync(s->fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100000000) == GL_TIMEOUT_EXPIRED) {
            }
            // The loop above waits in steps of 100,000,000 nanoseconds, a tenth of a second, and
            // ends on a failed wait as well as on completion. Its flush bit sends the fence to the
            // GPU; without it the wait might have no end.
            glBindBuffer(GL_PIXEL_PACK_BUFFER, s->pack);
            if (const void* mapped = glMapBufferRange(
                    GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(s->lockBytes.size()), GL_MAP_READ_BIT)) {
                std::memcpy(s->lockBytes.data(), mapped, s->lockBytes.size());
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            // The queued pixels are used once. Locking again with nothing new queued reads the
            // surface directly.
            DropReadBack(*s);
        } else {
            ReadSurface(*s, w, h, sixteen ? GL_RGB : GL_BGRA,
                        sixteen ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, s->lockBytes.data());
        }
        out.bits = s->lockBytes.data();
        out.pitch = static_cast<int32_t>(w * (sixteen ? 2 : 4));
        return DeviceResult::OK;
    }
    // Empties the copy, which ends the life of the pointer that LockSurface returned.
    void UnlockSurface(SurfaceHandle surface) override {
        if (GlSurface* s = FindSurface(surface)) s->lockBytes.clear();
    }
    // Copies colour rectangles by blitting. Without `points` each rectangle keeps its own
    // position, and without `rects` the whole source is copied once. A given point is the top left
    // corner in the target: the rectangle 10,10 to 30,20 at point 100,50 fills 100,50 to 120,60.
    DeviceResult CopyRects(SurfaceHandle source, const Rect* rects, uint32_t count, SurfaceHandle target,
                           const std::array<int32_t, 2>* points) override {
        GlSurface* from = FindSurface(source);
        GlSurface* to = FindSurface(target);
        if (!from || !to || from->depth || to->depth) return DeviceResult::FAILED;
        uint32_t w = 0, h = 0;
        Format f = FMT_UNKNOWN;
        SizeOf(*from, w, h, f);
        Rect whole{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        if (!rects) count = 1;
        AttachColour(GL_READ_FRAMEBUFFER, readFbo, *from);
        GLuint drawTo = 0;
        // A temporary framebuffer takes the target, because readFbo already holds the source and
        // drawFbo belongs to the current render target.
        glGenFramebuffers(1, &drawTo);
        AttachColour(GL_DRAW_FRAMEBUFFER, drawTo, *to);
        for (uint32_t i = 0; i < count; ++i) {
            const Rect& r = rects ? rects[i] : whole;
            const int32_t x = points ? points[i][0] : r.left;
            const int32_t y = points ? points[i][1] : r.top;
            glBlitFramebuffer(r.left, r.top, r.right, r.bottom, x, y, x + (r.right - r.left),
                              y + (r.bottom - r.top), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glDeleteFramebuffers(1, &drawTo);
        if (to->kind == SurfaceKind::TEXTURE_LEVEL)
            if (GlTexture* t = FindTexture(to->texture)) t->shadow.clear();
        targetDirty = true;
        BindTarget();
        return DeviceResult::OK;
    }
    // An unknown handle is ignored. For a texture level only the entry disappears and the texture
    // stays.
    void Release(SurfaceHandle surface) override {
        auto it = surfaces.find(surface.id);
        if (it == surfaces.end()) return;
        DeleteSurfaceGl(it->second);
        surfaces.erase(it);
    }
    // y needs no flipping: targets store the top row first, so a distance from the top equals GL's
    // distance from the first row. A viewport set before creation is only remembered, and
    // BuildBackBuffer replaces it with the full buffer.
    void SetViewport(const Viewport& v) override {
        viewport = v;
        if (!created) return;
        glViewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
                   static_cast<GLsizei>(v.height));
        glDepthRange(v.minZ, v.maxZ);
    }

    // --- states ---
    void SetRenderState(uint32_t state, uint32_t value) override {
        // Only recorded; the value reaches GL with the next draw. Numbers outside the table are
        // dropped here and read as 0 by the getter.
        if (state < kRenderStateCount) renderStates[state] = value;
    }
    uint32_t GetRenderState(uint32_t state) override {
        return state < kRenderStateCount ? renderStates[state] : 0;
    }
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        if (stage < kStageCount && state < kStageStateCount) stageStates[stage][state] = value;
    }
    uint32_t GetTextureStageState(uint32_t stage, uint32_t state) override {
        return stage < kStageCount && state < kStageStateCount ? stageStates[stage][state] : 0;
    }
    // All eight texture matrices are kept, though SetUniforms sends just the two that the
    // combiner's stages use. A state outside the known ones is ignored.
    void SetTransform(uint32_t state, const DeviceMatrix& m) override {
        if (state == TS_WORLD)
            world = m;
        else if (state == TS_VIEW)
            view = m;
        else if (state == TS_PROJECTION)
            projection = m;
        else if (state >= TS_TEXTURE0 && state < TS_TEXTURE0 + 8)
            textureMatrices[state - TS_TEXTURE0] = m;
    }

    // --- shaders: the assembly texts, translated to GLSL ---
    DeviceResult CreateVertexShader(const ShaderDeclaration& declaration, std::string_view text,
                                    ShaderValue& out) override {
        // Cleared first so that each failure below leaves the caller with 0, which is not a handle
        // that this function gives out.
        out = 0;
        if (!created) return DeviceResult::FAILED;
        VertexShaderCode code;
        std::string error;
        if (!AssembleShaderText(text, code, error)) {
            std::fprintf(stderr, "Vertex shader refused: %s\n", error.c_str());
            return DeviceResult::FAILED;
        }
        // The vertex stage is compiled here once. Linking waits until a draw needs it, because the
        // fragment stage depends on the combiner, fog and specular states of that moment.
        const GLuint vertex = Compile(GL_VERTEX_SHADER, VertexShaderGlsl(code, declaration), error);
        if (!vertex) {
            std::fprintf(stderr, "GL vertex shader failed: %s\n", error.c_str());
            return DeviceResult::FAILED;
        }
        out = nextShader;
        nextShader += 2; // shader handles are odd
        shaders.emplace(out, GlShader{vertex, declaration});
        return DeviceResult::OK;
    }
    // Programs linked with this shader go first, found by the handle in the first part of their
    // key. Those made for FVF codes have 0 or FVF_XYZRHW there and stay. erase returns the next
    // entry, which keeps the loop going without touching a removed one.
    void DeleteVertexShader(ShaderValue value) override {
        auto it = shaders.find(value);
        if (it == shaders.end()) return;
        for (auto p = programs.begin(); p != programs.end();) {
            if (std::get<0>(p->first) != value) {
                ++p;
                continue;
            }
            glDeleteProgram(p->second.id);
            p = programs.erase(p);
        }
        glDeleteShader(it->second.vertex);
        shaders.erase(it);
        // Keeps later draws from looking up a handle that is gone.
        if (vertexShader == value) vertexShader = 0;
    }
    // Takes either a shader handle or an FVF code and checks neither. A handle with no shader
    // behind it shows up at the draw, which is then skipped.
    void SetVertexShader(ShaderValue value) override { vertexShader = value; }
    // Registers past the end of the array are dropped: four values from register 94 set 94 and 95
    // only. Raising the version makes each program upload the whole set when it is next used.
    void SetVertexShaderConstant(uint32_t reg, const float* values, uint32_t count) override {
        for (uint32_t i = 0; i < count && reg + i < constants.size(); ++i)
            std::memcpy(constants[reg + i].data(), values + 4 * i, sizeof(float) * 4);
        ++constantsVersion;
    }

    // --- textures ---
    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, TextureHandle& out) override {
        out = {};
        if (!created || width == 0 || height == 0 || !CheckDeviceFormat(0, FMT_X8R8G8B8, 0, format))
            return DeviceResult::FAILED;
        // Counts the levels of a full chain: 256 by 64 gives 9, from 256 down to 1. A request for
        // 0 levels means all of them, and a request for more is cut to that number.
        uint32_t full = 1;
        while ((std::max(width, height) >> full) != 0) ++full;
        GlTexture t;
        t.width = width;
        t.height = height;
        t.levels = levels == 0 ? full : std::min(levels, full);
        t.usage = usage;
        t.format = format;
        t.pool = pool;
        t.compressedOnGpu = IsDxt(format) && limits.s3tc;
        t.shadow.resize(t.levels);
        t.locked.assign(t.levels, false);
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        // Levels past the ones created are never sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t.levels - 1));
        const UploadFormat u = UploadFormatOf(format);
        (void)u;
        if (u.luminance) {
            // Luminance lives in the red channel alone, so red is repeated into green and blue,
            // and alpha reads 1.
            const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        } else if (u.opaque) {
            // The stored alpha of these formats is whatever the spare bits held, so sampling is
            // made to return 1 instead.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        }
        // Levels get their storage when first written: a chain with an
        // unwritten level is incomplete and samples black. Targets are drawn
        // into, so theirs exist at once.
        if (usage & USAGE_RENDERTARGET)
            for (uint32_t level = 0; level < t.levels; ++level)
                glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, t.LevelWidth(level), t.LevelHeight(level), 0,
                             GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        out.id = nextHandle++;
        textures.emplace(out.id, std::move(t));
        return DeviceResult::OK;
    }
    uint32_t GetLevelCount(TextureHandle texture) override {
        const GlTexture* t = FindTexture(texture.id);
        return t ? t->levels : 0;
    }
    bool GetLevelDesc(TextureHandle texture, uint32_t level, SurfaceDesc& out) override {
        const GlTexture* t = FindTexture(texture.id);
        if (!t || level >= t->levels) return false;
        out = SurfaceDesc{t->format, t->usage, t->pool, t->LevelWidth(level), t->LevelHeight(level)};
        return true;
    }
    // Remembers the texture by handle and not by GL name, so a texture released later is noticed
    // when the surface is next attached. The surface does not keep its texture alive.
    SurfaceHandle GetSurfaceLevel(TextureHandle texture, uint32_t level) override {
        const GlTexture* t = FindTexture(texture.id);
        if (!t || level >= t->levels) return {};
        GlSurface s;
        s.kind = SurfaceKind::TEXTURE_LEVEL;
        s.texture = texture.id;
        s.level = level;
        s.width = t->LevelWidth(level);
        s.height = t->LevelHeight(level);
        s.format = t->format;
        return NewSurface(std::move(s));
    }
    // Returns a pointer into the level's copy in memory, which is made and zeroed at the first
    // lock. The pitch is that of the full level even when a rectangle is given, as the rectangle
    // only moves the start. It has to lie within the level, and for DXT its corner must fall on
    // multiples of 4.
    DeviceResult LockRect(TextureHandle texture, uint32_t level, LockedRect& out, const Rect* rect,
                          uint32_t) override {
        GlTexture* t = FindTexture(texture.id);
        if (!t || level >= t->levels || t->locked[level]) return DeviceResult::FAILED;
        auto& bytes = t->shadow[level];
        const uint32_t pitch = RowBytes(t->format, t->LevelWidth(level));
        if (bytes.empty())
            bytes.assign(static_cast<size_t>(pitch) * Rows(t->format, t->LevelHeight(level)), 0);
        size_t offset = 0;
        if (rect) {
            const uint32_t row =
                IsDxt(t->format) ? static_cast<uint32_t>(rect->top) / 4 : static_cast<uint32_t>(rect->top);
            const uint32_t column = IsDxt(t->format)
                                        ? RowBytes(t->format, static_cast<uint32_t>(rect->left))
                                        : static_cast<uint32_t>(rect->left) * BytesPerPixel(t->format);
            // For DXT1 at 64 wide the pitch is 128, so a corner at left 8, top 4 lies at 1 * 128 +
            // 16 = 144. Left 0 is handled apart because RowBytes never returns less than one
            // block.
            offset = static_cast<size_t>(row) * pitch + (IsDxt(t->format) && rect->left == 0 ? 0 : column);
        }
        t->locked[level] = true;
        out.bits = bytes.data() + offset;
        out.pitch = static_cast<int32_t>(pitch);
        return DeviceResult::OK;
    }
    // Sends the whole level to GL, even if only a rectangle was locked. An unlock with no open
    // lock does nothing.
    void UnlockRect(TextureHandle texture, uint32_t level) override {
        GlTexture* t = FindTexture(texture.id);
        if (!t || level >= t->levels || !t->locked[level]) return;
        t->locked[level] = false;
        UploadLevel(*t, level);
    }
    // Copies the caller's rows into the level's memory through LockRect, then uploads either the
    // rectangle or the whole level. It fails while the level is locked by someone else. `pitch` is
    // the step between rows in the caller's bytes, which can differ from the level's own.
    DeviceResult UpdateTextureRect(TextureHandle texture, uint32_t level, const Rect& rect,
                                   const uint8_t* bytes, int32_t pitch) override {
        GlTexture* t = FindTexture(texture.id);
        if (!t || level >= t->levels || !bytes) return DeviceResult::FAILED;
        // A level gets its storage with its first upload, which must be whole.
        const bool stored = !t->shadow[level].empty();
        LockedRect locked;
        // `stored` had to be read before this call, because LockRect fills an empty copy and the
        // level would then look as if GL already had it.
        if (LockRect(texture, level, locked, &rect, 0) != DeviceResult::OK) return DeviceResult::FAILED;
        const uint32_t width = static_cast<uint32_t>(rect.right - rect.left);
        const uint32_t height = static_cast<uint32_t>(rect.bottom - rect.top);
        const uint32_t rowBytes = RowBytes(t->format, width);
        for (uint32_t y = 0; y < Rows(t->format, height); ++y)
            std::memcpy(locked.bits + static_cast<size_t>(y) * locked.pitch,
                        bytes + static_cast<size_t>(y) * pitch, rowBytes);
        // UnlockRect uploads the whole level, which creates the storage of one not written before.
        // DXT levels and render targets always go this way.
        if (IsDxt(t->format) || (t->usage & USAGE_RENDERTARGET) || !stored) {
            UnlockRect(texture, level);
            return DeviceResult::OK;
        }
        // Only the rectangle goes to the texture: a character cache's cell, not its whole page.
        t->locked[level] = false;
        const UploadFormat u = UploadFormatOf(t->format);
        glBindTexture(GL_TEXTURE_2D, t->id);
        // The source pointer lies inside rows as wide as the level, so GL must step by that width:
        // a cell 16 wide in a page of 256 reads 16 texels and moves on by 256. It goes back to 0
        // afterwards, since other uploads rely on tightly packed rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(t->LevelWidth(level)));
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), rect.left, rect.top, static_cast<GLsizei>(width),
                        static_cast<GLsizei>(height), u.format, u.type, locked.bits);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return DeviceResult::OK;
    }
    // Stores the handle alone; the texture is looked up at each draw, and stages beyond the array
    // are ignored.
    void SetTexture(uint32_t stage, TextureHandle texture) override {
        if (stage < boundTextures.size()) boundTextures[stage] = texture.id;
    }
    void Release(TextureHandle texture) override {
        auto it = textures.find(texture.id);
        if (it == textures.end()) return;
        glDeleteTextures(1, &it->second.id);
        textures.erase(it);
        // Stages that used the texture fall back to none, which BindStages draws as white.
        for (uint32_t& bound : boundTextures)
            if (bound == texture.id) bound = 0;
    }

    // --- buffers ---
    DeviceResult CreateVertexBuffer(uint32_t bytes, uint32_t, uint32_t fvf, Pool,
                                    VertexBufferHandle& out) override {
        // Usage and pool play no part here. NewBuffer returns 0 on failure, and 0 is never a
        // handle.
        out.id = NewBuffer(bytes, fvf, false);
        return out.id ? DeviceResult::OK : DeviceResult::FAILED;
    }
    DeviceResult CreateIndexBuffer(uint32_t bytes, uint32_t, Format format, Pool,
                                   IndexBufferHandle& out) override {
        out.id = NewBuffer(bytes, 0, format == FMT_INDEX32);
        return out.id ? DeviceResult::OK : DeviceResult::FAILED;
    }
    DeviceResult Lock(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint8_t*& out,
                      uint32_t flags) override {
        return LockBuffer(buffer.id, offset, bytes, out, flags);
    }
    void Unlock(VertexBufferHandle buffer) override { UnlockBuffer(buffer.id, GL_ARRAY_BUFFER); }
    DeviceResult Lock(IndexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint8_t*& out,
                      uint32_t flags) override {
        return LockBuffer(buffer.id, offset, bytes, out, flags);
    }
    void Unlock(IndexBufferHandle buffer) override { UnlockBuffer(buffer.id, GL_ELEMENT_ARRAY_BUFFER); }
    void Release(VertexBufferHandle buffer) override { ReleaseBuffer(buffer.id); }
    void Release(IndexBufferHandle buffer) override { ReleaseBuffer(buffer.id); }
    // Vertices come from a single stream, so calls for other streams are dropped.
    void SetStreamSource(uint32_t stream, VertexBufferHandle buffer, uint32_t stride) override {
        if (stream != 0) return;
        streamBuffer = buffer.id;
        streamStride = stride;
    }
    void SetIndices(IndexBufferHandle buffer, uint32_t baseVertex) override {
        indexBuffer = buffer.id;
        // Kept for the draw, where GL adds it to each index before fetching the vertex.
        this->baseVertex = baseVertex;
    }

    // Runs a created shader over the vertices and returns its outputs as floats instead of
    // drawing. A temporary program with only the vertex stage is linked for this, outside the
    // program map and not counted in programsCreated. It uses the constants as they stand now. If
    // linking fails, out is left as it was.
    bool CaptureShaderOutputs(ShaderValue value, const uint8_t* vertices, uint32_t count, uint32_t stride,
                              std::vector<float>& out) {
        const GlShader* shader = FindShader(value);
        if (!created || !shader || count == 0) return false;
        const GLuint program = glCreateProgram();
        glAttachShader(program, shader->vertex);
        // The names and their order set the layout of out, and they must be given before linking.
        // With the sizes the fragment stage declares, a vertex takes 4 + 4 + 4 + 2 + 2 + 1 = 17
        // floats, which kCapturedFloatsPerVertex has to equal.
        const char* varyings[] = {"gl_Position", "v_diffuse", "v_specular", "v_tc0", "v_tc1", "v_fog"};
        glTransformFeedbackVaryings(program, 6, varyings, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        GLuint input = 0, captured = 0;
        if (linked) {
            glUseProgram(program);
            glUniform4fv(glGetUniformLocation(program, "c"), static_cast<GLsizei>(constants.size()),
                         constants[0].data());
            glUniform2f(glGetUniformLocation(program, "u_pixel"), 0.0f, 0.0f);
            glBindVertexArray(vao);
            glGenBuffers(1, &input);
            glBindBuffer(GL_ARRAY_BUFFER, input);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices, GL_STATIC_DRAW);
            SetDeclarationAttributes(shader->declaration, stride);
            out.assign(static_cast<size_t>(count) * kCapturedFloatsPerVertex, 0.0f);
            const GLsizeiptr bytes = static_cast<GLsizeiptr>(out.size() * sizeof(float));
            glGenBuffers(1, &captured);
            glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, captured);
            glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, bytes, nullptr, GL_STATIC_READ);
            glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, captured);
            // Discarding before rasterisation keeps the current target untouched and makes a
            // fragment stage unnecessary. Drawing points yields one captured record per vertex, in
            // input order.
            glEnable(GL_RASTERIZER_DISCARD);
            glBeginTransformFeedback(GL_POINTS);
            glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
            glEndTransformFeedback();
            glDisable(GL_RASTERIZER_DISCARD);
            glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bytes, out.data());
            glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
            glDeleteBuffers(1, &captured);
            glDeleteBuffers(1, &input);
        }
        glDeleteProgram(program);
        return linked != 0;
    }

    // Draws from the recorded states. Only triangle lists are drawn, and a missing buffer, shader
    // or program ends the call without an error to the caller. The setup is repeated in full for
    // each draw, so resource calls between draws are free to disturb GL's bindings.
    void DrawIndexedPrimitive(uint32_t type, uint32_t, uint32_t, uint32_t startIndex,
                              uint32_t primitiveCount) override {
        if (!created || type != PT_TRIANGLELIST || primitiveCount == 0) return;
        GlBuffer* vb = FindBuffer(streamBuffer);
        GlBuffer* ib = FindBuffer(indexBuffer);
        if (!vb || !ib) return;
        const GlShader* shader = nullptr;
        // A handle whose shader is gone must not fall through to the FVF path, which would read
        // the handle as a vertex layout.
        if (IsShaderHandle(vertexShader) && !(shader = FindShader(vertexShader))) return;
        // Comes before ApplyFixedStates, because binding can find the depth buffer gone and clear
        // currentDepth.
        BindTarget();
        const bool fog = FogOn();
        std::array<StageKey, 2> stages = CombinerStages();
        // Only the position kind of an FVF code changes the vertex program.
        const uint32_t vertexKey = shader ? vertexShader : vertexShader & FVF_XYZRHW;
        // Draws whose FVF codes differ only in colours or coordinates share a program, as
        // SetFvfAttributes supplies constants for what the vertices lack.
        Program* program = ProgramFor(vertexKey, stages, fog, renderStates[RS_SPECULARENABLE] != 0);
        if (!program) return;
        glUseProgram(program->id);
        // Uniform writes go to the program in use, so this has to follow glUseProgram.
        SetUniforms(*program);
        ApplyFixedStates();
        BindStages(stages);
        glBindVertexArray(vao);
        // Attribute pointers remember the buffer bound when they are set, so the vertex buffer
        // must be bound before the attributes below.
        glBindBuffer(GL_ARRAY_BUFFER, vb->id);
        if (shader)
            SetDeclarationAttributes(shader->declaration, streamStride);
        else
            SetFvfAttributes(vertexShader, streamStride);
        // The index buffer binding is part of the vertex array object, so the object has to be
        // bound first.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->id);
        const size_t indexSize = ib->index32 ? 4 : 2;
        // The start is given in bytes: index 6 of a 16-bit buffer begins at 12.
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(primitiveCount * 3),
                                 ib->index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(startIndex * indexSize),
                                 static_cast<GLint>(baseVertex));
    }

private:
    GlLimits limits;
    bool created = false;
    bool inScene = false;
    // The parameters of the last build. SizeOf, Present and ReadSurface consult them, so they must
    // describe the buffers that exist.
    PresentParameters present;
    // drawFbo takes whatever target is current and readFbo whatever is being read; both last as
    // long as the device. backFbo and resolveFbo are replaced with each back buffer.
    GLuint vao = 0, drawFbo = 0, readFbo = 0, backFbo = 0, resolveFbo = 0;
    GLuint backColour = 0, backDepth = 0, resolveColour = 0;
    // One per stage rather than per texture, so the same texture can be filtered and wrapped
    // differently on the two stages.
    GLuint samplers[2] = {0, 0};
    GLuint whiteTexture = 0;
    int32_t backWidth = 0, backHeight = 0;
    // Values are kept as 32-bit words. Those that mean floats, such as the fog range, hold the
    // float's bits and go through BitsFloat when used.
    std::array<uint32_t, kRenderStateCount> renderStates{};
    std::array<std::array<uint32_t, kStageStateCount>, kStageCount> stageStates{};
    DeviceMatrix world{}, view{}, projection{};
    std::array<DeviceMatrix, 8> textureMatrices{};
    std::array<std::array<float, 4>, 96> constants{};
    std::array<uint32_t, kStageCount> boundTextures{};
    // Either a shader handle or an FVF code, told apart by IsShaderHandle.
    ShaderValue vertexShader = 0;
    Viewport viewport;
    // Shared by textures, surfaces and buffers, and starts at 1 so that 0 can mean no object.
    // Shaders have a counter of their own.
    uint32_t nextHandle = 1;
    std::unordered_map<uint32_t, GlTexture> textures;
    std::unordered_map<uint32_t, GlSurface> surfaces;
    std::unordered_map<uint32_t, GlBuffer> buffers;
    std::unordered_map<uint32_t, GlShader> shaders;
    uint32_t nextShader = 1;
    // Raised with each change of the constants and compared with the version a program last
    // received.
    uint64_t constantsVersion = 1;
    // By (shader handle or FVF position kind, combiner, fog | specular << 1).
    std::map<std::tuple<uint32_t, uint64_t, uint8_t>, Program> programs;
    // Handles, not pointers: a buffer released while still set is simply not found at the next
    // draw.
    uint32_t streamBuffer = 0, streamStride = 0, indexBuffer = 0, baseVertex = 0;
    GlSurface currentColour;
    uint32_t currentColourId = 0; // its handle; 0 the back buffer after a rebuild
    GlSurface currentDepthSurface;
    // True while the current target has a depth buffer. Depth clears, tests and writes all depend
    // on it.
    bool currentDepth = false;
    // Set when drawFbo's attachments may no longer match the current target, which makes the next
    // BindTarget attach them again.
    bool targetDirty = true;

    static DisplayModeDesc ModeDesc(const platform::ScreenMode& m) {
        return DisplayModeDesc{static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height),
                               static_cast<uint32_t>(m.refreshRate),
                               m.bitsPerPixel == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8};
    }

    // Writes the starting value of the states that must not be zero, after zeroing the tables. It
    // makes no GL calls, so the constructor can use it before a context exists.
    void SetFreshStates() {
        renderStates.fill(0);
        renderStates[RS_ZENABLE] = 1;
        renderStates[RS_FILLMODE] = FILL_SOLID;
        renderStates[RS_ZWRITEENABLE] = 1;
        renderStates[RS_SRCBLEND] = BLEND_ONE;
        renderStates[RS_DESTBLEND] = BLEND_ZERO;
        renderStates[RS_CULLMODE] = CULL_CCW;
        renderStates[RS_ZFUNC] = CMP_LESSEQUAL;
        renderStates[RS_ALPHAFUNC] = CMP_ALWAYS;
        renderStates[RS_CLIPPING] = 1;
        renderStates[RS_LIGHTING] = 1;
        // A float stored as its bits. The fog start stays at zero bits, which is 0.0, so the
        // initial fog range is 0 to 1.
        renderStates[RS_FOGEND] = FloatBits(1.0f);
        renderStates[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
        for (uint32_t s = 0; s < kStageCount; ++s) {
            auto& st = stageStates[s];
            st.fill(0);
            // Only stage 0 is active at first and multiplies its texture by the diffuse colour.
            // Texture alpha is passed on unmultiplied.
            st[TSS_COLOROP] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
            st[TSS_COLORARG1] = TA_TEXTURE;
            st[TSS_COLORARG2] = TA_CURRENT;
            st[TSS_ALPHAOP] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
            st[TSS_ALPHAARG1] = TA_TEXTURE;
            st[TSS_ALPHAARG2] = TA_CURRENT;
            st[TSS_TEXCOORDINDEX] = s;
            st[TSS_ADDRESSU] = st[TSS_ADDRESSV] = TADDRESS_WRAP;
            st[TSS_MAGFILTER] = st[TSS_MINFILTER] = TEXF_POINT;
            st[TSS_MIPFILTER] = TEXF_NONE;
            st[TSS_MAXANISOTROPY] = 1;
        }
    }

    // Deletes what the maps own, then the device's own objects. Clearing `created` at the end lets
    // the destructor run after a failed CreateDevice without deleting anything twice.
    void DestroyGl() {
        if (!created) return;
        for (auto& [id, t] : textures) glDeleteTextures(1, &t.id);
        for (auto& [id, s] : surfaces) DeleteSurfaceGl(s);
        for (auto& [id, b] : buffers) glDeleteBuffers(1, &b.id);
        for (auto& [key, p] : programs) glDeleteProgram(p.id);
        for (auto& [id, shader] : shaders) glDeleteShader(shader.vertex);
        shaders.clear();
        textures.clear();
        surfaces.clear();
        buffers.clear();
        programs.clear();
        DestroyBackBuffer();
        glDeleteTextures(1, &whiteTexture);
        glDeleteSamplers(2, samplers);
        glDeleteFramebuffers(1, &drawFbo);
        glDeleteFramebuffers(1, &readFbo);
        glDeleteVertexArrays(1, &vao);
        created = false;
    }

    // GL skips names of 0 when deleting, so the array may hold buffers that were never made, as on
    // the first build. Zeroing the names afterwards is needed because backDepth and the others are
    // tested for 0 later.
    void DestroyBackBuffer() {
        if (backFbo) glDeleteFramebuffers(1, &backFbo);
        if (resolveFbo) glDeleteFramebuffers(1, &resolveFbo);
        GLuint rbs[3] = {backColour, backDepth, resolveColour};
        glDeleteRenderbuffers(3, rbs);
        backFbo = resolveFbo = backColour = backDepth = resolveColour = 0;
    }

    // Replaces the back buffer and makes it the current target with a full viewport. Used by both
    // CreateDevice and Reset. It returns false if GL finds the framebuffer incomplete, though the
    // new objects and states are in place by then.
    bool BuildBackBuffer(const PresentParameters& params) {
        DestroyBackBuffer();
        present = params;
        // A size of 0 is raised to 1, since a framebuffer needs a non-empty image.
        backWidth = static_cast<int32_t>(std::max(1u, params.backBufferWidth));
        backHeight = static_cast<int32_t>(std::max(1u, params.backBufferHeight));
        const GLsizei samples =
            params.multisampleType >= 2 ? static_cast<GLsizei>(params.multisampleType) : 0;
        glGenRenderbuffers(1, &backColour);
        glBindRenderbuffer(GL_RENDERBUFFER, backColour);
        // With 0 samples this equals plain storage, so one call serves both cases. The depth
        // buffer gets the same count, as GL requires of attachments used together. Colour is
        // stored as RGBA8 whatever format was asked for, while SizeOf reports the requested one.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, backWidth, backHeight);
        if (params.enableAutoDepthStencil) {
            glGenRenderbuffers(1, &backDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, backDepth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples,
                                             DepthInternal(params.autoDepthStencilFormat), backWidth,
                                             backHeight);
        }
        glGenFramebuffers(1, &backFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColour);
        if (backDepth)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, backDepth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // A multisampled image can neither be stretched by a blit nor read by glReadPixels, so a
        // plain one of the same size stands by for both.
        if (samples) {
            glGenRenderbuffers(1, &resolveColour);
            glBindRenderbuffer(GL_RENDERBUFFER, resolveColour);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, backWidth, backHeight);
            glGenFramebuffers(1, &resolveFbo);
            glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColour);
        }
        // Swap interval 1 only in full screen with vertical sync asked for.
        platform::SetSwapInterval(!params.windowed && params.presentationInterval == kPresentIntervalOne ? 1
                                                                                                         : 0);
        currentColour = GlSurface{};
        currentColour.kind = SurfaceKind::BACK_COLOUR;
        // No handle belongs to the new target yet, so the next SetRenderTarget has nothing to read
        // back.
        currentColourId = 0;
        currentDepthSurface = GlSurface{};
        currentDepthSurface.kind = SurfaceKind::BACK_DEPTH;
        currentDepthSurface.depth = true;
        currentDepth = backDepth != 0;
        targetDirty = true;
        viewport =
            Viewport{0, 0, static_cast<uint32_t>(backWidth), static_cast<uint32_t>(backHeight), 0.0f, 1.0f};
        // The old renderbuffers are deleted, so drawFbo needs its attachments renewed at once.
        BindTarget();
        SetViewport(viewport);
        return complete;
    }

    // The one place that knows a surface's real size. Back buffer surfaces answer from the
    // device's present values, and an unknown format is given as FMT_X8R8G8B8.
    void SizeOf(const GlSurface& s, uint32_t& w, uint32_t& h, Format& f) const {
        if (s.kind == SurfaceKind::BACK_COLOUR || s.kind == SurfaceKind::BACK_DEPTH) {
            w = static_cast<uint32_t>(backWidth);
            h = static_cast<uint32_t>(backHeight);
            f = s.kind == SurfaceKind::BACK_COLOUR
                    ? (present.backBufferFormat == FMT_UNKNOWN ? FMT_X8R8G8B8 : present.backBufferFormat)
                    : present.autoDepthStencilFormat;
            return;
        }
        w = s.width;
        h = s.height;
        f = s.format;
    }

    // Names of 0 are skipped, so it works for each kind of surface and leaves a borrowed texture
    // alone.
    void DeleteSurfaceGl(GlSurface& s) {
        if (s.renderbuffer) glDeleteRenderbuffers(1, &s.renderbuffer);
        DropReadBack(s);
        if (s.pack) glDeleteBuffers(1, &s.pack);
        s.pack = 0;
    }

    // Starts copying the target's pixels into a buffer object while the program carries on, so
    // that a later LockSurface need only wait for this copy. The size and pixel layout must be the
    // same as LockSurface expects.
    void QueueReadBack(GlSurface& s) {
        const bool sixteen = s.format == FMT_R5G6B5;
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(s.width) * s.height * (sixteen ? 2 : 4);
        // Made once and kept, as a renderbuffer never changes size: 256 by 256 in 32 bits takes
        // 262,144 bytes.
        if (!s.pack) {
            glGenBuffers(1, &s.pack);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, s.pack);
            glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        }
        AttachColour(GL_READ_FRAMEBUFFER, readFbo, s);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, s.pack);
        // While a pack buffer is bound the last argument is an offset into it and not a pointer,
        // so nullptr means its start and the call need not wait.
        glReadPixels(0, 0, static_cast<GLsizei>(s.width), static_cast<GLsizei>(s.height),
                     sixteen ? GL_RGB : GL_BGRA, sixteen ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE,
                     nullptr);
        // Must be unbound again, or ReadSurface's pointer would be taken for an offset.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // Frees the fence of an earlier read-back before the next line overwrites it.
        DropReadBack(s);
        // Placed after the read, so once it has passed the pixels are in the buffer.
        s.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        targetDirty = true;
    }

    // Forgets the queued pixels by dropping the fence alone; the pack buffer remains for the next
    // use.
    static void DropReadBack(GlSurface& s) {
        if (s.fence) glDeleteSync(s.fence);
        s.fence = nullptr;
    }

    SurfaceHandle NewSurface(GlSurface s) {
        SurfaceHandle h{nextHandle++};
        surfaces.emplace(h.id, std::move(s));
        return h;
    }
    // This and the finders below return null for an unknown handle. Entries of an unordered_map do
    // not move when others are added, so a pointer holds until its own entry is erased.
    GlSurface* FindSurface(SurfaceHandle h) {
        auto it = surfaces.find(h.id);
        return it == surfaces.end() ? nullptr : &it->second;
    }
    GlTexture* FindTexture(uint32_t id) {
        auto it = textures.find(id);
        return it == textures.end() ? nullptr : &it->second;
    }
    GlShader* FindShader(uint32_t id) {
        auto it = shaders.find(id);
        return it == shaders.end() ? nullptr : &it->second;
    }
    GlBuffer* FindBuffer(uint32_t id) {
        auto it = buffers.find(id);
        return it == buffers.end() ? nullptr : &it->second;
    }

    // Attaches a colour surface to `fbo` bound at `target`.
    void AttachColour(GLenum target, GLuint fbo, const GlSurface& s) {
        // The framebuffer is left bound at `target`, and callers count on that. Depth surfaces
        // must not come here, as the colour point is the only one it fills.
        glBindFramebuffer(target, fbo);
        if (s.kind == SurfaceKind::BACK_COLOUR) {
            glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColour);
        } else if (s.kind == SurfaceKind::TEXTURE_LEVEL) {
            // If the texture has been released, name 0 detaches the image instead of using a stale
            // name.
            const GlTexture* t = FindTexture(s.texture);
            glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t ? t->id : 0,
                                   static_cast<GLint>(s.level));
        } else {
            glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.renderbuffer);
        }
    }

    // Binds drawFbo for drawing and reading. When nothing changed it only rebinds, which makes it
    // cheap to call after each operation that borrowed the bindings.
    void BindTarget() {
        if (!created) return;
        if (!targetDirty) {
            glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
            return;
        }
        targetDirty = false;
        AttachColour(GL_FRAMEBUFFER, drawFbo, currentColour);
        GLuint depth = 0;
        if (currentDepth)
            depth = currentDepthSurface.kind == SurfaceKind::BACK_DEPTH ? backDepth
                                                                        : currentDepthSurface.renderbuffer;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // The back buffer may have been rebuilt without depth. Switching the flag off makes draws
        // run without a depth test.
        if (depth == 0) currentDepth = false;
    }

    // Reads straight into memory, so it waits until earlier drawing is finished. `out` must have
    // room for w * h pixels of the given type. The current target is attached again at the end.
    void ReadSurface(const GlSurface& s, uint32_t w, uint32_t h, GLenum format, GLenum type, uint8_t* out) {
        // Samples have to be resolved first, because glReadPixels cannot read a multisampled
        // framebuffer.
        if (s.kind == SurfaceKind::BACK_COLOUR && present.multisampleType >= 2) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
            glBlitFramebuffer(0, 0, backWidth, backHeight, 0, 0, backWidth, backHeight, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
        } else {
            AttachColour(GL_READ_FRAMEBUFFER, readFbo, s);
        }
        glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), format, type, out);
        targetDirty = true;
        BindTarget();
    }

    // Sends one complete level from memory to GL, and creates its storage if there is none. It
    // binds the texture on the active unit, which the next draw's BindStages sets again.
    void UploadLevel(GlTexture& t, uint32_t level) {
        const uint32_t w = t.LevelWidth(level), h = t.LevelHeight(level);
        const auto& bytes = t.shadow[level];
        glBindTexture(GL_TEXTURE_2D, t.id);
        if (IsDxt(t.format)) {
            if (t.compressedOnGpu) {
                glCompressedTexImage2D(GL_TEXTURE_2D, level,
                                       t.format == FMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                                            : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                       w, h, 0, static_cast<GLsizei>(bytes.size()), bytes.data());
            } else {
                // Without driver support the blocks are unpacked in memory. The result is passed
                // to GL as red first, unlike the uncompressed 32-bit formats, which are blue
                // first.
                std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
                platform::DecompressDxt(bytes.data(), w, h, t.format == FMT_DXT3, rgba.data());
                glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            }
            return;
        }
        const UploadFormat u = UploadFormatOf(t.format);
        // A render target keeps the storage CreateTexture gave it and only its texels are
        // replaced. Other textures get their storage from this call.
        if (t.usage & USAGE_RENDERTARGET)
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, u.format, u.type, bytes.data());
        else
            glTexImage2D(GL_TEXTURE_2D, level, u.internal, w, h, 0, u.format, u.type, bytes.data());
    }

    // Returns 0 if the device is not created or the size is 0. The copy in memory starts zeroed;
    // GL's own storage has no defined contents until the first unlock uploads to it.
    uint32_t NewBuffer(uint32_t bytes, uint32_t fvf, bool index32) {
        if (!created || bytes == 0) return 0;
        GlBuffer b;
        b.bytes.assign(bytes, 0);
        b.fvf = fvf;
        b.index32 = index32;
        glGenBuffers(1, &b.id);
        // The copy-write binding point is used for both kinds of buffer, because binding an index
        // buffer at its usual point would alter the bound vertex array object.
        glBindBuffer(GL_COPY_WRITE_BUFFER, b.id);
        glBufferData(GL_COPY_WRITE_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        const uint32_t id = nextHandle++;
        buffers.emplace(id, std::move(b));
        return id;
    }
    // Records the range and the flags for UnlockBuffer and returns a pointer into the memory copy.
    // A second lock before the unlock fails. Flags have no effect until the unlock.
    DeviceResult LockBuffer(uint32_t id, uint32_t offset, uint32_t bytes, uint8_t*& out, uint32_t flags) {
        GlBuffer* b = FindBuffer(id);
        if (!b || b->locked || offset > b->bytes.size()) return DeviceResult::FAILED;
        const uint32_t size = static_cast<uint32_t>(b->bytes.size());
        b->locked = true;
        b->lockOffset = offset;
        // 0 bytes means up to the end, and longer requests are cut: 40 bytes from offset 80 of a
        // 100-byte buffer lock 20. An offset equal to the size is accepted and locks nothing.
        b->lockSize = bytes == 0 ? size - offset : std::min(bytes, size - offset);
        b->lockFlags = flags;
        out = b->bytes.data() + offset;
        return DeviceResult::OK;
    }
    // A discarding lock uploads the full copy, so bytes outside the locked range keep what memory
    // holds for them. The binding point passed in is not needed.
    void UnlockBuffer(uint32_t id, GLenum) {
        GlBuffer* b = FindBuffer(id);
        if (!b || !b->locked) return;
        b->locked = false;
        glBindBuffer(GL_COPY_WRITE_BUFFER, b->id);
        if (b->lockFlags & LOCK_DISCARD) {
            // A discarding lock orphans the old storage instead of waiting for draws that read it.
            glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(b->bytes.size()), b->bytes.data(),
                         GL_DYNAMIC_DRAW);
        } else if (!(b->lockFlags & LOCK_READONLY) && b->lockSize) {
            // Only the locked range is sent. Read-only and empty locks upload nothing, so changes
            // made under a read-only lock stay in memory.
            glBufferSubData(GL_COPY_WRITE_BUFFER, b->lockOffset, b->lockSize,
                            b->bytes.data() + b->lockOffset);
        }
    }
    void ReleaseBuffer(uint32_t id) {
        auto it = buffers.find(id);
        if (it == buffers.end()) return;
        glDeleteBuffers(1, &it->second.id);
        buffers.erase(it);
    }

    // The answer enters the program key and shapes both generated stages. Vertices already in
    // screen space are not fogged, and FVF drawing knows linear vertex fog only.
    bool FogOn() const {
        if (!renderStates[RS_FOGENABLE]) return false;
        // A shader writes its own fog factor.
        if (IsShaderHandle(vertexShader)) return true;
        return !(vertexShader & FVF_XYZRHW) && renderStates[RS_FOGVERTEXMODE] == FOG_LINEAR;
    }

    std::array<StageKey, 2> CombinerStages() const {
        std::array<StageKey, 2> stages{};
        for (uint32_t s = 0; s < 2; ++s) {
            const auto& st = stageStates[s];
            StageKey& k = stages[s];
            k.colourOp = static_cast<uint8_t>(st[TSS_COLOROP]);
            // Leaving at the first disabled stage keeps later ones at their defaults. Left-over
            // arguments in an unused stage thus do not lead to a second program for the same
            // picture.
            if (k.colourOp == TOP_DISABLE) break;
            k.colourArg1 = static_cast<uint8_t>(st[TSS_COLORARG1] & 0x3F);
            k.colourArg2 = static_cast<uint8_t>(st[TSS_COLORARG2] & 0x3F);
            k.alphaOp = static_cast<uint8_t>(st[TSS_ALPHAOP]);
            k.alphaArg1 = static_cast<uint8_t>(st[TSS_ALPHAARG1] & 0x3F);
            k.alphaArg2 = static_cast<uint8_t>(st[TSS_ALPHAARG2] & 0x3F);
        }
        return stages;
    }

    // `vertexKey`: a shader handle, or the position kind of an FVF code.
    Program* ProgramFor(uint32_t vertexKey, const std::array<StageKey, 2>& stages, bool fog, bool specular) {
        // The two flags share one number: fog alone is 1, specular alone 2, both together 3.
        const auto key =
            std::make_tuple(vertexKey, PackStages(stages), static_cast<uint8_t>(fog | specular << 1));
        auto it = programs.find(key);
        // A combination that failed before is found with id 0 and gives null at once, so it is
        // neither compiled again nor reported again on each draw.
        if (it != programs.end()) return it->second.id ? &it->second : nullptr;
        Program p;
        std::string log;
        const GlShader* shader = IsShaderHandle(vertexKey) ? FindShader(vertexKey) : nullptr;
        // A created shader brings its compiled vertex stage; otherwise one is generated here and
        // belongs to this call.
        const GLuint vs =
            shader ? shader->vertex : Compile(GL_VERTEX_SHADER, FvfVertexSource(vertexKey, fog), log);
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentSource(stages, fog, specular), log);
        if (vs && fs) {
            p.id = glCreateProgram();
            glAttachShader(p.id, vs);
            glAttachShader(p.id, fs);
            glLinkProgram(p.id);
            GLint ok = 0;
            glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
            if (!ok) {
                char buffer[1024] = {};
                glGetProgramInfoLog(p.id, sizeof buffer, nullptr, buffer);
                log = buffer;
                glDeleteProgram(p.id);
                p.id = 0;
            }
        }
        // Only the vertex stage compiled here is deleted; a created shader's is still needed for
        // other combiners. GL keeps attached stages alive as long as their program exists.
        if (vs && !shader) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        if (!p.id) {
            std::fprintf(stderr, "GL program failed: %s\n", log.c_str());
            programs.emplace(key, p);
            return nullptr;
        }
        ++programsCreated;
        const auto at = [&](const char* name) { return glGetUniformLocation(p.id, name); };
        p.wvp = at("u_wvp");
        p.wv = at("u_wv");
        p.viewport = at("u_viewport");
        p.pixel = at("u_pixel");
        p.fogRange = at("u_fogRange");
        p.tcIndex = at("u_tcIndex");
        p.tcCamera = at("u_tcCamera");
        p.tcTransform = at("u_tcTransform");
        p.texMatrix = at("u_texMatrix");
        p.tfactor = at("u_tfactor");
        p.fogColour = at("u_fogColour");
        p.alphaTest = at("u_alphaTest");
        p.alphaRef = at("u_alphaRef");
        p.constants = at("c");
        glUseProgram(p.id);
        // The texture units are part of the program's own state, so setting them once after
        // linking is enough.
        glUniform1i(at("u_tex0"), 0);
        glUniform1i(at("u_tex1"), 1);
        // Entries of a std::map stay in place, so the pointer remains good until
        // DeleteVertexShader or DestroyGl removes the program.
        return &(programs[key] = p);
    }

    // Multiplies row-major matrices for row vectors, so the transform in `a` applies first. That
    // is why SetUniforms builds world, then view, then projection.
    static DeviceMatrix Multiply(const DeviceMatrix& a, const DeviceMatrix& b) {
        DeviceMatrix r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
                r[i * 4 + j] = sum;
            }
        return r;
    }

    void SetUniforms(Program& p) {
        // Created shaders read their registers from one array. A program keeps its uniforms
        // between draws, so the array is sent only if it changed since this program last had it.
        if (p.constants >= 0 && p.constantsVersion != constantsVersion) {
            glUniform4fv(p.constants, static_cast<GLsizei>(constants.size()), constants[0].data());
            p.constantsVersion = constantsVersion;
        }
        // Row-major matrices on row vectors read, uploaded as they are, as
        // column-major ones on column vectors.
        const DeviceMatrix wv = Multiply(world, view);
        const DeviceMatrix wvp = Multiply(wv, projection);
        glUniformMatrix4fv(p.wvp, 1, GL_FALSE, wvp.data());
        glUniformMatrix4fv(p.wv, 1, GL_FALSE, wv.data());
        // Width and height are held to at least 1, because the vertex stage divides by them and
        // u_pixel is their reciprocal.
        glUniform4f(p.viewport, static_cast<float>(viewport.x), static_cast<float>(viewport.y),
                    static_cast<float>(std::max(1u, viewport.width)),
                    static_cast<float>(std::max(1u, viewport.height)));
        glUniform2f(p.pixel, 1.0f / static_cast<float>(std::max(1u, viewport.width)),
                    1.0f / static_cast<float>(std::max(1u, viewport.height)));
        glUniform2f(p.fogRange, BitsFloat(renderStates[RS_FOGSTART]), BitsFloat(renderStates[RS_FOGEND]));
        GLint index[2], camera[2], transform[2];
        float matrices[32];
        for (int s = 0; s < 2; ++s) {
            // The low 16 bits choose the coordinate set, and a flag above them asks for the
            // camera-space position instead. The flag wins in the generated shader.
            const uint32_t tci = stageStates[s][TSS_TEXCOORDINDEX];
            index[s] = static_cast<GLint>(tci & 0xFFFF);
            camera[s] = (tci & TSS_TCI_CAMERASPACEPOSITION) ? 1 : 0;
            transform[s] = stageStates[s][TSS_TEXTURETRANSFORMFLAGS] != TTFF_DISABLE ? 1 : 0;
            std::memcpy(matrices + 16 * s, textureMatrices[s].data(), sizeof(float) * 16);
        }
        glUniform2iv(p.tcIndex, 1, index);
        glUniform2iv(p.tcCamera, 1, camera);
        glUniform2iv(p.tcTransform, 1, transform);
        // Both stage matrices go up in one call from a single run of 32 floats.
        glUniformMatrix4fv(p.texMatrix, 2, GL_FALSE, matrices);
        const auto tf = ArgbToFloats(renderStates[RS_TEXTUREFACTOR]);
        glUniform4f(p.tfactor, tf[0], tf[1], tf[2], tf[3]);
        const auto fc = ArgbToFloats(renderStates[RS_FOGCOLOR]);
        glUniform3f(p.fogColour, fc[0], fc[1], fc[2]);
        glUniform1i(p.alphaTest, renderStates[RS_ALPHATESTENABLE] ? 1 : 0);
        // Left on the 0 to 255 scale, because the fragment stage scales alpha up rather than the
        // reference down.
        glUniform1f(p.alphaRef, static_cast<float>(renderStates[RS_ALPHAREF] & 0xFF));
    }

    // Translates the recorded depth, blend, cull and bias states. Each branch sets the off case
    // too, so nothing carries over from the draw before.
    void ApplyFixedStates() {
        if (renderStates[RS_ZENABLE] && currentDepth) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareFunc(renderStates[RS_ZFUNC]));
        } else {
            // GL does not write depth while the test is disabled, so turning off RS_ZENABLE stops
            // depth writes as well.
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(renderStates[RS_ZWRITEENABLE] && currentDepth ? GL_TRUE : GL_FALSE);
        if (renderStates[RS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            glBlendFunc(BlendFactor(renderStates[RS_SRCBLEND]), BlendFactor(renderStates[RS_DESTBLEND]));
        } else {
            glDisable(GL_BLEND);
        }
        // Every target is stored top first, which mirrors the winding GL sees:
        // what looks clockwise on the screen is counter-clockwise to GL.
        const uint32_t cull = renderStates[RS_CULLMODE];
        if (cull == CULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            // GL_BACK is always the side removed, so the choice lies in what counts as front. For
            // CULL_CCW the front is counter-clockwise to GL, which is clockwise on the screen, and
            // so the faces that look counter-clockwise are dropped.
            glFrontFace(cull == CULL_CCW ? GL_CCW : GL_CW);
        }
        const uint32_t bias = renderStates[RS_ZBIAS];
        if (bias) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // A negative offset brings the surface nearer, so a bias of 2 becomes -2 units and
            // lifts a decal off the wall it lies on.
            glPolygonOffset(0.0f, -static_cast<float>(bias));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }

    // Sets up both texture units on each draw. A disabled stage gets the white texture too, so no
    // unit keeps a texture from an earlier draw. Sampler objects override the filter and wrap
    // settings of the texture bound with them.
    void BindStages(const std::array<StageKey, 2>& stages) {
        for (uint32_t s = 0; s < 2; ++s) {
            glActiveTexture(GL_TEXTURE0 + s);
            const GlTexture* t = stages[s].colourOp == TOP_DISABLE ? nullptr : FindTexture(boundTextures[s]);
            // A stage without a texture reads opaque white.
            glBindTexture(GL_TEXTURE_2D, t ? t->id : whiteTexture);
            const auto& st = stageStates[s];
            const GLuint sampler = samplers[s];
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(st[TSS_ADDRESSU]));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(st[TSS_ADDRESSV]));
            const auto border = ArgbToFloats(st[TSS_BORDERCOLOR]);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border.data());
            // Filters from TEXF_LINEAR upward count as linear, so an anisotropic setting is linear
            // here and gets its extra samples further down.
            const bool magLinear = st[TSS_MAGFILTER] >= TEXF_LINEAR;
            const bool minLinear = st[TSS_MINFILTER] >= TEXF_LINEAR;
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
            // Without a mip filter only the base level is read. Otherwise the minify filter says
            // how to read within a level and the mip filter how to choose between them: linear
            // with TEXF_POINT gives GL_LINEAR_MIPMAP_NEAREST.
            GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
            if (st[TSS_MIPFILTER] == TEXF_POINT)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (st[TSS_MIPFILTER] >= TEXF_LINEAR)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsFloat(st[TSS_MIPMAPLODBIAS]));
            if (limits.anisotropic) {
                const bool anisotropic =
                    st[TSS_MINFILTER] == TEXF_ANISOTROPIC || st[TSS_MAGFILTER] == TEXF_ANISOTROPIC;
                // Set to 1 when not wanted, because the sampler would otherwise keep the amount
                // from an earlier draw.
                const float amount = anisotropic ? std::clamp(static_cast<float>(st[TSS_MAXANISOTROPY]), 1.0f,
                                                              limits.maxAnisotropy)
                                                 : 1.0f;
                glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
            }
            glBindSampler(s, sampler);
        }
        // Leaves unit 0 active, so the texture calls made between draws bind there.
        glActiveTexture(GL_TEXTURE0);
    }

    // A shader reads input register n at location n, in the declaration's order in the vertex.
    void SetDeclarationAttributes(const ShaderDeclaration& declaration, uint32_t stride) {
        // The elements are packed one after another, so each offset is the sum of the sizes before
        // it. The vertex buffer has to be bound already, since the pointers given to GL are
        // offsets into it.
        DisableAttributes();
        size_t offset = 0;
        for (const VertexElement& e : declaration.elements) {
            glEnableVertexAttribArray(e.reg);
            // A colour is four bytes scaled to 0 to 1, taking 4 bytes in the vertex.
            if (e.type == VET_COLOUR) {
                glVertexAttribPointer(e.reg, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<const void*>(offset));
                offset += 4;
            } else {
                // The type's value is one less than its number of floats: a value of 2 means 3
                // floats, or 12 bytes.
                const GLint count = static_cast<GLint>(e.type) + 1;
                glVertexAttribPointer(e.reg, count, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<const void*>(offset));
                offset += 4 * static_cast<size_t>(count);
            }
        }
    }

    // Draws share one vertex array object, so an array left enabled by the last layout would still
    // be read. Input registers must stay below kShaderInputCount to be covered.
    void DisableAttributes() {
        for (GLuint location = 0; location < kShaderInputCount; ++location)
            glDisableVertexAttribArray(location);
    }

    // Walks the vertex in its fixed order: position, normal, diffuse, specular, coordinates. With
    // position, normal, diffuse and one coordinate set the offsets are 0, 12 for the normal, 24
    // and 28, which makes 36 bytes in all. What the code leaves out gets a constant instead of an
    // array.
    void SetFvfAttributes(uint32_t fvf, uint32_t stride) {
        DisableAttributes();
        size_t offset = 0;
        const bool rhw = (fvf & FVF_XYZRHW) != 0;
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(offset));
        offset += rhw ? 16 : 12;
        // The generated shader has no input for normals, so their 12 bytes are only stepped over.
        if (fvf & FVF_NORMAL) offset += 12;
        if (fvf & FVF_DIFFUSE) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                  reinterpret_cast<const void*>(offset));
            offset += 4;
        } else {
            // White leaves the texture colour unchanged when a stage multiplies by diffuse.
            glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        if (fvf & FVF_SPECULAR) {
            glEnableVertexAttribArray(4);
            glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                  reinterpret_cast<const void*>(offset));
            offset += 4;
        } else {
            // Black adds nothing when the specular colour is switched on for vertices without one.
            glVertexAttrib4f(4, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        // Bits 8 to 11 of the code hold the number of coordinate sets. Each is taken as two
        // floats, and sets beyond the second are not read.
        const uint32_t sets = (fvf >> 8) & 0xF;
        for (uint32_t i = 0; i < 2; ++i) {
            if (i < sets) {
                glEnableVertexAttribArray(2 + i);
                glVertexAttribPointer(2 + i, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<const void*>(offset));
                offset += 8;
            } else {
                glVertexAttrib4f(2 + i, 0.0f, 0.0f, 0.0f, 1.0f);
            }
        }
    }
};

} // namespace

std::unique_ptr<Device> MakeGlDevice() {
    return MakeGlDevice(true);
}

// Returns null if there is no display, no probe context or no OpenGL 3.3. The limits are copied
// out while the probe is open, because GL cannot be asked once it is closed. Passing false makes
// DXT textures be unpacked in memory even when the driver could take them compressed.
std::unique_ptr<Device> MakeGlDevice(bool gpuCompression) {
    if (!platform::DisplayIsOpen() || !platform::OpenProbeContext()) return nullptr;
    GlLimits limits;
    // epoxy gives the version as ten times the major number plus the minor, so 33 stands for 3.3.
    const bool usable = epoxy_gl_version() >= 33;
    if (usable) {
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        limits.renderer = renderer ? renderer : "OpenGL";
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits.maxTextureSize);
        glGetIntegerv(GL_MAX_SAMPLES, &limits.maxSamples);
        limits.s3tc = gpuCompression && epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
        limits.anisotropic = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                             epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
        if (limits.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &limits.maxAnisotropy);
    }
    // Closed before the result is looked at, so the probe does not stay open when the driver is
    // too old.
    platform::CloseProbeContext();
    if (!usable) return nullptr;
    return std::make_unique<GlDevice>(std::move(limits));
}

// Returns 0 for a device that is not a GlDevice, since the dynamic_cast then gives null.
uint32_t GlProgramsCreated(Device& device) {
    auto* gl = dynamic_cast<GlDevice*>(&device);
    return gl ? gl->programsCreated : 0;
}

// Forwards to the method of the same name, and returns false for another kind of device without
// touching out.
bool CaptureShaderOutputs(Device& device, ShaderValue shader, const uint8_t* vertices, uint32_t count,
                          uint32_t stride, std::vector<float>& out) {
    auto* gl = dynamic_cast<GlDevice*>(&device);
    return gl && gl->CaptureShaderOutputs(shader, vertices, count, stride, out);
}

} // namespace qv
