/*
 * Switches the working folder to the temporary one and back, before the base destructor runs.
 */
#include "tests/support/game_folder.h"

namespace qv::test {

GameFolder::GameFolder() : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(Path());
}

GameFolder::~GameFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

} // namespace qv::test
