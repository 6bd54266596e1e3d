/*
 * Writes a vertex shader's instruction list out as one GLSL text, one statement for each
 * instruction. The main function gets a local variable for each register, and the statements read
 * and write those locals under the names RegisterName gives, so the declarations and RegisterName
 * must agree. The results gather in the output locals and reach the program's real outputs at the
 * end of main.
 */
#include "gfx/gl/shader_glsl.h"

namespace qv {
namespace {

constexpr char kComponents[] = "xyzw";

// Position and fog are single registers, so their index is ignored.
std::string RegisterName(ShaderFile file, uint8_t index) {
    switch (file) {
    case ShaderFile::INPUT:
        return "v" + std::to_string(index);
    case ShaderFile::CONSTANT:
        return "c[" + std::to_string(index) + "]";
    case ShaderFile::TEMP:
        return "r" + std::to_string(index);
    case ShaderFile::POSITION:
        return "oPos";
    case ShaderFile::COLOUR:
        return "oD" + std::to_string(index);
    case ShaderFile::TEXTURE:
        return "oT" + std::to_string(index);
    case ShaderFile::FOG:
        return "oFog";
    }
    return "";
}

// Temporary 1 with swizzle 0, 0, 0, 0 and negation becomes (-r1.xxxx). The brackets let Expression
// add a suffix such as .xyz to the negated value as a whole.
std::string SourceText(const ShaderSource& s) {
    std::string text = RegisterName(s.file, s.index);
    if (s.swizzle != std::array<uint8_t, 4>{0, 1, 2, 3}) {
        text += '.';
        for (uint8_t c : s.swizzle) text += kComponents[c];
    }
    return s.negate ? "(-" + text + ")" : text;
}

// Each case yields a four-component value, with scalar results spread over all four, because
// Statement may pick components from it by the write mask.
std::string Expression(const ShaderInstruction& in) {
    const std::string a = SourceText(in.sources[0]);
    const std::string b = in.sourceCount > 1 ? SourceText(in.sources[1]) : "";
    const std::string c = in.sourceCount > 2 ? SourceText(in.sources[2]) : "";
    switch (in.op) {
    case ShaderOp::MOV:
        return a;
    case ShaderOp::ADD:
        return a + " + " + b;
    case ShaderOp::SUB:
        return a + " - " + b;
    case ShaderOp::MUL:
        return a + " * " + b;
    case ShaderOp::MAD:
        return a + " * " + b + " + " + c;
    case ShaderOp::DP3:
        return "vec4(dot(" + a + ".xyz, " + b + ".xyz))";
    case ShaderOp::MAX:
        return "max(" + a + ", " + b + ")";
    case ShaderOp::MIN:
        return "min(" + a + ", " + b + ")";
    // The .w is taken after the swizzle: a source r1.xxxx gives r1.xxxx.w, which is r1.x.
    case ShaderOp::RSQ:
        // Of the absolute value, as the assembly language defines it.
        return "vec4(inversesqrt(abs(" + a + ".w)))";
    // The second source names the first of four consecutive constant rows: index 4 gives the dot
    // products with c[4] to c[7]. Its swizzle and sign are not used.
    case ShaderOp::M4X4: {
        std::string rows;
        for (int i = 0; i < 4; ++i)
            rows += std::string(i ? ", " : "") + "dot(" + a + ", c[" +
                    std::to_string(in.sources[1].index + i) + "])";
        return "vec4(" + rows + ")";
    }
    }
    return a;
}

std::string Statement(const ShaderInstruction& in) {
    const std::string target = RegisterName(in.destination.file, in.destination.index);
    // Mask 5 (bits 0 and 2) gives r0.xz = (...).xz. Both sides pick the same components, and the
    // brackets make the pick cover the whole expression instead of its last operand.
    if (in.destination.mask == 0xF) return "    " + target + " = " + Expression(in) + ";\n";
    std::string mask;
    for (int i = 0; i < 4; ++i)
        if (in.destination.mask & (1u << i)) mask += kComponents[i];
    return "    " + target + "." + mask + " = (" + Expression(in) + ")." + mask + ";\n";
}

} // namespace

std::string VertexShaderGlsl(const VertexShaderCode& code, const ShaderDeclaration& declaration) {
    // Two texts grow side by side: attributes must be declared outside main, while their copies
    // into the input locals stand inside it.
    std::string head = "#version 330 core\n"
                       "invariant gl_Position;\n"
                       "uniform vec4 c[96];\n"
                       "uniform vec2 u_pixel;\n"
                       "out vec4 v_diffuse;\n"
                       "out vec4 v_specular;\n"
                       "out vec2 v_tc0;\n"
                       "out vec2 v_tc1;\n"
                       "out float v_fog;\n";
    std::string body = "void main() {\n";
    // Inputs the declaration leaves out read (0, 0, 0, 1); a shorter one is
    // filled up the same way by GL (a 3-float position reads w = 1).
    bool declared[kShaderInputCount] = {};
    for (const VertexElement& e : declaration.elements) {
        // The first element for a register wins. A second one would declare the same names again,
        // and the text would not compile.
        if (e.reg >= kShaderInputCount || declared[e.reg]) continue;
        declared[e.reg] = true;
        const std::string n = std::to_string(e.reg);
        head += "layout(location = " + n + ") in vec4 a_v" + n + ";\n";
        // The colour's bytes arrive blue first, so .zyxw puts red in x, where the shader expects
        // it.
        body += "    vec4 v" + n + " = a_v" + n + (e.type == VET_COLOUR ? ".zyxw;\n" : ";\n");
    }
    for (uint8_t n = 0; n < kShaderInputCount; ++n)
        if (!declared[n]) body += "    vec4 v" + std::to_string(n) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // A GLSL local is undefined until written, so the temporaries start at zero.
    for (uint8_t n = 0; n < kShaderTempCount; ++n)
        body += "    vec4 r" + std::to_string(n) + " = vec4(0.0);\n";
    // Outputs never written read (0, 0, 0, 1).
    body += "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
            "    vec4 oFog = vec4(0.0, 0.0, 0.0, 1.0);\n";
    for (uint8_t n = 0; n < kShaderColourCount; ++n)
        body += "    vec4 oD" + std::to_string(n) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    for (uint8_t n = 0; n < kShaderTextureCount; ++n)
        body += "    vec4 oT" + std::to_string(n) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    for (const ShaderInstruction& in : code.instructions) body += Statement(in);
    // Only x of the fog register counts, and the texture coordinates are not clamped as the
    // colours and fog are.
    body += "    v_diffuse = clamp(oD0, 0.0, 1.0);\n"
            "    v_specular = clamp(oD1, 0.0, 1.0);\n"
            "    v_tc0 = oT0.xy;\n"
            "    v_tc1 = oT1.xy;\n"
            "    v_fog = clamp(oFog.x, 0.0, 1.0);\n"
            "    vec4 p = oPos;\n";
    // This line reads the local `p`, so it has to come after the declaration above.
    body += kGlslPositionExpression;
    body += "}\n";
    return head + body;
}

} // namespace qv
