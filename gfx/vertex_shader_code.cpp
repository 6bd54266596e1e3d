/*
 * Turns shader assembly text into a list of instructions, line by line. AssembleShaderText checks
 * the header and passes the further non-blank lines to Instruction, which looks up the operation,
 * splits the operands at commas and hands them to Destination and Source; both use Register for
 * the part before the dot. Refused input comes back as false, with the reason in `why`, and
 * AssembleShaderText puts the line number in front of it. No state outlives a call.
 */
#include "gfx/vertex_shader_code.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qv {
namespace {

struct OpName {
    std::string_view name;
    ShaderOp op;
};
constexpr OpName kOps[] = {
    {"mov", ShaderOp::MOV}, {"add", ShaderOp::ADD},   {"sub", ShaderOp::SUB}, {"mul", ShaderOp::MUL},
    {"mad", ShaderOp::MAD}, {"dp3", ShaderOp::DP3},   {"max", ShaderOp::MAX}, {"min", ShaderOp::MIN},
    {"rsq", ShaderOp::RSQ}, {"m4x4", ShaderOp::M4X4},
};

// The result is a view into the caller's text. A carriage return counts as space, so lines ending
// in CR LF read like the others. The cast to unsigned char is needed because isspace is undefined
// for negative values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

int ComponentOf(char c) {
    switch (c) {
    case 'x':
        return 0;
    case 'y':
        return 1;
    case 'z':
        return 2;
    case 'w':
        return 3;
    default:
        return -1;
    }
}

// `limit` is a register count, so the highest index accepted is one less: with a limit of 12, "11"
// passes and "12" does not. from_chars stops at the first character that is no digit, hence the
// test that it reached the end.
bool Number(std::string_view digits, uint8_t limit, uint8_t& out) {
    unsigned value = 0;
    if (digits.empty() || digits.size() > 3) return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value >= limit) return false;
    out = static_cast<uint8_t>(value);
    return true;
}

// A register name without its suffix: "r3", "c90", "oD0", "oPos", "oFog".
bool Register(std::string_view name, ShaderFile& file, uint8_t& index) {
    // oPos and oFog carry no number, so their index stays 0.
    index = 0;
    if (name == "oPos") {
        file = ShaderFile::POSITION;
        return true;
    }
    if (name == "oFog") {
        file = ShaderFile::FOG;
        return true;
    }
    struct Prefix {
        std::string_view text;
        ShaderFile file;
        uint8_t count;
    };
    constexpr Prefix kPrefixes[] = {
        {"oD", ShaderFile::COLOUR, kShaderColourCount}, {"oT", ShaderFile::TEXTURE, kShaderTextureCount},
        {"v", ShaderFile::INPUT, kShaderInputCount},    {"c", ShaderFile::CONSTANT, kShaderConstantCount},
        {"r", ShaderFile::TEMP, kShaderTempCount},
    };
    // No prefix in the table begins another, so their order is free and the first match decides; a
    // bad number after it is refused without trying the rest.
    for (const Prefix& p : kPrefixes) {
        if (name.substr(0, p.text.size()) != p.text) continue;
        file = p.file;
        return Number(name.substr(p.text.size()), p.count, index);
    }
    return false;
}

bool IsOutput(ShaderFile file) {
    return file == ShaderFile::POSITION || file == ShaderFile::COLOUR || file == ShaderFile::TEXTURE ||
           file == ShaderFile::FOG;
}

bool Destination(std::string_view text, ShaderDestination& out, std::string& why) {
    const size_t dot = text.find('.');
    if (!Register(text.substr(0, dot), out.file, out.index) || out.file == ShaderFile::INPUT ||
        out.file == ShaderFile::CONSTANT) {
        why = "bad destination '" + std::string(text) + "'";
        return false;
    }
    out.mask = 0xF;
    if (dot == std::string_view::npos) return true;
    // A mask names components in order, each once.
    const std::string_view mask = text.substr(dot + 1);
    out.mask = 0;
    int last = -1;
    for (char c : mask) {
        const int component = ComponentOf(c);
        // Components must rise strictly: "xz" sets bits 0 and 2, a mask of 5, while "zx" and "xx"
        // stop here. An unknown letter stops here too, because its -1 is never above `last`.
        if (component <= last) {
            why = "bad write mask '" + std::string(text) + "'";
            return false;
        }
        out.mask |= static_cast<uint8_t>(1u << component);
        last = component;
    }
    // Reached when nothing follows the dot, as in "r0.".
    if (out.mask == 0) {
        why = "bad write mask '" + std::string(text) + "'";
        return false;
    }
    return true;
}

bool Source(std::string_view text, ShaderSource& out, std::string& why) {
    // Kept with its minus sign for the messages, since `text` loses it below.
    const std::string_view whole = text;
    out.negate = !text.empty() && text.front() == '-';
    if (out.negate) text = Trim(text.substr(1));
    const size_t dot = text.find('.');
    if (!Register(text.substr(0, dot), out.file, out.index) || IsOutput(out.file)) {
        why = "bad source '" + std::string(whole) + "'";
        return false;
    }
    out.swizzle = {0, 1, 2, 3};
    if (dot == std::string_view::npos) return true;
    const std::string_view swizzle = text.substr(dot + 1);
    if (swizzle.empty() || swizzle.size() > 4) {
        why = "bad swizzle '" + std::string(whole) + "'";
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        // The min holds the index on the last letter given: ".xy" reads x, y, y, y and ".z" reads
        // z four times.
        const int component = ComponentOf(swizzle[std::min(i, swizzle.size() - 1)]);
        if (component < 0) {
            why = "bad swizzle '" + std::string(whole) + "'";
            return false;
        }
        out.swizzle[i] = static_cast<uint8_t>(component);
    }
    return true;
}

// Expects a trimmed line, because a leading blank would leave the name empty. On failure `out` may
// be partly filled, so the caller must drop it.
bool Instruction(std::string_view line, ShaderInstruction& out, std::string& why) {
    size_t nameEnd = 0;
    while (nameEnd < line.size() && !std::isspace(static_cast<unsigned char>(line[nameEnd]))) ++nameEnd;
    const std::string_view name = line.substr(0, nameEnd);
    const OpName* op = nullptr;
    for (const OpName& o : kOps)
        if (o.name == name) op = &o;
    if (!op) {
        why = "unknown instruction '" + std::string(name) + "'";
        return false;
    }
    out.op = op->op;
    out.sourceCount = SourceCountOf(op->op);
    std::vector<std::string_view> operands;
    std::string_view rest = line.substr(nameEnd);
    for (size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1))
        operands.push_back(Trim(rest.substr(0, comma)));
    // What follows the last comma is an operand even when empty: "mov r0," has two operands and
    // fails in Source, while a bare "mov" has one and fails the count.
    operands.push_back(Trim(rest));
    // This has to come before the operands are read, as the code below indexes them without a
    // check of its own.
    if (operands.size() != 1u + out.sourceCount) {
        why = "'" + std::string(name) + "' takes " + std::to_string(1 + out.sourceCount) + " operands";
        return false;
    }
    if (!Destination(operands[0], out.destination, why)) return false;
    for (uint8_t i = 0; i < out.sourceCount; ++i)
        if (!Source(operands[1 + i], out.sources[i], why)) return false;
    if (out.op == ShaderOp::M4X4) {
        // The matrix is four constants read whole.
        const ShaderSource& m = out.sources[1];
        const bool plain = m.swizzle == std::array<uint8_t, 4>{0, 1, 2, 3} && !m.negate;
        // The index names the first of four consecutive registers, so c92 is the last that fits:
        // 92 + 4 = 96.
        if (m.file != ShaderFile::CONSTANT || !plain || m.index + 4 > kShaderConstantCount) {
            why = "m4x4 takes four constants";
            return false;
        }
    }
    return true;
}

} // namespace

// An operation without a case here is taken to have two sources. The count may not exceed 3, the
// size of ShaderInstruction::sources.
uint8_t SourceCountOf(ShaderOp op) {
    switch (op) {
    case ShaderOp::MOV:
    case ShaderOp::RSQ:
        return 1;
    case ShaderOp::MAD:
        return 3;
    default:
        return 2;
    }
}

bool AssembleShaderText(std::string_view text, VertexShaderCode& out, std::string& error) {
    out.instructions.clear();
    bool header = false;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without a newline takes the whole rest, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank lines are counted as well, so the number in the error matches the line in the
        // text.
        ++lineNumber;
        if (line.empty()) continue;
        std::string why;
        if (!header) {
            header = true;
            if (line == "vs.1.1") continue;
            why = "the text does not begin with vs.1.1";
        } else {
            ShaderInstruction instruction;
            if (Instruction(line, instruction, why)) {
                out.instructions.push_back(instruction);
                continue;
            }
        }
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    }
    if (!header) {
        error = "empty text";
        return false;
    }
    return true;
}

} // namespace qv
