// The texts of the message lines shown now, oldest first.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

std::vector<std::string> LiveLineTexts();

} // namespace qv::test
