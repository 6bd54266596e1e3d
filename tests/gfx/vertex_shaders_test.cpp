// The mesh passes' vertex shaders: the texts the engine writes, the reading
// of the assembly language, its GLSL translation, and the shader table on
// the recording device (built once per slot, a failure boxed once and drawn
// with the vertex format until the next reset).
#include "gfx/gl/shader_glsl.h"
#include "gfx/render_engine.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_shader_code.h"
#include "gfx/vertex_shaders.h"
#include "platform/message_box.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace qv::test {
namespace {

// Outputs cannot be read back, so the position goes through r0 first: the fog needs its z, scaled
// by c90.x and offset by c90.y.
constexpr const char* kFogHead = "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n";
// Without fog nothing reads the position again, so it is written straight to the output.
constexpr const char* kPlainHead = "vs.1.1\nm4x4 oPos,v0,c0\n";

TEST(VertexShaderTexts, FragmentsFollowTheHeadAsTheVariantSays) {
    struct Case {
        // Bit 0 of the variant selects the pre-lit colour in v6 in place of a computed light, and
        // bit 1 doubles the result by adding it to itself. Type 5 shows both: variant 1 moves v6,
        // variant 3 adds v6 to v6.
        int32_t type, variant;
        bool fog;
        std::string want;
    };
    // Texts are compared character by character, so the blank line and the spaces after some
    // commas count. Each entry is a head chosen by the fog flag followed by the type's fragments;
    // type 12 also clamps its light map coordinates between c16 and c17.
    const Case cases[] = {
        // Pre-lit ambient with fog: the whole colour from v6.
        {5, 1, true, std::string(kFogHead) + "mov oD0,v6\n"},
        {5, 3, false, std::string(kPlainHead) + "add oD0,v6,v6\n"},
        // Lit ambient with fog writes the alpha of oD0 after a blank line ...
        {5, 0, true,
         std::string(kFogHead) + "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul oD0.xyz,v5,r2\n"
                                 "\nmov oD0.w,c92.w\n"},
        // ... and never that of oD1; without fog it always does.
        {1, 2, true,
         std::string(kFogHead) + "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\n"
                                 "mul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n"
                                 "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\n"
                                 "add oD1.xyz,r2,r2\nm4x4 oT0,v0,c80\n"},
        {1, 1, false,
         std::string(kPlainHead) + "mov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\nmov oD1,v6\n"
                                   "m4x4 oT0,v0,c80\n"},
        {15, 1, false, std::string(kPlainHead) + "m4x4 oT0,v0,c80\nmov oD0,c92\n"},
        {12, 0, false,
         std::string(kPlainHead) + "m4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n"
                                   "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\n"
                                   "mul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\nmov oT1,v8\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VertexShaderText(c.type, c.variant, c.fog), c.want) << c.type << " " << c.variant;
}

// A caster's text reads only v0 and constants, so one text serves each variant with or without
// fog. The vertex format still has to match the mesh: odd variants use format 10, with a second
// colour in v6, where the even variant 0 uses format 4, with a normal in v3.
TEST(VertexShaderTexts, ShadowCastersHaveOneTextAndTheVariantsDeclarationsDiffer) {
    for (bool fog : {false, true})
        for (int32_t variant = 1; variant < 4; ++variant)
            EXPECT_EQ(VertexShaderText(14, variant, fog), VertexShaderText(14, 0, fog));
    // The position is transformed by the matrix at c80, not the c0 matrix of the ordinary heads.
    EXPECT_EQ(VertexShaderText(14, 0, false), "vs.1.1\nm4x4 oPos,v0,c80\nmov oT0,c95\nmov oD0,c84\n");
    EXPECT_EQ(VertexTypeOfShader(14, 1), 10);
    EXPECT_EQ(VertexTypeOfShader(14, 3), 10);
    EXPECT_EQ(VertexTypeOfShader(14, 0), 4);
    EXPECT_EQ(VertexTypeOfShader(8, 1), 1); // sphere reflection: position, normal, colour
}

TEST(VertexShaderTexts, DeclarationsListTheFormatsRegistersInOrder) {
    // Reduces a declaration to register and type pairs, in the order of its elements, so that a
    // wrong order fails as well as a wrong register.
    const auto regs = [](uint32_t fvf) {
        std::vector<std::pair<int, int>> out;
        for (const VertexElement& e : BuildShaderDeclaration(fvf).elements) out.emplace_back(e.reg, e.type);
        return out;
    };
    // Each kind of data has a fixed register: position 0, normal 3, colours 5 and 6, coordinates
    // from 8. A format without a normal leaves a gap instead of moving the rest down, so shader
    // texts can name registers without knowing the format.
    EXPECT_EQ(regs(FvfOfVertexType(4)),
              (std::vector<std::pair<int, int>>{
                  {0, VET_FLOAT3}, {3, VET_FLOAT3}, {5, VET_COLOUR}, {8, VET_FLOAT2}}));
    EXPECT_EQ(regs(FvfOfVertexType(10)),
              (std::vector<std::pair<int, int>>{
                  {0, VET_FLOAT3}, {5, VET_COLOUR}, {6, VET_COLOUR}, {8, VET_FLOAT2}}));
    // A position with its own w needs four floats instead of three.
    EXPECT_EQ(regs(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX2),
              (std::vector<std::pair<int, int>>{
                  {0, VET_FLOAT4}, {5, VET_COLOUR}, {8, VET_FLOAT2}, {9, VET_FLOAT2}}));
}

TEST(VertexShaderCode, EveryShaderTheEngineWritesAssembles) {
    for (bool fog : {false, true})
        for (int32_t type = 0; type < kVertexShaderTypeCount; ++type)
            for (int32_t variant = 0; variant < 4; ++variant) {
                // Code and error are new for each shader, so nothing left from the previous one
                // can make an empty result look filled.
                VertexShaderCode code;
                std::string error;
                EXPECT_TRUE(AssembleShaderText(VertexShaderText(type, variant, fog), code, error))
                    << type << " " << variant << " " << fog << ": " << error;
                EXPECT_FALSE(code.instructions.empty());
            }
}

TEST(VertexShaderCode, ReadsRegistersMasksSwizzlesAndNegation) {
    VertexShaderCode code;
    std::string error;
    // Blank lines, indentation and spaces after commas are accepted, since the engine's own texts
    // contain some of them.
    ASSERT_TRUE(AssembleShaderText("vs.1.1\n\nsub oD0.xyz, r2.xyz, -v6\n  rsq r3.w, c90.x\nm4x4 oT1,v0,c84\n",
                                   code, error))
        << error;
    ASSERT_EQ(code.instructions.size(), 3u);
    const ShaderInstruction& sub = code.instructions[0];
    EXPECT_EQ(sub.op, ShaderOp::SUB);
    EXPECT_EQ(sub.destination.file, ShaderFile::COLOUR);
    // Mask bits run from x = 1 to w = 8, so xyz is 1 + 2 + 4 = 7 and w alone is 8.
    EXPECT_EQ(sub.destination.mask, 0x7);
    EXPECT_EQ(sub.sources[0].swizzle, (std::array<uint8_t, 4>{0, 1, 2, 2})); // the last repeats
    EXPECT_FALSE(sub.sources[0].negate);
    EXPECT_EQ(sub.sources[1].file, ShaderFile::INPUT);
    EXPECT_EQ(sub.sources[1].index, 6);
    EXPECT_TRUE(sub.sources[1].negate);
    const ShaderInstruction& rsq = code.instructions[1];
    EXPECT_EQ(rsq.destination.mask, 0x8);
    EXPECT_EQ(rsq.sources[0].file, ShaderFile::CONSTANT);
    EXPECT_EQ(rsq.sources[0].index, 90);
    // The rule that the last component repeats turns a single .x into x in all four places.
    EXPECT_EQ(rsq.sources[0].swizzle, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(code.instructions[2].destination.file, ShaderFile::TEXTURE);
    EXPECT_EQ(code.instructions[2].destination.index, 1);
    // The operand names only the first row of the matrix; m4x4 goes on to read c85, c86 and c87.
    EXPECT_EQ(code.instructions[2].sources[1].index, 84);
}

TEST(VertexShaderCode, RefusesWhatIsOutsideTheLanguage) {
    // Apart from the empty text, each entry breaks the rule noted beside it. The limits are exact:
    // m4x4 from c93 would need c93 to c96, so c92 is the last place a matrix can start.
    const char* refused[] = {
        "",
        "mov oPos,v0\n",                   // no header
        "vs.1.0\nmov oPos,v0\n",           // another version
        "vs.1.1\ndp4 oPos,v0,c0\n",        // an instruction the engine never writes
        "vs.1.1\nmov r12,v0\n",            // past the temporaries
        "vs.1.1\nmov oPos,c96\n",          // past the constants
        "vs.1.1\nmov oPos,v16\n",          // past the inputs
        "vs.1.1\nmov oT8,v8\n",            // past the coordinate outputs
        "vs.1.1\nmov r0.yx,v0\n",          // a mask out of order
        "vs.1.1\nmov r0.xq,v0\n",          // not a component
        "vs.1.1\nmov r0,v0.xyzwx\n",       // five components
        "vs.1.1\nmov r0,oPos\n",           // outputs are never read
        "vs.1.1\nmov v0,r0\n",             // inputs are never written
        "vs.1.1\nmov c0,r0\n",             // nor constants
        "vs.1.1\nmad r0,v0,c0\n",          // too few operands
        "vs.1.1\nmov r0,v0,v1\n",          // too many
        "vs.1.1\nm4x4 r0,v0,c93\n",        // the matrix runs past c95
        "vs.1.1\nm4x4 r0,v0,r1\n",         // the matrix is constants
        "vs.1.1\nm4x4 r0,v0,c0.x\n",       // read whole
        "vs.1.1\nmov r0,v0 ; a comment\n", // comments are not part of the engine's texts
    };
    for (const char* text : refused) {
        VertexShaderCode code;
        std::string error;
        EXPECT_FALSE(AssembleShaderText(text, code, error)) << text;
        // A refusal has to come with a message, because the return value alone does not say which
        // line was wrong.
        EXPECT_FALSE(error.empty()) << text;
    }
    VertexShaderCode code;
    std::string error;
    EXPECT_FALSE(AssembleShaderText("vs.1.1\nmov oPos,v0\n\nmul r0,v0\n", code, error));
    EXPECT_EQ(error, "line 4: 'mul' takes 3 operands");
}

// The GLSL of the engine's shaders: one statement per instruction, in the
// language's meaning, ending in the shared position expression.
TEST(VertexShaderGlsl, TranslatesEachInstructionInTheLanguagesMeaning) {
    VertexShaderCode code;
    std::string error;
    // Not a shader the engine draws with: it gathers a matrix product, a scalar result under a
    // mask, a negated source, a repeated component and a masked output in one text.
    ASSERT_TRUE(AssembleShaderText("vs.1.1\nm4x4 oPos,v0,c0\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\n"
                                   "add r3, r3, -r9\nmad oD0.xyz,r0.x,c9,r1\nmov oT0.w, c92.x\n",
                                   code, error));
    const std::string glsl = VertexShaderGlsl(code, BuildShaderDeclaration(FvfOfVertexType(4)));
    // Fragments are searched for separately, so their order is not checked. Format 4 has no second
    // colour, so v6 becomes a constant 0, 0, 0, 1, and an output the text never writes, such as
    // oD1, starts from the same value. rsq takes the absolute value first, as inversesqrt is
    // undefined below zero.
    const char* lines[] = {
        "layout(location = 0) in vec4 a_v0;\n",
        "layout(location = 3) in vec4 a_v3;\n",
        "    vec4 v5 = a_v5.zyxw;\n", // colour bytes blue, green, red, alpha
        "    vec4 v6 = vec4(0.0, 0.0, 0.0, 1.0);\n",
        "    vec4 oD1 = vec4(0.0, 0.0, 0.0, 1.0);\n",
        "    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n",
        "    r3.w = (vec4(dot(r8.xyz, r8.xyz))).w;\n",
        "    r3.w = (vec4(inversesqrt(abs(r3.wwww.w)))).w;\n",
        "    r3 = r3 + (-r9);\n",
        "    oD0.xyz = (r0.xxxx * c[9] + r1).xyz;\n",
        "    oT0.w = (c[92].xxxx).w;\n",
        "    v_diffuse = clamp(oD0, 0.0, 1.0);\n",
        "    v_specular = clamp(oD1, 0.0, 1.0);\n",
        "    v_fog = clamp(oFog.x, 0.0, 1.0);\n",
    };
    for (const char* line : lines) EXPECT_NE(glsl.find(line), std::string::npos) << line << "\n" << glsl;
    EXPECT_EQ(glsl.find("a_v6"), std::string::npos); // not declared: never an attribute
    const std::string ending = std::string(kGlslPositionExpression) + "}\n";
    EXPECT_EQ(glsl.substr(glsl.size() - ending.size()), ending);
    // The qualifier makes the same position expression give identical results in different
    // programs, so passes drawn over the same mesh meet at equal depths.
    EXPECT_NE(glsl.find("invariant gl_Position;"), std::string::npos);
}

class VertexShaderTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces the message box with a recorder that answers Ok at once, so a failure can be
        // counted and no dialog waits for a user.
        platform::SetMessageBoxBackend([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(std::string(r.caption) + ": " + r.text);
            return std::optional<platform::MessageBoxAnswer>(platform::MessageBoxAnswer::Ok);
        });
    }
    // The backend holds a pointer to the fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { platform::SetMessageBoxBackend({}); }

    // Counts log lines that start with the prefix; rfind from position 0 can match only there. The
    // log is held in a local so that both iterators belong to the same container.
    size_t Count(const std::string& prefix) {
        const auto log = engine.Device().Log();
        return static_cast<size_t>(std::count_if(
            log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }

    RecordingEngine engine;
    std::vector<std::string> boxes;
};

TEST_F(VertexShaderTable, BuildsEachSlotOnceAndRebuildsAfterTheReset) {
    ASSERT_TRUE(engine.Create());
    // Drops what creating the engine logged, so the counts below cover only this test's calls.
    engine.Device().ClearLog();
    SelectVertexShader(5, true, false);
    // The first flag of SelectVertexShader is bit 0 of the variant and the second is bit 1, so (5,
    // true, false) is slot (5, 1).
    const ShaderValue shader = VertexShaderFor(5, 1);
    EXPECT_TRUE(IsShaderHandle(shader));
    SelectVertexShader(5, true, false);
    SelectVertexShader(5, false, false); // another variant: another shader
    EXPECT_EQ(Count("CreateVertexShader 4 elements"), 2u);
    // The repeated selection neither built the shader again nor bound it again; the handle is
    // logged in hexadecimal.
    EXPECT_EQ(Count("SetVertexShader 0x" + (std::stringstream() << std::hex << shader).str()), 1u);
    DeleteAllVertexShaders();
    EXPECT_EQ(Count("DeleteVertexShader"), 2u);
    SelectVertexShader(5, true, false);
    // The log was not cleared, so this is the two earlier creations plus the rebuild of the
    // emptied slot.
    EXPECT_EQ(Count("CreateVertexShader"), 3u);
    EXPECT_TRUE(boxes.empty());
    // The shader table outlives the fixture, so it is emptied while the device that made the
    // handles still exists.
    DeleteAllVertexShaders();
}

TEST_F(VertexShaderTable, AFailedShaderIsBoxedOnceAndDrawsWithTheVertexFormatUntilTheReset) {
    ASSERT_TRUE(engine.Create());
    engine.Device().FailCreationNumber(1);
    SelectVertexShader(0, false, true);
    SelectVertexShader(0, false, true);
    // A slot holds either a shader handle or a vertex format code. After the failure it keeps the
    // format, so the second selection neither retries nor opens another box.
    EXPECT_EQ(VertexShaderFor(0, 2), FvfOfVertexType(4));
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not create vertex shader: UNKNOWN ERROR"});
    DeleteAllVertexShaders();
    // The reset forgets the failure. VertexShaderFor fills the empty slot itself, and this time
    // creation succeeds, as only the first was set to fail.
    EXPECT_TRUE(IsShaderHandle(VertexShaderFor(0, 2)));
    // A text outside the language never reaches the device.
    engine.Device().ClearLog();
    // The assembler refuses dp4, so the call returns the format of the vertex type given as its
    // last argument.
    EXPECT_EQ(
        AssembleVertexShader("vs.1.1\ndp4 oPos,v0,c0\n", BuildShaderDeclaration(FvfOfVertexType(10)), 10),
        FvfOfVertexType(10));
    // Texts that do not assemble are reported as a compile error, distinct from the creation error
    // above.
    EXPECT_EQ(boxes.back(), "Could not compile vertex shader: D3DXERR_INVALIDDATA");
    EXPECT_EQ(Count("CreateVertexShader"), 0u);
    DeleteAllVertexShaders();
}

} // namespace
} // namespace qv::test
