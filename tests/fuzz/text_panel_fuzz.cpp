// Reads arbitrary bytes into a text panel, as a host's welcome text or a help
// file reaches it: whatever the lines, blanks, breaks and backslashes, every
// line must stay terminated within its 127 characters and no more than the
// panel's 20 lines are filled. The first byte picks the kind and whether the
// panel wraps at its width (at every line past 7 characters) or only at 127
// characters, and whether a first line is given.
#include "ui/text_panel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t choice = data[0];
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (!file) return 0;
    qv::TextPanel panel;
    panel.Init(choice & 1 ? qv::TEXTPANEL_PLAIN : qv::TEXTPANEL_TRANSLATED);
    const float maximumWidth = choice & 2 ? 0.0f : 1000.0f;
    panel.ReadText(file, choice & 4 ? "given first line" : nullptr, 0.03f, maximumWidth);
    std::fclose(file);
    for (const auto& line : panel.lines) {
        if (strnlen(line.data(), line.size()) >= line.size()) __builtin_trap();
    }
    const int32_t count = panel.LineCount();
    if (count < 0 || count > qv::kTextPanelLines) __builtin_trap();
    if (panel.LimitLines(count) > count) __builtin_trap();
    return 0;
}
