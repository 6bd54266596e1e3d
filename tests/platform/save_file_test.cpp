/*
 * Exercises saving a file as a whole: the tests put files in a temporary folder and write to them
 * either through SaveFile (Open, Stream, Commit) or through the one-call SaveWholeFile and
 * PublishWholeFile. They then compare the content found under the old name and, in nearly every
 * case, the folder's list of names, where a temporary left behind would show as an extra entry.
 * Until Commit succeeds the old file must read as before, whether the save failed, was abandoned
 * or was destroyed.
 */
#include "platform/save_file.h"

#include "platform/files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::platform {
namespace {

using std::filesystem::perms;
using test::FileSizeLimit;
using test::TempFolder;

TEST(SaveFile, ReplacesTheFileThatExistsInOtherCase) {
    TempFolder folder;
    folder.Write("Data/Setup.CFG", "old");

    SaveFile save;
    // The path differs from the name on disk in case and uses a backslash; on a case-sensitive
    // file system a plain open would miss Data/Setup.CFG.
    ASSERT_TRUE(save.Open(folder / "data\\setup.cfg", "wt"));
    std::fputs("new", save.Stream());
    EXPECT_EQ(folder.Read("Data/Setup.CFG"), "old"); // untouched until the commit
    ASSERT_TRUE(save.Commit());

    EXPECT_EQ(folder.Names("Data"), "Setup.CFG");
    EXPECT_EQ(folder.Read("Data/Setup.CFG"), "new");
}

TEST(SaveFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder folder;
    folder.Write("cfg.txt", "old settings");

    SaveFile save;
    ASSERT_TRUE(save.Open(folder / "CFG.TXT"));
    {
        // 5000 bytes against a limit of 1000. The result of fwrite is not looked at, because a
        // buffered stream may only meet the error when it is flushed; Commit has to report it at
        // the latest.
        const FileSizeLimit diskFull(1000);
        const std::string big(5000, 'x');
        std::fwrite(big.data(), 1, big.size(), save.Stream());
        EXPECT_FALSE(save.Commit());
    }
    EXPECT_EQ(folder.Read("cfg.txt"), "old settings");
    EXPECT_EQ(folder.Names(), "cfg.txt");

    // The 24 bytes written below exceed the limit of 10. Both functions share one signature, so
    // one loop holds them to the same rule.
    const FileSizeLimit diskFull(10);
    for (auto* saveWhole : {SaveWholeFile, PublishWholeFile}) {
        EXPECT_FALSE(saveWhole(folder / "cfg.txt", "much more than ten bytes", 24));
        EXPECT_EQ(folder.Read("cfg.txt"), "old settings");
        EXPECT_EQ(folder.Names(), "cfg.txt");
    }
}

TEST(SaveFile, APublishedFileReplacesTheOldOneWhole) {
    TempFolder folder;
    folder.Write("controls.txt", "frame 1, a longer list than the next");

    // The old text is longer than the 7 new bytes, so writing over it in place without truncating
    // would leave its tail behind.
    ASSERT_TRUE(PublishWholeFile(folder / "controls.txt", "frame 2", 7));

    EXPECT_EQ(folder.Read("controls.txt"), "frame 2");
    EXPECT_EQ(folder.Names(), "controls.txt");
}

TEST(SaveFile, AbandonedOrUncommittedSavesKeepTheOldFile) {
    TempFolder folder;
    folder.Write("a.bin", "A");
    {
        SaveFile save;
        ASSERT_TRUE(save.Open(folder / "a.bin"));
        std::fputs("half", save.Stream());
    } // destroyed without a commit
    SaveFile save;
    ASSERT_TRUE(save.Open(folder / "a.bin"));
    save.Abandon();
    // After Abandon there is nothing to commit; a true result here could mean that "A" had been
    // replaced by an empty file.
    EXPECT_FALSE(save.Commit());

    EXPECT_EQ(folder.Read("a.bin"), "A");
    EXPECT_EQ(folder.Names(), "a.bin");
}

TEST(SaveFile, RefusesWhatItCannotSave) {
    TempFolder folder;
    folder.Write("Sub/inside", "");
    SaveFile save;
    EXPECT_FALSE(save.Open(folder / "missing\\file.bin")); // no such folder
    EXPECT_FALSE(save.Open(folder / "sub"));               // a folder
    EXPECT_FALSE(save.Open(folder / "file.bin", "ab"));    // not a whole-file write
    // None of the three refused opens may leave anything behind, neither file.bin nor a temporary.
    EXPECT_EQ(folder.Names(), "Sub");

    // A read-only file is not replaced, though the folder would allow a rename
    // (and root may write anything).
    folder.Write("kept.txt", "old");
    std::filesystem::permissions(folder.Path() / "kept.txt", perms::owner_read | perms::group_read);
    EXPECT_FALSE(SaveWholeFile(folder / "kept.txt", "new", 3));
    EXPECT_EQ(folder.Read("kept.txt"), "old");
    EXPECT_EQ(folder.Names(), "Sub kept.txt");
}

TEST(SaveFile, PermissionsOfReplacedAndPrivateFiles) {
    TempFolder folder;
    folder.Write("shared.txt", "s");
    std::filesystem::permissions(folder.Path() / "shared.txt", perms::owner_read | perms::owner_write |
                                                                   perms::group_read | perms::others_read);
    // A file put in place by a rename brings its own mode along, so the old file's 0644 has to be
    // carried over to the new one.
    ASSERT_TRUE(SaveWholeFile(folder / "shared.txt", "t", 1));
    EXPECT_EQ(std::filesystem::status(folder.Path() / "shared.txt").permissions(),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);

    SaveFile save;
    // The last argument asks for a private file: it overrides the mode of the file being replaced,
    // and 0644 becomes 0600.
    ASSERT_TRUE(save.Open(folder / "shared.txt", "wb", true));
    ASSERT_TRUE(save.Commit());
    EXPECT_EQ(std::filesystem::status(folder.Path() / "shared.txt").permissions(),
              perms::owner_read | perms::owner_write);
}

} // namespace
} // namespace qv::platform
