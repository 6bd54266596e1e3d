/*
 * Keeps the function-key lines in one shared array; both functions check the index before touching
 * it.
 */
#include "core/function_key_texts.h"

#include <cstring>

namespace qv {

std::array<FunctionKeyText, kFunctionKeyTextCount> g_functionKeyTexts;

void SetFunctionKeyText(int32_t index, const char* text, CommandOrigin origin) {
    if (index < 0 || index >= kFunctionKeyTextCount) return;
    FunctionKeyText& entry = g_functionKeyTexts[index];
    // Null stores an empty text; strncpy may leave a cut text unterminated, so the last byte is
    // set.
    std::strncpy(entry.text, text ? text : "", kFunctionKeyTextSize - 1);
    entry.text[kFunctionKeyTextSize - 1] = '\0';
    entry.origin = origin;
}

const char* FunctionKeyTextAt(int32_t index) {
    if (index < 0 || index >= kFunctionKeyTextCount) return "";
    return g_functionKeyTexts[index].text;
}

} // namespace qv
