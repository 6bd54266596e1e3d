// A fresh game folder that is the working folder for the lifetime of the
// object, as the program's own folder is when it runs: cfg.txt, deb.log and
// data\ are found there. The previous working folder comes back afterwards.
#pragma once

#include "tests/support/temp_folder.h"

#include <filesystem>

namespace qv::test {

class GameFolder : public TempFolder {
public:
    GameFolder();
    ~GameFolder();

private:
    std::filesystem::path previous;
};

} // namespace qv::test
