// The engine's vertex shaders on the OpenGL device, in pixels: a shader draws
// the picture the fixed-function path draws from the same vertices, lights and
// clamps as the assembly language says, fogs by its own factor, meets another
// shader's depth exactly, and adds the specular colour; every shader the
// engine writes links and computes what its text means (against a CPU
// reading of the text); a text outside the language is refused.
#include "gfx/device_contract.h"
#include "gfx/gl/gl_device.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_shader_code.h"
#include "gfx/vertex_shaders.h"
#include "tests/gl/gl_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qv::test {
namespace {

// Vertex type 10: position, diffuse, specular, one coordinate pair.
struct PreLitVertex {
    // The struct is handed to the device as raw bytes with sizeof as its stride, so the order and
    // size of the fields are the layout: 12 + 8 + 8 = 28 bytes without padding.
    float x, y, z;
    // Both are 0xAARRGGBB; the shaders read diffuse as v5 and specular as v6.
    uint32_t diffuse, specular;
    float u, v;
};
// Vertex type 4: position, normal, diffuse, one coordinate pair.
struct LitVertex {
    // The same rule as above: 12 + 12 + 4 + 8 = 36 bytes, in the order vertex type 4 expects.
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};

// Two triangles sharing the edge 0-2, so a quad's corners must be listed in order around its rim.
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 2, 3, 0};

// Row-major product for row vectors: `a` is applied first, then `b`. The result is summed into, so
// it has to start at zero.
DeviceMatrix Product(const DeviceMatrix& a, const DeviceMatrix& b) {
    DeviceMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

class GlShaders : public GlTest {
protected:
    // Creates the engine's shader for one type, variant and fog choice. Declaration and text have
    // to come from the same pair, or the registers would be filled from the wrong vertex fields. A
    // failure is reported but does not stop the test; the caller deletes the shader.
    ShaderValue Shader(int32_t type, int32_t variant, bool fog) {
        const int32_t vertexType = VertexTypeOfShader(type, variant);
        ShaderValue shader = 0;
        EXPECT_EQ(device->CreateVertexShader(BuildShaderDeclaration(FvfOfVertexType(vertexType)),
                                             VertexShaderText(type, variant, fog), shader),
                  DeviceResult::OK)
            << type << " " << variant << " " << fog;
        EXPECT_TRUE(IsShaderHandle(shader));
        return shader;
    }
    void Constant(uint32_t reg, float x, float y, float z, float w) {
        const float c[4] = {x, y, z, w};
        device->SetVertexShaderConstant(reg, c, 1);
    }
    // World x view x projection on the device for FVF draws and, transposed,
    // in c0-c3 for shaders.
    void Transforms(const DeviceMatrix& world, const DeviceMatrix& view, const DeviceMatrix& projection) {
        device->SetTransform(TS_WORLD, world);
        device->SetTransform(TS_VIEW, view);
        device->SetTransform(TS_PROJECTION, projection);
        const DeviceMatrix m = Product(Product(world, view), projection);
        // Register j takes column j of the matrix, so the dot product of a row-vector position
        // with c[j] is clip component j. Under PerspectiveView c0 becomes (1.5, 0, 0, 0.3): the
        // world shift 0.2 scaled by 1.5 ends in w.
        for (uint32_t j = 0; j < 4; ++j) Constant(j, m[j], m[4 + j], m[8 + j], m[12 + j]);
    }
    void PerspectiveView() {
        const DeviceMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Moves the model 0.2 to the right and 3 away from the eye, which puts LeaningQuad at view
        // depths 2.5 to 4.5.
        const DeviceMatrix world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.2f, 0, 3, 1};
        const float q = 100.0f / (100.0f - 0.5f);
        // Clip w is the view depth z and clip z is q (z - 0.5), so depth runs from 0 at z = 0.5 to
        // 1 at z = 100.
        const DeviceMatrix projection{1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, q, 1, 0, 0, -q * 0.5f, 0};
        Transforms(world, identity, projection);
    }
    void IdentityView() {
        // With three identities a vertex position is already its clip position with w = 1: x and y
        // span the view from -1 to 1, and z is the depth itself.
        const DeviceMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Transforms(identity, identity, identity);
    }
    // A plane leaning away from the eye, in distinct colours at its corners.
    std::vector<PreLitVertex> LeaningQuad() {
        // Each corner carries one colour in both fields, so the picture does not depend on which
        // of the two a shader passes on.
        return {{-1, -1, -0.5f, 0xFFFF0000u, 0xFFFF0000u, 0, 1},
                {1, -1, -0.5f, 0xFF00FF00u, 0xFF00FF00u, 1, 1},
                {1, 1, 1.5f, 0xFF0000FFu, 0xFF0000FFu, 1, 0},
                {-1, 1, 1.5f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}};
    }
    template <typename Vertex> void DrawQuad(const std::vector<Vertex>& v, ShaderValue shader) {
        // The stride comes from the C++ type, so `Vertex` must match the vertex type behind
        // `shader`, which may be a shader handle or an FVF code.
        DrawBytes(v.data(), v.size() * sizeof(Vertex), kQuadIndices, shader, sizeof(Vertex));
    }
};

// Pixels differing by more than 8 in a channel.
size_t Differing(const std::vector<Rgba>& a, const std::vector<Rgba>& b) {
    // Compares index by index over the length of `a`; `b` must be at least as long.
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Near(a[i], b[i], 8)) ++n;
    return n;
}

TEST_F(GlShaders, AShaderDrawsTheFixedFunctionPicture) {
    // A textured, perspective-drawn plane: the plain pre-lit shader (colour
    // and coordinates passed on) against the same vertices through the FVF path.
    std::vector<uint8_t> checker;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The value goes into both the first and the third byte, so a texel looks the same
            // whichever of red and blue is stored first.
            const uint8_t c = ((x + y) & 1) ? 0xFF : 0x40;
            checker.insert(checker.end(), {c, 0x80, c, 0xFF});
        }
    const TextureHandle t = Texture(4, 4, FMT_A8R8G8B8, checker);
    device->SetTexture(0, t);
    PerspectiveView();
    const std::vector<PreLitVertex> quad = LeaningQuad();
    DrawQuad(quad, FvfOfVertexType(10));
    const std::vector<Rgba> fixed = ReadBack();
    // Wipes the first picture; otherwise a shader that drew nothing would leave the fixed-function
    // pixels in place and pass the comparison.
    Clear(0xFF000000u);
    const ShaderValue shader = Shader(0, 1, false);
    DrawQuad(quad, shader);
    const std::vector<Rgba> shaded = ReadBack();
    // Half a percent of the pixels may differ, which leaves room for edge pixels that the two
    // paths round differently.
    EXPECT_LE(Differing(fixed, shaded), fixed.size() / 200);
    // The picture is there: the plane covers the middle, not the corners.
    EXPECT_FALSE(Near(shaded[64 * kSize + 64], {0, 0, 0}));
    EXPECT_TRUE(Near(shaded[0], {0, 0, 0}));
    device->DeleteVertexShader(shader);
    device->Release(t);
}

TEST_F(GlShaders, FogFollowsTheShadersFactorAsTheFixedFunctionFogDoes) {
    // View depth = clip depth here, so the fog head's factor equals the
    // fixed-function one: both fade the quad from clear to all fog.
    device->SetTexture(0, {});
    IdentityView();
    device->SetRenderState(RS_FOGENABLE, 1);
    device->SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
    device->SetRenderState(RS_FOGCOLOR, 0x2040FF);
    // Render states are 32-bit integers, so the fog distances travel as the bit pattern of the
    // float.
    device->SetRenderState(RS_FOGSTART, FloatBits(0.0f));
    // Start 0 and end 1 make the linear factor (1 - d) / (1 - 0) = 1 - d: 1 (no fog) at the quad's
    // top edge, where z is 0, and 0 (all fog) at its bottom, where z is 1.
    device->SetRenderState(RS_FOGEND, FloatBits(1.0f));
    // The shader's fog comes from this constant and not from the start and end states, so it has
    // to describe the same line, slope -1 and offset 1, for the two pictures to agree.
    Constant(90, -1.0f, 1.0f, 0.5f, 0.0f);
    // The yellow stands in both colour fields because the FVF draw shows the diffuse colour while
    // the shader below outputs v6, the specular one.
    const std::vector<PreLitVertex> quad = {{-1, 1, 0, 0xFFFFFF00u, 0xFFFFFF00u, 0, 0},
                                            {1, 1, 0, 0xFFFFFF00u, 0xFFFFFF00u, 0, 0},
                                            {1, -1, 1, 0xFFFFFF00u, 0xFFFFFF00u, 0, 0},
                                            {-1, -1, 1, 0xFFFFFF00u, 0xFFFFFF00u, 0, 0}};
    DrawQuad(quad, FvfOfVertexType(10));
    const std::vector<Rgba> fixed = ReadBack();
    Clear(0xFF000000u);
    const ShaderValue shader = Shader(5, 1, true); // the pre-lit ambient: oD0 = v6
    DrawQuad(quad, shader);
    const std::vector<Rgba> shaded = ReadBack();
    EXPECT_LE(Differing(fixed, shaded), fixed.size() / 200);
    // Rows 2 and 125 lie a little inside the ends of the ramp, so a trace of the other colour is
    // mixed in; the tolerance of 6 covers it.
    EXPECT_TRUE(Near(shaded[2 * kSize + 64], {255, 255, 0}, 6));        // near the top: clear
    EXPECT_TRUE(Near(shaded[125 * kSize + 64], {0x20, 0x40, 0xFF}, 6)); // near the bottom: fog
    device->DeleteVertexShader(shader);
}

TEST_F(GlShaders, LightingFollowsTheConstantsAndColoursClamp) {
    // The lit ambient: oD0.rgb = v5 x (c8 + (n . c7) c9), alpha c92.w.
    device->SetTexture(0, {});
    IdentityView();
    // The light direction equals the normal of each vertex below, so n . c7 is 1 and the colour
    // becomes v5 x (c8 + c9).
    Constant(7, 0, 0, 1, 0);
    Constant(92, 1, 1, 1, 1);
    const ShaderValue shader = Shader(5, 0, false);
    struct Case {
        float ambient, slope;
        Rgba want; // of the colour (200, 100, 40)
    };
    // First case: 0.5 + 0.25 = 0.75, which turns (200, 100, 40) into (150, 75, 30). Second: a
    // factor of 2 gives (400, 200, 80), and only red passes 255 and is cut.
    const Case cases[] = {
        {0.5f, 0.25f, {150, 75, 30}},
        {1.0f, 1.0f, {255, 200, 80}}, // doubled: red clamps at 1
        {-1.0f, 0.0f, {0, 0, 0}},     // negative: clamps at 0
    };
    for (const Case& c : cases) {
        Clear(0xFF000000u);
        // Constants are device state read at draw time, so one shader serves all the cases without
        // being rebuilt.
        Constant(8, c.ambient, c.ambient, c.ambient, 1);
        Constant(9, c.slope, c.slope, c.slope, 0);
        // 0xC86428 is (200, 100, 40), the colour the table's results are worked out from.
        const std::vector<LitVertex> quad = {{-1, 1, 0.5f, 0, 0, 1, 0xFFC86428u, 0, 0},
                                             {1, 1, 0.5f, 0, 0, 1, 0xFFC86428u, 0, 0},
                                             {1, -1, 0.5f, 0, 0, 1, 0xFFC86428u, 0, 0},
                                             {-1, -1, 0.5f, 0, 0, 1, 0xFFC86428u, 0, 0}};
        DrawQuad(quad, shader);
        EXPECT_TRUE(Near(Pixel(64, 64), c.want)) << c.ambient << " " << c.slope;
    }
    device->DeleteVertexShader(shader);
}

TEST_F(GlShaders, AnEqualPassOfAnotherShaderCoversTheFirstExactly) {
    device->SetTexture(0, {});
    PerspectiveView();
    Constant(80, 0, 0, 0, 0);
    Constant(81, 0, 0, 0, 0);
    Constant(82, 0, 0, 0, 0);
    Constant(83, 0, 0, 0, 0);
    Constant(92, 1, 1, 1, 1);
    device->SetRenderState(RS_ZENABLE, 1);
    device->SetRenderState(RS_ZWRITEENABLE, 1);
    // The first pass has to write its depth, since the second is tested against it.
    device->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    const ShaderValue first = Shader(0, 1, true);
    const ShaderValue second = Shader(15, 1, false); // white, no fog head: another text
    const std::vector<PreLitVertex> quad = LeaningQuad();
    DrawQuad(quad, first);
    const std::vector<Rgba> before = ReadBack();
    // Now a pixel passes only if the second shader arrives at exactly the stored depth. A
    // difference in the last bit of the position arithmetic would leave holes showing the first
    // colours.
    device->SetRenderState(RS_ZFUNC, CMP_EQUAL);
    DrawQuad(quad, second);
    const std::vector<Rgba> after = ReadBack();
    size_t covered = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        // Tolerance 0 makes every pixel that is not pure black count as drawn. This works because
        // the quad's corner colours never blend to black.
        const bool drawn = !Near(before[i], {0, 0, 0}, 0);
        if (drawn) ++covered;
        // Checks both directions: each pixel of the first pass is now pure white, and no pixel
        // outside it has been touched.
        ASSERT_TRUE(Near(after[i], drawn ? Rgba{255, 255, 255} : Rgba{0, 0, 0}, 0)) << i;
    }
    // Without this an empty picture would pass the loop. The quad projects to a trapezoid 1.2 wide
    // at the bottom, 0.67 at the top and 0.93 high, about 22 percent of the 2 x 2 view, well above
    // the eighth asked for.
    EXPECT_GT(covered, after.size() / 8);
    device->DeleteVertexShader(first);
    device->DeleteVertexShader(second);
}

TEST_F(GlShaders, TheSpecularColourIsAStageArgumentAndAddsWhenEnabled) {
    device->SetTexture(0, {});
    IdentityView();
    // Pre-lit shadowed part: oD0 = v5 - v6, oD1 = v6 (type 1).
    const ShaderValue shader = Shader(1, 1, false);
    // The shader splits this into oD0 = C08040 - 402010 = 806030 and oD1 = 402010, so diffuse,
    // specular and their sum are three different colours and a mixed-up argument shows.
    const std::vector<PreLitVertex> quad = {{-1, 1, 0.5f, 0xFFC08040u, 0xFF402010u, 0, 0},
                                            {1, 1, 0.5f, 0xFFC08040u, 0xFF402010u, 0, 0},
                                            {1, -1, 0.5f, 0xFFC08040u, 0xFF402010u, 0, 0},
                                            {-1, -1, 0.5f, 0xFFC08040u, 0xFF402010u, 0, 0}};
    struct Case {
        uint32_t op, arg1, arg2, specularEnable;
        Rgba want;
    };
    // The last two cases reach C08040 by different routes: the third adds inside the texture
    // stage, the fourth selects diffuse alone and lets the specular enable add oD1 after the
    // stages.
    const Case cases[] = {
        {TOP_SELECTARG1, TA_DIFFUSE, TA_CURRENT, 0, {0x80, 0x60, 0x30}},
        {TOP_SELECTARG1, TA_SPECULAR, TA_CURRENT, 0, {0x40, 0x20, 0x10}},
        {TOP_ADD, TA_DIFFUSE, TA_SPECULAR, 0, {0xC0, 0x80, 0x40}},
        {TOP_SELECTARG1, TA_DIFFUSE, TA_CURRENT, 1, {0xC0, 0x80, 0x40}},
    };
    for (const Case& c : cases) {
        Clear(0xFF000000u);
        // Stage and render states persist between draws, so each case sets all four values,
        // including those its operation ignores.
        device->SetTextureStageState(0, TSS_COLOROP, c.op);
        device->SetTextureStageState(0, TSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, TSS_COLORARG2, c.arg2);
        device->SetRenderState(RS_SPECULARENABLE, c.specularEnable);
        DrawQuad(quad, shader);
        EXPECT_TRUE(Near(Pixel(64, 64), c.want)) << c.op << " " << c.arg1 << " " << c.specularEnable;
        // The FVF path reads the vertex's own specular colour the same way.
        Clear(0xFF000000u);
        std::vector<PreLitVertex> fixed = quad;
        // No shader subtracts here, so the vertices carry the difference 806030 already; the same
        // expected colours then hold for the FVF path.
        for (PreLitVertex& v : fixed) v.diffuse = 0xFF806030u;
        DrawQuad(fixed, FvfOfVertexType(10));
        EXPECT_TRUE(Near(Pixel(64, 64), c.want))
            << "FVF " << c.op << " " << c.arg1 << " " << c.specularEnable;
    }
    device->DeleteVertexShader(shader);
}

TEST_F(GlShaders, EveryShaderTheEngineWritesLinksAndATextOutsideTheLanguageIsRefused) {
    device->SetTexture(0, {});
    IdentityView();
    const uint32_t before = GlProgramsCreated(*device);
    uint32_t draws = 0;
    for (bool fog : {false, true})
        for (int32_t type = 0; type < kVertexShaderTypeCount; ++type)
            for (int32_t variant = 0; variant < 4; ++variant) {
                const uint32_t stride = StrideOfVertexType(VertexTypeOfShader(type, variant));
                // All-zero vertices are enough: the four corners coincide and cover no pixel, and
                // the draw serves only to make the device use the shader.
                const std::vector<uint8_t> vertices(4 * stride, 0);
                const ShaderValue shader = Shader(type, variant, fog);
                DrawBytes(vertices.data(), vertices.size(), kQuadIndices, shader, stride);
                device->DeleteVertexShader(shader);
                ++draws;
            }
    // Asks for exactly one new program per combination, 2 x kVertexShaderTypeCount x 4 in all, so
    // no combination may go without its own.
    EXPECT_EQ(GlProgramsCreated(*device) - before, draws);
    ShaderValue refused = 0;
    // dp4 is not among the operations Interpret knows; the text must be refused as a whole and no
    // handle given out.
    EXPECT_EQ(device->CreateVertexShader(BuildShaderDeclaration(FvfOfVertexType(4)),
                                         "vs.1.1\ndp4 oPos,v0,c0\n", refused),
              DeviceResult::FAILED);
    EXPECT_EQ(refused, 0u);
}

// --- the assembly's meaning, on the CPU -----------------------------------------------
using Vec4 = std::array<float, 4>;

// What a shader can read but not write. Temporaries are left out because they belong to a single
// run and live in Interpret.
struct Registers {
    std::array<Vec4, kShaderInputCount> v{};
    std::array<Vec4, kShaderConstantCount> c{};
};

// Fetches one operand: swizzle[i] names the component that lands in slot i, so {3, 3, 3, 3}
// spreads w over all four, and the sign is applied afterwards. A file that is neither input nor
// constant is taken as a temporary.
Vec4 Read(const ShaderSource& s, const Registers& in, const std::array<Vec4, kShaderTempCount>& r) {
    const Vec4& reg = s.file == ShaderFile::INPUT      ? in.v[s.index]
                      : s.file == ShaderFile::CONSTANT ? in.c[s.index]
                                                       : r[s.index];
    Vec4 out;
    for (int i = 0; i < 4; ++i) out[i] = s.negate ? -reg[s.swizzle[i]] : reg[s.swizzle[i]];
    return out;
}

// The 17 captured floats of one vertex: position (x, -y, 2z - w, w), the
// clamped colours, both coordinate pairs and the clamped fog factor.
std::vector<float> Interpret(const VertexShaderCode& code, const Registers& in) {
    std::array<Vec4, kShaderTempCount> r{};
    // Outputs start at (0, 0, 0, 1), the value expected from the device for components the text
    // never writes.
    Vec4 position{0, 0, 0, 1}, fog{0, 0, 0, 1};
    std::array<Vec4, kShaderColourCount> colour;
    std::array<Vec4, kShaderTextureCount> texture;
    colour.fill({0, 0, 0, 1});
    texture.fill({0, 0, 0, 1});
    for (const ShaderInstruction& op : code.instructions) {
        const Vec4 a = Read(op.sources[0], in, r);
        // Operands the instruction lacks become zeros, so the switch can name b and c without
        // checking the count.
        const Vec4 b = op.sourceCount > 1 ? Read(op.sources[1], in, r) : Vec4{};
        const Vec4 c = op.sourceCount > 2 ? Read(op.sources[2], in, r) : Vec4{};
        // The result is completed before anything is stored, so an instruction may use one
        // register as both source and destination.
        Vec4 result{};
        for (int i = 0; i < 4; ++i) {
            switch (op.op) {
            case ShaderOp::MOV:
                result[i] = a[i];
                break;
            case ShaderOp::ADD:
                result[i] = a[i] + b[i];
                break;
            case ShaderOp::SUB:
                result[i] = a[i] - b[i];
                break;
            case ShaderOp::MUL:
                result[i] = a[i] * b[i];
                break;
            case ShaderOp::MAD:
                result[i] = a[i] * b[i] + c[i];
                break;
            case ShaderOp::DP3:
                // Dot products yield one scalar, repeated in every component; the write mask
                // decides where it goes.
                result[i] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
                break;
            case ShaderOp::MAX:
                result[i] = std::max(a[i], b[i]);
                break;
            case ShaderOp::MIN:
                result[i] = std::min(a[i], b[i]);
                break;
            case ShaderOp::RSQ:
                // Takes w of the swizzled operand and drops its sign: 4 and -4 both give 0.5, and
                // 0 gives infinity.
                result[i] = 1.0f / std::sqrt(std::fabs(a[3]));
                break;
            case ShaderOp::M4X4: {
                // The second source names only the first of four consecutive constants; component
                // i of the result uses constant index + i, so index + 3 must still lie within the
                // array.
                const Vec4& row = in.c[op.sources[1].index + i];
                result[i] = a[0] * row[0] + a[1] * row[1] + a[2] * row[2] + a[3] * row[3];
                break;
            }
            }
        }
        const ShaderDestination& d = op.destination;
        Vec4& target = d.file == ShaderFile::TEMP       ? r[d.index]
                       : d.file == ShaderFile::POSITION ? position
                       : d.file == ShaderFile::COLOUR   ? colour[d.index]
                       : d.file == ShaderFile::TEXTURE  ? texture[d.index]
                                                        : fog;
        for (int i = 0; i < 4; ++i)
            if (d.mask & (1u << i)) target[i] = result[i];
    }
    const auto clamp01 = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
    // Matches the change to OpenGL clip space: y is turned over, and depth from 0..w is stretched
    // to -w..w, so z = 0 gives -w and z = w gives w.
    std::vector<float> out = {position[0], -position[1], 2 * position[2] - position[3], position[3]};
    // The order must follow the captured layout: 4 position floats, 8 for the two colours, 4 for
    // two coordinate pairs and 1 for fog, 17 in all.
    for (const Vec4& c : colour)
        for (float x : c) out.push_back(clamp01(x));
    for (int t = 0; t < 2; ++t) out.insert(out.end(), {texture[t][0], texture[t][1]});
    out.push_back(clamp01(fog[0]));
    return out;
}

TEST_F(GlShaders, EveryProgramComputesWhatItsAssemblyTextMeans) {
    // Random vertices and constants through each shader the engine writes,
    // read back by transform feedback, against the text run on the CPU.
    uint32_t seed = 12345;
    const auto random = [&seed](float low, float high) {
        // The unsigned product wraps modulo 2^32, which is well defined, and the fixed seed
        // repeats the same values on every run. The upper 24 bits fit a float exactly and give a
        // fraction from 0 to just below 1.
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    Registers in;
    // The counter is a uint8_t, so kShaderConstantCount must stay below 256 or the loop would
    // never end.
    for (uint8_t n = 0; n < kShaderConstantCount; ++n) {
        for (float& x : in.c[n]) x = random(-2.0f, 2.0f);
        // The device gets the same values as the CPU registers. They are set once, and all the
        // shaders below run on them.
        device->SetVertexShaderConstant(n, in.c[n].data(), 1);
    }
    constexpr uint32_t kVertices = 8;
    for (bool fog : {false, true})
        for (int32_t type = 0; type < kVertexShaderTypeCount; ++type)
            for (int32_t variant = 0; variant < 4; ++variant) {
                // Built exactly as Shader() builds it, so the bytes laid out here land in the
                // registers the device's shader reads.
                const ShaderDeclaration declaration =
                    BuildShaderDeclaration(FvfOfVertexType(VertexTypeOfShader(type, variant)));
                const std::string text = VertexShaderText(type, variant, fog);
                VertexShaderCode code;
                std::string error;
                ASSERT_TRUE(AssembleShaderText(text, code, error)) << error;
                // Vertices in the declaration's layout, and the registers they fill.
                std::vector<uint8_t> bytes;
                // Each vertex starts from a copy of `in`, so it already holds the shared
                // constants; only its inputs are filled below.
                std::vector<Registers> registers(kVertices, in);
                for (uint32_t k = 0; k < kVertices; ++k) {
                    // Inputs the declaration does not supply read as (0, 0, 0, 1). A two-float
                    // element therefore keeps z = 0 and w = 1.
                    for (Vec4& v : registers[k].v) v = {0, 0, 0, 1};
                    for (const VertexElement& e : declaration.elements) {
                        Vec4& v = registers[k].v[e.reg];
                        if (e.type == VET_COLOUR) {
                            const uint8_t bgra[4] = {
                                static_cast<uint8_t>(random(0, 255)), static_cast<uint8_t>(random(0, 255)),
                                static_cast<uint8_t>(random(0, 255)), static_cast<uint8_t>(random(0, 255))};
                            bytes.insert(bytes.end(), bgra, bgra + 4);
                            // Colours lie in memory as B, G, R, A but reach the register as r, g,
                            // b, a scaled to 0..1, hence the swapped indices 2, 1, 0, 3.
                            v = {bgra[2] / 255.0f, bgra[1] / 255.0f, bgra[0] / 255.0f, bgra[3] / 255.0f};
                            continue;
                        }
                        // For the float types the enum's value is the component count less one, so
                        // the loop runs type + 1 times: value 0 writes one float, value 2 writes
                        // three.
                        for (int i = 0; i <= static_cast<int>(e.type); ++i) {
                            v[i] = random(-2.0f, 2.0f);
                            // Uploads the very bits stored in the CPU register, so any difference
                            // found later comes from the shader's arithmetic and not from its
                            // input.
                            const auto* raw = reinterpret_cast<const uint8_t*>(&v[i]);
                            bytes.insert(bytes.end(), raw, raw + 4);
                        }
                    }
                }
                // Every vertex appends the same elements, so the division leaves no remainder and
                // the stride follows from what was written.
                const uint32_t stride = static_cast<uint32_t>(bytes.size() / kVertices);
                ShaderValue shader = Shader(type, variant, fog);
                std::vector<float> captured;
                ASSERT_TRUE(CaptureShaderOutputs(*device, shader, bytes.data(), kVertices, stride, captured));
                device->DeleteVertexShader(shader);
                for (uint32_t k = 0; k < kVertices; ++k) {
                    // Runs the assembled text on this vertex's registers; its 17 floats line up
                    // one to one with the captured block that starts at k *
                    // kCapturedFloatsPerVertex.
                    const std::vector<float> want = Interpret(code, registers[k]);
                    for (uint32_t i = 0; i < kCapturedFloatsPerVertex; ++i) {
                        const float got = captured[k * kCapturedFloatsPerVertex + i];
                        // The allowance grows with the value, since float error does too: 0.001
                        // around 0, 0.051 around 50.
                        ASSERT_NEAR(got, want[i], 1e-3f * (1.0f + std::fabs(want[i])))
                            << "type " << type << " variant " << variant << " fog " << fog << " vertex " << k
                            << " output float " << i << "\n"
                            << text;
                    }
                }
            }
}

} // namespace
} // namespace qv::test
