/*
 * Copies the live message lines out of g_messageArea, so the texts outlast later changes to it,
 * and looks for an exact match among the copies.
 */
#include "tests/support/message_area.h"

#include "core/message_lines.h"

#include <algorithm>

namespace qv::test {

std::vector<std::string> LiveLineTexts() {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < g_messageArea.lineCount; ++i)
        lines.emplace_back(g_messageArea.live[static_cast<size_t>(i)].text);
    return lines;
}

bool HasLiveLine(std::string_view text) {
    const auto lines = LiveLineTexts();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

} // namespace qv::test
