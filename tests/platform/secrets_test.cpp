/*
 * Exercises sealing passwords into printable text with a key kept in a file, and opening them
 * again. The fixture points the process-wide key folder into a temporary folder; the first
 * non-empty ProtectSecret makes the key there, and UnprotectSecret must load the same key to
 * succeed. Several tests switch the folder away and back, which drops the loaded key and forces a
 * fresh read of the file. Refusals must return false and also empty the output string, which is
 * why outputs often start as "stale".
 */
#include "platform/secrets.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::platform {
namespace {

using test::TempFolder;

// The mask keeps the permission bits with set-id and sticky bits but drops the file type. A failed
// stat gives 0, so a missing file fails a comparison with 0600 or 0700.
mode_t ModeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class Secrets : public testing::Test {
protected:
    void SetUp() override { SetSecretKeyFolder(keyFolder); }
    void TearDown() override { SetSecretKeyFolder(""); }

    // EXPECT is used since the ASSERT macros return without a value and cannot stand in a function
    // that returns a string.
    std::string Protect(std::string_view plain) {
        std::string sealed;
        EXPECT_TRUE(ProtectSecret(plain, sealed)) << plain;
        return sealed;
    }

    // Members are built in the order declared, and both paths start from the folder, so it has to
    // stay first. Nothing creates config/quivra in advance: ProtectSecret has to make both levels.
    TempFolder folder;
    const std::string keyFolder = folder / "config/quivra";
    const std::string keyFile = keyFolder + "/secret.key";
};

TEST_F(Secrets, PasswordsComeBackFromPrintableTextWithoutBlanks) {
    // An empty password stays empty and makes no key.
    EXPECT_EQ(Protect(""), "");
    EXPECT_FALSE(std::filesystem::exists(keyFile));

    // In the third text b and e are written as escapes because they are hex digits and would
    // otherwise be read as part of \xBC. The last text only looks protected and must still be
    // sealed and come back whole.
    for (const std::string_view plain :
         {"a", "pass with blanks", "\xC3\xBC\x62\x65r", "23_characters_long_pass", "~qvs1:looks protected"}) {
        const std::string sealed = Protect(plain);
        EXPECT_TRUE(IsProtectedSecret(sealed));
        // A text as short as "a" may turn up in the sealed characters by chance, so only longer
        // ones are searched for.
        if (plain.size() > 8) {
            EXPECT_EQ(sealed.find(plain), std::string::npos);
        }
        // Allows codes 33 to 126. Where char is signed, bytes from 0x80 up are negative and fail
        // the first comparison.
        for (const char c : sealed) EXPECT_TRUE(c > ' ' && c < 127) << sealed;
        std::string opened;
        EXPECT_TRUE(UnprotectSecret(sealed, opened));
        EXPECT_EQ(opened, plain);
    }
    EXPECT_NE(Protect("same"), Protect("same")); // a fresh nonce each time

    EXPECT_EQ(ModeOf(keyFile), 0600u);
    EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
    EXPECT_EQ(ModeOf(keyFolder), 0700u);
    EXPECT_EQ(ModeOf(folder / "config"), 0700u);
}

TEST_F(Secrets, OnlyTheKeyThatProtectedAValueOpensIt) {
    const std::string sealed = Protect("hunter2");
    std::string opened = "stale";

    // This folder holds no key. If the switch kept the loaded key in memory, the value would still
    // open.
    SetSecretKeyFolder(folder / "other");
    EXPECT_FALSE(UnprotectSecret(sealed, opened));
    EXPECT_EQ(opened, "");

    // Back in the first folder the key is read again from its file.
    SetSecretKeyFolder(keyFolder);
    EXPECT_TRUE(UnprotectSecret(sealed, opened));
    EXPECT_EQ(opened, "hunter2");
}

TEST_F(Secrets, ChangedOrForeignValuesAreRefused) {
    const std::string sealed = Protect("hunter2");
    const std::string another = Protect("hunter3");
    const size_t middle = sealed.size() / 2;
    std::string flipped = sealed;
    // Choosing between A and B makes sure the character changes and stays in the base64 alphabet,
    // so decoding alone cannot notice it.
    flipped[middle] = flipped[middle] == 'A' ? 'B' : 'A';
    // Base64 turns 3 bytes into 4 characters, so 24 bytes fill exactly 32 and the cut falls
    // cleanly between nonce and body.
    const size_t nonceEnd = kProtectedSecretMarker.size() + 32; // 24 bytes of nonce in base64

    // Covers damage to a real value, a marker with too little behind it, a different marker and
    // plain text. "!!!!" is not base64, while "AAAA" decodes to 3 bytes, fewer than the nonce
    // needs.
    for (const std::string& text : {
             flipped,
             sealed.substr(0, sealed.size() - 1),
             sealed + "A",
             sealed.substr(0, nonceEnd) + another.substr(nonceEnd), // another value's body
             std::string(kProtectedSecretMarker),
             std::string(kProtectedSecretMarker) + "!!!!",
             std::string(kProtectedSecretMarker) + "AAAA",
             "~qvs2:" + sealed.substr(kProtectedSecretMarker.size()),
             std::string("hunter2"),
             std::string(),
         }) {
        std::string opened = "stale";
        EXPECT_FALSE(UnprotectSecret(text, opened)) << text;
        EXPECT_EQ(opened, "") << text;
    }
    EXPECT_FALSE(IsProtectedSecret("hunter2"));
    EXPECT_FALSE(IsProtectedSecret("~qvs1"));
}

TEST_F(Secrets, AnUnusableKeyFileIsRefusedAndKeptAsItIs) {
    std::filesystem::create_directories(keyFolder);
    const auto expectRefused = [&](const std::string& path, const char* why) {
        std::string sealed = "stale";
        EXPECT_FALSE(ProtectSecret("hunter2", sealed)) << why;
        EXPECT_EQ(sealed, "") << why;
        // symlink_status looks at the link itself, so a link that was removed or replaced by
        // nothing is noticed even though its target still exists.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << why;
    };

    // 5 bytes instead of 32. Writing a new key over the file would make every value sealed with
    // the old one impossible to open, hence the check that its content is unchanged.
    folder.Write("config/quivra/secret.key", "short");
    expectRefused(keyFile, "wrong size");
    EXPECT_EQ(folder.Read("config/quivra/secret.key"), "short");

    const std::string linked = folder / "linked";
    // The target has the right size, so the link is what must cause the refusal.
    folder.Write("real.key", std::string(32, 'k'));
    std::filesystem::create_directories(linked);
    std::filesystem::create_symlink(folder / "real.key", linked + "/secret.key");
    SetSecretKeyFolder(linked);
    expectRefused(linked + "/secret.key", "symbolic link");

    // Giving a file to another user takes root, so this part runs only there.
    if (geteuid() == 0) {
        const std::string foreign = folder / "foreign";
        folder.Write("foreign/secret.key", std::string(32, 'k'));
        ASSERT_EQ(chown((foreign + "/secret.key").c_str(), 65534, 65534), 0);
        SetSecretKeyFolder(foreign);
        expectRefused(foreign + "/secret.key", "another user's key");
    }
}

TEST_F(Secrets, AKeyOthersCouldReadIsClosedToThemAndStillUsed) {
    const std::string sealed = Protect("hunter2");
    // Opens the key file to group and others; loading it again must bring it back to 0600 as well
    // as use it.
    ASSERT_EQ(chmod(keyFile.c_str(), 0644), 0);

    SetSecretKeyFolder(folder / "elsewhere"); // forget the loaded key
    SetSecretKeyFolder(keyFolder);
    std::string opened;
    EXPECT_TRUE(UnprotectSecret(sealed, opened));
    EXPECT_EQ(opened, "hunter2");
    EXPECT_EQ(ModeOf(keyFile), 0600u);
}

// Four processes race to make the key file. The parent has loaded no key before the forks, so no
// child inherits one; it later opens all four values with a single key, which works only if every
// child ended up using that key.
TEST_F(Secrets, CopiesStartedTogetherAgreeOnOneKey) {
    constexpr int kCopies = 4;
    int pipes[kCopies][2];
    pid_t children[kCopies];
    for (int i = 0; i < kCopies; ++i) {
        ASSERT_EQ(pipe(pipes[i]), 0);
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            std::string sealed;
            const bool ok = ProtectSecret("race", sealed);
            if (ok) (void)!write(pipes[i][1], sealed.data(), sealed.size());
            // _exit skips the destructors, so a child does not delete the temporary folder the
            // others still use.
            _exit(ok ? 0 : 1);
        }
        // With the parent's write end closed, a child that wrote nothing gives an end of file
        // instead of a read that blocks.
        close(pipes[i][1]);
    }
    for (int i = 0; i < kCopies; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        char buffer[256];
        const ssize_t size = read(pipes[i][0], buffer, sizeof buffer);
        close(pipes[i][0]);
        std::string opened;
        // A failed read returns -1; it becomes an empty string, which UnprotectSecret refuses.
        EXPECT_TRUE(UnprotectSecret(std::string(buffer, size > 0 ? size : 0), opened)) << "copy " << i;
        EXPECT_EQ(opened, "race");
    }
}

TEST(SecretKeyFolder, ComesFromTheEnvironment) {
    const char* names[] = {"QV_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"};
    // The values are copied because setenv and unsetenv may invalidate what getenv returned, and
    // optional keeps unset apart from empty.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* value = std::getenv(names[i])) saved[i] = value;

    setenv("HOME", "/home/driver", 1);
    unsetenv("QV_CONFIG_HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SecretKeyFolder(), "/home/driver/.config/quivra");
    setenv("XDG_CONFIG_HOME", "relative/config", 1); // ignored: not absolute
    EXPECT_EQ(SecretKeyFolder(), "/home/driver/.config/quivra");
    setenv("XDG_CONFIG_HOME", "/var/config", 1);
    EXPECT_EQ(SecretKeyFolder(), "/var/config/quivra");
    // Wins over XDG_CONFIG_HOME and is taken as it stands, without "/quivra" added.
    setenv("QV_CONFIG_HOME", "/tmp/quivra-config", 1);
    EXPECT_EQ(SecretKeyFolder(), "/tmp/quivra-config");
    SetSecretKeyFolder("/tmp/chosen");
    EXPECT_EQ(SecretKeyFolder(), "/tmp/chosen");
    SetSecretKeyFolder("");

    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

} // namespace
} // namespace qv::platform
