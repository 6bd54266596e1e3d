// The 32 function-key texts: F1..F8 (0..7), Ctrl+F1..F12 (8..19) and
// Alt+F1..F12 (20..31), each at most 63 characters. Pressing the key runs the
// text as a typed line (chat, or a command when it begins with a slash).
//
// Each text keeps the origin of whoever stored it, so a text stored from a
// RaceLink program or a peer runs with that origin when its key is pressed.
// The quick-message file (fkeys.msg) fills them at start-up.
#pragma once

#include "core/command_origin.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr int32_t kFunctionKeyTextCount = 32;
inline constexpr size_t kFunctionKeyTextSize = 64;
inline constexpr int32_t kFirstCtrlFunctionKeyText = 8;
inline constexpr int32_t kFirstAltFunctionKeyText = 20;

struct FunctionKeyText {
    char text[kFunctionKeyTextSize] = {};
    CommandOrigin origin = ORIGIN_FUNCTION_KEY;
};

extern std::array<FunctionKeyText, kFunctionKeyTextCount> g_functionKeyTexts;

// Stores a text (cut to 63 characters) with its origin; an index outside
// 0..31 does nothing.
void SetFunctionKeyText(int32_t index, const char* text, CommandOrigin origin);
// The stored text, "" for an index outside 0..31.
const char* FunctionKeyTextAt(int32_t index);

} // namespace qv
