// The texts of the message lines shown now, oldest first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

std::vector<std::string> LiveLineTexts();
// Whether a message line shown now reads exactly `text`.
bool HasLiveLine(std::string_view text);

} // namespace qv::test
