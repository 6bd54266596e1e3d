/*
 * Checks file access that takes Windows-style paths, with backslashes and any letter case, on a
 * file system that tells cases apart. Each test builds a small tree in its own temporary folder,
 * calls the functions with differently spelt paths, then reads the real names back to see which
 * entry was used or created. Path resolution underlies the rest: reading, writing, listing,
 * renaming and deleting are all expected to find an existing entry whatever its case. Pattern
 * matching is tested by itself and then through folder listing.
 */
#include "platform/files.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qv::platform {
namespace {

using test::TempFolder;

// The marker text tells an unreadable file from an empty one, which gives an empty string.
std::string ReadAll(std::string_view path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

bool WriteText(std::string_view path, std::string_view text) {
    std::FILE* file = OpenFile(path, "wb");
    if (!file) return false;
    std::fwrite(text.data(), 1, text.size(), file);
    // Buffered text may reach the disk only on closing, so the result of the close decides
    // success.
    return std::fclose(file) == 0;
}

TEST(Files, ReadingFindsEveryComponentWithoutRegardToCaseOrSeparator) {
    TempFolder folder;
    folder.Write("Data/WLD/HA.wld", "world");
    const std::string root = folder.Path().string();

    EXPECT_EQ(ResolvePath(root + "\\data\\wld\\ha.WLD"), root + "/Data/WLD/HA.wld");
    // Runs of separators, mixed or not, count as one.
    EXPECT_EQ(ResolvePath(root + "//DATA/wld\\\\Ha.wld"), root + "/Data/WLD/HA.wld");
    EXPECT_EQ(ReadAll(root + "\\data\\wld\\ha.wld"), "world");
    EXPECT_TRUE(IsFile(root + "\\DATA\\WLD\\HA.WLD"));
    EXPECT_TRUE(IsFolder(root + "\\data\\wld"));
    EXPECT_FALSE(IsFile(root + "\\data\\wld"));
    EXPECT_EQ(FileSize(root + "\\data\\wld\\ha.wld"), 5u);
    // No value, rather than 0, which is the size of an empty file.
    EXPECT_EQ(FileSize(root + "\\data\\wld\\ab.wld"), std::nullopt);
    // Missing components keep the case given, also below the first missing one.
    EXPECT_EQ(ResolvePath(root + "\\data\\New\\Sub.txt"), root + "/Data/New/Sub.txt");
    // A relative path stays relative; only its separators change.
    EXPECT_EQ(ResolvePath("rel\\Path"), "rel/Path");
}

TEST(Files, WritingReusesTheExistingFileWhateverItsCase) {
    TempFolder folder;
    folder.Write("Data/Foo.TXT", "old");
    const std::string root = folder.Path().string();

    // Opening for writing has to land on Foo.TXT. Creating foo.txt beside it would leave two files
    // that later lookups could confuse, and the name list below would show both.
    ASSERT_TRUE(WriteText(root + "\\data\\foo.txt", "new"));
    ASSERT_TRUE(WriteText(root + "\\DATA\\Bar.txt", "bar"));

    EXPECT_EQ(folder.Names("Data"), "Bar.txt Foo.TXT");
    EXPECT_EQ(folder.Read("Data/Foo.TXT"), "new");
}

TEST(Files, AnExactMatchWinsOverOthersThatDifferInCase) {
    TempFolder folder;
    // Three names that differ only in case need a file system that keeps them apart.
    folder.Write("readme", "lower");
    folder.Write("README", "upper");
    folder.Write("ReadMe", "mixed");
    const std::string root = folder.Path().string();

    EXPECT_EQ(ReadAll(root + "/ReadMe"), "mixed");
    EXPECT_EQ(ReadAll(root + "/readme"), "lower");
    // No exact match: the first in byte order.
    EXPECT_EQ(ResolvePath(root + "/rEADME"), root + "/README");
}

TEST(Files, PatternsMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // The pattern has to cover the whole name, so *.wld refuses ha.wld.bak. A question mark stands
    // for exactly one character, a star for none or more, and *.* also takes a name without a dot.
    const Case cases[] = {
        {"HA.wld", "*.wld", true},
        {"ha.WLD", "*.wld", true},
        {"ha.wld.bak", "*.wld", false},
        {"HA.wld", "h?.WLD", true},
        {"H.wld", "h?.wld", false},
        {"README", "*.*", true},
        {"a.b.c", "*.c", true},
        {"abc", "a*b*c", true},
        {"abxc", "a*b*c", true},
        {"ab", "a*b*c", false},
        {"", "*", true},
        {"", "?", false},
        {"Car_XRT.set", "car_*.SET", true},
        {"x", "", false},
        {"anything", "*", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

TEST(Files, ListingFiltersAndSortsWithoutRegardToCase) {
    TempFolder folder;
    folder.Write("Skins/b.JPG", "bb");
    folder.Write("Skins/A.jpg", "a");
    folder.Write("Skins/c.png", "c");
    // Makes Old.jpg a folder, to show that folders are filtered by name like files.
    folder.Write("Skins/Old.jpg/inside", "");
    const std::string root = folder.Path().string();

    const std::vector<FolderEntry> entries = ListFolder(root + "\\skins", "*.jpg");
    // Stops the test on a wrong count, before the entries are indexed.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "A.jpg");
    EXPECT_EQ(entries[1].name, "b.JPG");
    EXPECT_EQ(entries[1].size, 2u);
    EXPECT_FALSE(entries[1].isFolder);
    // Without regard to case, b comes before Old; plain byte order would put the capital O first.
    EXPECT_EQ(entries[2].name, "Old.jpg");
    EXPECT_TRUE(entries[2].isFolder);
    EXPECT_EQ(entries[0].lastWrite, LastWriteTime(root + "/skins/a.jpg"));
    EXPECT_TRUE(ListFolder(root + "\\missing").empty());
}

TEST(Files, LastWriteMinutesCountFrom1601) {
    TempFolder folder;
    folder.Write("stamp.bin", "x");
    // 2000-01-01 00:00:30 UTC
    const auto stamp = std::chrono::sys_seconds(std::chrono::seconds(946'684'830));
    std::filesystem::last_write_time(folder.Path() / "stamp.bin", std::chrono::file_clock::from_sys(stamp));

    // From 1601 to 1970 is 11,644,473,600 seconds; adding the stamp gives 12,591,158,430, or
    // 209,852,640.5 minutes. The half minute is cut off, not rounded up.
    EXPECT_EQ(LastWriteMinutes(folder / "STAMP.BIN"), 209'852'640u);
    // A missing file gives 0 here, not an empty optional.
    EXPECT_EQ(LastWriteMinutes(folder / "missing.bin"), 0u);
}

TEST(Files, CreateFoldersReusesExistingOnesWhateverTheirCase) {
    TempFolder folder;
    folder.Write("Data/keep", "");
    const std::string root = folder.Path().string();

    // The existing Data is used as it is, while the new folders take the case given.
    EXPECT_TRUE(CreateFolders(root + "\\data\\Skins\\Big"));
    EXPECT_TRUE(CreateFolders(root + "\\DATA\\skins\\big")); // already there
    EXPECT_EQ(folder.Names(), "Data");
    EXPECT_EQ(folder.Names("Data"), "Skins keep");
    EXPECT_EQ(folder.Names("Data/Skins"), "Big");
    // Fails because keep is a file and cannot hold a folder.
    EXPECT_FALSE(CreateFolders(root + "\\data\\keep\\below")); // a file is in the way
}

TEST(Files, RenameDeleteCopyAndCompare) {
    TempFolder folder;
    folder.Write("Data/one.txt", "one");
    folder.Write("Data/Two.txt", "two");
    const std::string root = folder.Path().string();

    // When another file is replaced, its spelling on disk stays: the result is Two.txt, not the
    // two.TXT that was asked for.
    EXPECT_TRUE(RenameFile(root + "\\data\\ONE.txt", root + "\\data\\two.TXT")); // replaces Two.txt
    EXPECT_EQ(folder.Names("Data"), "Two.txt");
    EXPECT_EQ(folder.Read("Data/Two.txt"), "one");
    // Here source and target are the same file, so the new spelling has to win; keeping the old
    // one would make a change of case impossible.
    EXPECT_TRUE(RenameFile(root + "\\data\\two.txt", root + "\\data\\TWO.txt")); // only the case changes
    EXPECT_EQ(folder.Names("Data"), "TWO.txt");

    EXPECT_TRUE(CopyFile(root + "\\data\\two.txt", root + "\\data\\Copy.txt"));
    EXPECT_EQ(CompareFileContents(root + "/data/two.txt", root + "/data/copy.txt"), FileComparison::Equal);
    folder.Write("Data/Longer.txt", "one!");
    folder.Write("Data/Empty1", "");
    folder.Write("Data/Empty2", "");
    // "one" is the start of "one!", so a comparison that ended with the shorter file would wrongly
    // call them equal.
    EXPECT_EQ(CompareFileContents(root + "/data/two.txt", root + "/data/longer.txt"),
              FileComparison::Different);
    // Two empty files are equal, not unreadable.
    EXPECT_EQ(CompareFileContents(root + "/data/empty1", root + "/data/empty2"), FileComparison::Equal);
    EXPECT_EQ(CompareFileContents(root + "/data/two.txt", root + "/data/none"), FileComparison::Unreadable);
    // A copy whose source is missing must leave the existing target alone; the next check still
    // finds its old text.
    EXPECT_FALSE(CopyFile(root + "/data/none", root + "/data/copy.txt"));
    EXPECT_EQ(folder.Read("Data/Copy.txt"), "one");

    EXPECT_TRUE(DeleteFile(root + "\\data\\copy.TXT"));
    // Deleting a file that is already gone reports failure.
    EXPECT_FALSE(DeleteFile(root + "\\data\\copy.TXT"));
    EXPECT_EQ(folder.Names("Data"), "Empty1 Empty2 Longer.txt TWO.txt");
}

} // namespace
} // namespace qv::platform
