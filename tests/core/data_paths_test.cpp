#include "core/data_paths.h"

#include "tests/support/game_folder.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DataFolders, EnsureDataFolderMakesTheFolderAndLeavesNoTrace) {
    test::GameFolder folder;
    folder.Write("data/spr/Hot Lap.spr", "replay");
    folder.Write("data/Layout/HA1_.lyt", "layout");
    folder.Write("data/grids", "a file where a folder should be");

    // An existing folder takes the test file, which is gone again.
    EXPECT_TRUE(EnsureDataFolder("spr"));
    EXPECT_EQ(folder.Names("data/spr"), "Hot Lap.spr");
    // A folder named in another case is the same folder.
    EXPECT_TRUE(EnsureDataFolder("layout"));
    EXPECT_EQ(folder.Names("data"), "Layout grids spr");
    EXPECT_EQ(folder.Names("data/Layout"), "HA1_.lyt");
    // A missing one is made.
    EXPECT_TRUE(EnsureDataFolder("shots"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "data/shots"));
    // A file in the folder's place is refused and kept.
    EXPECT_FALSE(EnsureDataFolder("grids"));
    EXPECT_EQ(folder.Read("data/grids"), "a file where a folder should be");
}

} // namespace
} // namespace qv
