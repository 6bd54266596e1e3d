/*
 * Checks the replacement of installed program files by a signed, staged release with the help of a
 * separate restarter program. The tests cover the list of files passed to the restarter, the
 * checks and moves of ApplyStagedFiles, and whether the running copy may hand over at all. The
 * StagedRelease fixture stages files, collects a manifest line for each and then signs the whole
 * manifest, so Sign has to follow the last Stage. Refusals are text: an empty string from
 * ApplyStagedFiles or a null pointer from CheckSingleInstance means success.
 */
#include "links/updater/restart_list.h"
#include "platform/files.h"
#include "platform/program_folder.h"
#include "platform/save_file.h"
#include "platform/single_instance.h"
#include "tests/support/game_folder.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string FileText(const std::string& path) {
    std::vector<uint8_t> bytes;
    // An unreadable file gives "(none)", so a missing file and an empty one look different in a
    // comparison.
    return platform::ReadWholeFile(path, bytes) ? std::string(bytes.begin(), bytes.end())
                                                : std::string("(none)");
}

// ASSERT_TRUE leaves only the function it stands in, which must return void; after a failed write
// the caller goes on, with the failure recorded.
void WriteFile(const std::string& path, const std::string& text) {
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    ASSERT_TRUE(platform::SaveWholeFile(path, text.data(), text.size())) << path;
}

TEST(SignedUpdate, TheRestartersListReadsWhatItWroteAndRefusesADamagedListWhole) {
    const std::vector<RestartEntry> entries = {{"quivra", "R"}, {"data/cars/OGT.car", "CAR1234"}};
    const std::vector<uint8_t> good = EncodeRestartList(entries);
    std::vector<RestartEntry> read;
    std::string refusal;
    ASSERT_TRUE(ReadRestartList(good, read, refusal)) << refusal;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].name, "data/cars/OGT.car");
    EXPECT_EQ(read[1].restarterName, "CAR1234");
    ASSERT_TRUE(ReadRestartList(EncodeRestartList({}), read, refusal));
    EXPECT_TRUE(read.empty());

    auto changed = [&good](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // The offsets follow the encoded layout: a 4-byte count, lowest byte first, then records of a
    // 40-byte name and an 8-byte restarter name. Filling bytes 4 to 43 leaves the first name
    // without its ending zero; bytes 44 to 51 do the same to its restarter name. With b[0] = 3 the
    // count claims three records where two follow, and 0x80 in b[3] makes it 2147483650.
    // EncodeRestartList accepts bad names, so refusing them is the reader's job.
    const std::pair<const char*, std::vector<uint8_t>> damaged[] = {
        {"shorter than a count", {2, 0}},
        {"a record cut off", changed([](auto& b) { b.pop_back(); })},
        {"a byte past the last record", changed([](auto& b) { b.push_back(0); })},
        {"a count larger than the records", changed([](auto& b) { b[0] = 3; })},
        {"a huge count", changed([](auto& b) { b[3] = 0x80; })},
        {"a name without its end", changed([](auto& b) { std::memset(b.data() + 4, 'a', 40); })},
        {"a restarter name without its end", changed([](auto& b) { std::memset(b.data() + 44, 'R', 8); })},
        {"a name leaving the folder", EncodeRestartList({{{"../quivra", "R"}}})},
        {"an absolute name", EncodeRestartList({{{"/etc/passwd", "R"}}})},
        {"the settings an update never writes", EncodeRestartList({{{"update_cfg.txt", "R"}}})},
        {"the user's own folders", EncodeRestartList({{{"data/spr/best.spr", "R"}}})},
        {"an empty name", EncodeRestartList({{{"", "R"}}})},
        {"a name twice", EncodeRestartList({{{"quivra", "R"}, {"quivra", "R"}}})},
    };
    for (const auto& [what, bytes] : damaged) {
        // A leftover entry goes in first, so the empty vector below proves that a refusal clears
        // the output.
        read = {{"left", "over"}};
        refusal.clear();
        EXPECT_FALSE(ReadRestartList(bytes, read, refusal)) << what;
        EXPECT_TRUE(read.empty()) << what;
        EXPECT_FALSE(refusal.empty()) << what;
    }
}

// A game folder with an old program and a staged release of two files,
// signed with a key made here.
class StagedRelease : public testing::Test {
public:
    void SetUp() override {
        // sodium_init returns 1 when the library is already initialised, as in the second test of
        // a run; only a negative value is a failure.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(key.data(), secretKey.data());
        WriteFile("quivra", kOldProgram);
        fs::permissions("quivra", fs::perms::owner_all);
        WriteFile("data/notes.txt", kOldNotes);
        Stage("quivra", kNewProgram);
        Stage("data/cars/OGT.car", kNewCar);
        Sign();
    }
    void Stage(const std::string& name, const std::string& text) {
        WriteFile(StagedUpdatePath(name), text);
        // "a new car" adds its digest followed by " 9 data/cars/OGT.car". Lines are appended in
        // the order of the Stage calls.
        manifest += test::Sha256Hex(text) + " " + std::to_string(text.size()) + " " + name + "\n";
    }
    void Sign() {
        WriteFile(StagedUpdatePath("manifest"), manifest);
        std::string signature(crypto_sign_BYTES, '\0');
        // The signature covers the manifest's exact bytes and is kept in a file of its own, so a
        // changed manifest needs another Sign.
        crypto_sign_detached(reinterpret_cast<uint8_t*>(signature.data()), nullptr,
                             reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size(),
                             secretKey.data());
        WriteFile(StagedUpdatePath("manifest.sig"), signature);
    }
    const std::string kOldProgram = "the old program";
    const std::string kNewProgram = "the new program, longer";
    const std::string kOldNotes = "old notes";
    const std::string kNewCar = "a new car";
    const std::vector<RestartEntry> listed = {{"quivra", "R"}, {"data/cars/OGT.car", "R"}};

    test::GameFolder folder;
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};
    std::string manifest;
};

TEST_F(StagedRelease, SignedStagedFilesReplaceTheOldOnesWhichKeepTheirPermissions) {
    WriteFile(kRestarterData, "list");
    ASSERT_EQ(ApplyStagedFiles(listed, key), "");
    EXPECT_EQ(FileText("quivra"), kNewProgram);
    EXPECT_EQ(fs::status("quivra").permissions() & fs::perms::all, fs::perms::owner_all) << "still runs";
    EXPECT_EQ(FileText("data/cars/OGT.car"), kNewCar);
    EXPECT_EQ(FileText("data/notes.txt"), kOldNotes) << "a file not listed stays";
    EXPECT_FALSE(fs::exists("quivra.qvr-old"));
    EXPECT_FALSE(fs::exists(kUpdateFolder));
    EXPECT_FALSE(fs::exists(kRestarterData));
}

// The tampered text is 23 bytes long like the real one, so the size in the manifest still matches
// and the digest has to catch it.
TEST_F(StagedRelease, AFileNotAsSignedOrAFailedMoveReplacesNothing) {
    // Each case starts from the release as staged in SetUp.
    const std::pair<const char*, void (*)(StagedRelease&)> cases[] = {
        {"a tampered staged file",
         [](StagedRelease&) { WriteFile(StagedUpdatePath("quivra"), "the new program, LONGER"); }},
        {"a wrong signature", [](StagedRelease& t) { t.key[0] ^= 1; }},
        {"no signature", [](StagedRelease&) { fs::remove(StagedUpdatePath("manifest.sig")); }},
        {"a listed file missing from the manifest",
         [](StagedRelease& t) {
             // Drops the first line, which is quivra's, and signs again: the signature is good and
             // just the missing entry can cause the refusal.
             t.manifest = t.manifest.substr(t.manifest.find('\n') + 1);
             t.Sign();
         }},
        {"a listed file not staged",
         [](StagedRelease&) { fs::remove(StagedUpdatePath("data/cars/OGT.car")); }},
        // The second move fails after the first succeeded: the first is put back.
        {"a folder in the second file's place",
         [](StagedRelease&) { fs::create_directories("data/cars/OGT.car"); }},
    };
    for (const auto& [what, damage] : cases) {
        const std::array<uint8_t, 32> goodKey = key;
        const std::string goodManifest = manifest;
        damage(*this);
        EXPECT_NE(ApplyStagedFiles(listed, key), "") << what;
        EXPECT_EQ(FileText("quivra"), kOldProgram) << what;
        EXPECT_TRUE(fs::exists(StagedUpdatePath("quivra"))) << what << ": the staged file stays";
        EXPECT_FALSE(fs::exists("quivra.qvr-old")) << what;
        // The release as it was for the next case.
        key = goodKey;
        // Stage appends, so without this the rebuilt manifest would hold four lines. Whole folders
        // go because a case may have deleted a staged file or left a directory where OGT.car
        // belongs.
        manifest = "";
        fs::remove_all(kUpdateFolder);
        fs::remove_all("data/cars");
        Stage("quivra", kNewProgram);
        Stage("data/cars/OGT.car", kNewCar);
        Sign();
        ASSERT_EQ(manifest, goodManifest);
    }
}

TEST(SignedUpdate, OnlyTheRunningCopyWithTheRestarterBesideItMayHandOver) {
    const test::TempFolder runtime;
    const test::TempFolder program;
    platform::SetInstanceFolder(runtime.Path().string());
    platform::SetProgramFolderOverride(program.Path().string());

    EXPECT_STREQ(CheckSingleInstance(), "Could not enumerate windows") << "no lock: no telling who runs";
    {
        // Another copy holds the lock and answers.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        // The lock's holder has to be another process. It reports through the pipe once Start has
        // returned, so the parent does not check too early.
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            platform::InstanceServer server;
            const char started = server.Start() == platform::InstanceStart::Listening ? 'L' : 'F';
            (void)!write(ready[1], &started, 1);
            sleep(30); // killed by the test long before
            // _exit skips the exit handlers that fork copied from the test program.
            _exit(0);
        }
        // With the parent's write end closed, the read below returns 0 instead of blocking if the
        // child dies before writing.
        close(ready[1]);
        char started = 0;
        EXPECT_EQ(read(ready[0], &started, 1), 1);
        close(ready[0]);
        EXPECT_EQ(started, 'L');
        EXPECT_STREQ(CheckSingleInstance(), "Another instance of QVR is running");
        // SIGKILL leaves the child no chance to clean up, and waitpid makes sure it is gone; the
        // Start below must succeed after such an end.
        kill(other, SIGKILL);
        waitpid(other, nullptr, 0);
    }
    platform::InstanceServer running;
    ASSERT_EQ(running.Start(), platform::InstanceStart::Listening);
    EXPECT_STREQ(CheckSingleInstance(), "Could not open the restarter program");
    // A restarter without execute permission gets the same message as a missing one.
    program.Write(kRestarterProgram, "a restarter that cannot run");
    EXPECT_STREQ(CheckSingleInstance(), "Could not open the restarter program");
    fs::permissions(program / kRestarterProgram, fs::perms::owner_all);
    EXPECT_EQ(CheckSingleInstance(), nullptr);

    running.Stop();
    platform::SetProgramFolderOverride("");
    platform::SetInstanceFolder("");
}

} // namespace
} // namespace qv
