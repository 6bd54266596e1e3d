/*
 * Follows an update from the master's raw records to the files staged under update/. Two builders
 * lay out file and mirror records byte by byte; the first tests feed them to the offer code and
 * look at g_updateOffer. The SignedRelease fixture goes further: it signs a manifest, serves it
 * from a loopback server, and calls RunUpdateFetch until g_updateFetch reports Done or Failed.
 * Settings, offer and fetch are globals shared by the tests, so each test has to put back what it
 * changes, and FreeUpdate has to come between one whole offer and the next.
 */
#include "core/crc32.h"
#include "links/downloads/skin_downloads.h"
#include "links/updater/update_fetch.h"
#include "links/updater/update_offer.h"
#include "links/updater/update_settings.h"
#include "net/wire_bytes.h"
#include "platform/files.h"
#include "tests/support/game_folder.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/sha256_hex.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

namespace qv {
namespace {

// Lays out one file record: the announced file count at byte 9, the mirror count at 10, the name
// in 80 to 119, the restarter name in 120 to 127, then size and CRC-32 as four bytes each.
// Everything else stays zero. Tests that download nothing can leave the CRC at 0.
std::array<uint8_t, kUpdateFileRecordSize> FileRecord(uint8_t count, uint8_t mirrors, const char* name,
                                                      uint32_t size, uint32_t crc = 0) {
    std::array<uint8_t, kUpdateFileRecordSize> record{};
    record[9] = count;
    record[10] = mirrors;
    // strncpy fills the rest of the field with zeros, but a name of 40 characters or more would
    // get no terminator; the names used here are shorter.
    std::strncpy(reinterpret_cast<char*>(record.data() + 80), name, 40);
    // This "R" is the value that must turn up again in qvr_restart.bin.
    std::strncpy(reinterpret_cast<char*>(record.data() + 120), "R", 8);
    PutU32(record.data() + 128, size);
    PutU32(record.data() + 132, crc);
    return record;
}

// The prefix takes 80 bytes from byte 4, so the site name follows at 84.
std::array<uint8_t, kUpdateMirrorRecordSize> MirrorRecord(const char* prefix) {
    std::array<uint8_t, kUpdateMirrorRecordSize> record{};
    std::strncpy(reinterpret_cast<char*>(record.data() + 4), prefix, 80);
    std::strncpy(reinterpret_cast<char*>(record.data() + 84), "Site", 40);
    return record;
}

// A missing log reads as an empty string, so a search in it fails the test's check and does not
// crash.
std::string LogText() {
    std::ifstream in("deb.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A source and the key flag are enough for an offer to be taken; the key bytes are not set, since
// the tests using this check no signature. The destructor restores the defaults even when an
// ASSERT leaves the test early.
struct SignedSettings {
    SignedSettings() {
        g_updateSettings.source = "http://127.0.0.1/";
        g_updateSettings.hasKey = true;
    }
    ~SignedSettings() { g_updateSettings = UpdateSettings{}; }
};

TEST(SignedUpdate, AnOfferIsIgnoredWithoutASignedSource) {
    const test::GameFolder folder;
    // Default settings have neither source nor key, whatever ran before.
    g_updateSettings = UpdateSettings{};
    EXPECT_FALSE(BeginUpdateFiles(FileRecord(1, 0, "quivra", 10)));
    EXPECT_TRUE(g_updateOffer.files.empty());
    EXPECT_NE(LogText().find("update : offer ignored, no signed source"), std::string::npos);
}

TEST(SignedUpdate, TheMastersRecordsMakeTheOfferAndItsMirrors) {
    const test::GameFolder folder;
    const SignedSettings signedSource;
    EXPECT_FALSE(BeginUpdateFiles(FileRecord(0, 0, "quivra", 10))) << "announces no file";

    ASSERT_TRUE(BeginUpdateFiles(FileRecord(3, 0, "quivra", 10)));
    // The one record with a nonzero mirror byte. The next record carries 0 and must not overwrite
    // the 2.
    AddUpdateFile(FileRecord(3, 2, "data/cars/OGT.car", 20));
    EXPECT_FALSE(AllUpdateFilesIn());
    AddUpdateFile(FileRecord(3, 0, "data/x.txt", 30));
    AddUpdateFile(FileRecord(3, 0, "data/y.txt", 40)); // past the announced count
    ASSERT_TRUE(AllUpdateFilesIn());
    EXPECT_EQ(g_updateOffer.files.size(), 3u);
    // 10 + 20 + 30: the fourth record's 40 bytes are not counted, as its file is not taken.
    EXPECT_EQ(g_updateOffer.totalBytes, 60u);
    EXPECT_FALSE(g_updateOffer.refused);
    EXPECT_EQ(FinishUpdateFiles(), 2u) << "the last nonzero mirror byte";

    // Mirrors: a prefix with blanks or control bytes is dropped; 25 at most.
    AddUpdateMirror(MirrorRecord("mirror.example/q/"));
    AddUpdateMirror(MirrorRecord("bad host/"));
    AddUpdateMirror(MirrorRecord("evil\r\nHost: x/"));
    AddUpdateMirror(MirrorRecord(""));
    ASSERT_EQ(g_updateOffer.mirrors.size(), 1u);
    EXPECT_EQ(g_updateOffer.mirrors[0].site, "Site");
    // All thirty carry the same prefix, so the list can only reach its limit if repeated prefixes
    // are kept as separate mirrors.
    for (int i = 0; i < 30; ++i) AddUpdateMirror(MirrorRecord("m.example/"));
    EXPECT_EQ(g_updateOffer.mirrors.size(), kUpdateMirrorLimit);

    // One name leaving the folder refuses the whole offer.
    ASSERT_TRUE(BeginUpdateFiles(FileRecord(2, 0, "quivra", 10)));
    AddUpdateFile(FileRecord(2, 0, "../quivra", 10));
    EXPECT_TRUE(g_updateOffer.refused);
    EXPECT_EQ(FinishUpdateFiles(), 0u);
    FreeUpdate();
    EXPECT_TRUE(g_updateOffer.files.empty());
}

// The master sends each record only when asked: the answer to every record
// says what the link asks for next, and records nobody asked for change nothing.
TEST(SignedUpdate, EachRecordAsksForTheNextUntilTheOfferIsWhole) {
    const test::GameFolder folder;
    const SignedSettings signedSource;
    g_updateSettings.sourceSite = "Our server";
    // Folds a reply into one string that a check can compare: "begun " if the record opened an
    // offer, then the word the link asks next, or "-" for none. The first of three files gives
    // "begun AUI", a lone file without mirrors "begun -". The span lets file and mirror records,
    // which are arrays of different types, pass through the same lambda.
    const auto take = [](std::span<const uint8_t> record) {
        const UpdateRecordReply reply = TakeMasterUpdateRecord(static_cast<int32_t>(record.size()), record.data());
        return std::string(reply.offerBegun ? "begun " : "") + (reply.askNext != nullptr ? reply.askNext : "-");
    };
    // A well-formed record, so wherever it is turned down below the reason is its timing.
    const auto mirror = MirrorRecord("m.example/");
    EXPECT_EQ(take(mirror), "-") << "a mirror before any offer";
    EXPECT_EQ(take(FileRecord(3, 0, "quivra", 10)), "begun AUI");
    EXPECT_EQ(take(mirror), "-") << "a mirror before the files are in";
    // Mirror byte 2: two mirror records are to follow once the third file is in.
    EXPECT_EQ(take(FileRecord(3, 2, "data/a.txt", 20)), "AUI");
    EXPECT_FALSE(UpdateOfferComplete());
    EXPECT_EQ(take(FileRecord(3, 0, "data/b.txt", 30)), "MIR") << "mirrors expected: asked for";
    // The first of the two expected mirrors. If dropped ones did not count, the link would go on
    // asking for a record the master has already sent.
    EXPECT_EQ(take(MirrorRecord("bad host/")), "MIR") << "a dropped mirror still counts as sent";
    EXPECT_FALSE(UpdateOfferComplete());
    EXPECT_EQ(take(mirror), "-");
    EXPECT_TRUE(UpdateOfferComplete());
    EXPECT_EQ(take(mirror), "-") << "a mirror past the expected count";
    // Of the five mirror records sent, two came in their turn, and one of those was dropped for
    // its prefix.
    EXPECT_EQ(g_updateOffer.mirrors.size(), 1u);

    // A new offer while one is on the screen is ignored.
    g_updateOffer.shown = true;
    EXPECT_EQ(take(FileRecord(1, 0, "data/c.txt", 5)), "-");
    EXPECT_EQ(g_updateOffer.files.size(), 3u);

    // Without mirrors the offer is whole with its last file, the source the one mirror.
    FreeUpdate();
    // This record would be ignored if FreeUpdate had not cleared the shown flag along with the
    // files.
    EXPECT_EQ(take(FileRecord(1, 0, "data/c.txt", 5)), "begun -");
    EXPECT_TRUE(UpdateOfferComplete());
    ASSERT_EQ(g_updateOffer.mirrors.size(), 1u);
    EXPECT_TRUE(g_updateOffer.mirrors[0].isSource);
    EXPECT_EQ(g_updateOffer.mirrors[0].site, "Our server");

    // Update 0 (the user cancelled an offer this run): no further offer.
    FreeUpdate();
    // Source and key are still set, so the value 0 alone turns the offer away.
    g_updateSettings.update = 0;
    EXPECT_EQ(take(FileRecord(1, 0, "data/c.txt", 5)), "-");
    EXPECT_NE(LogText().find("update : offer ignored, Update 0"), std::string::npos);
    // The settings go back to their defaults by themselves, the offer does not.
    FreeUpdate();
}

// A release of three files on the loopback server, signed with a key made
// here; update_cfg.txt names the server's /src/ and the key's public half.
class SignedRelease : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        // A fresh pair for each test: the public half goes into the settings the update code
        // reads, the secret half stays in the fixture for Signature. It needs sodium_init first.
        crypto_sign_keypair(g_updateSettings.key.data(), secretKey_.data());
        g_updateSettings.hasKey = true;
        g_updateSettings.source = server.Url("/src/");
        InitDownloadLocks();
    }
    // The settings, the fetch state and the offer are globals that outlive the fixture, so all
    // three are put back before the next test.
    void TearDown() override {
        g_updateSettings = UpdateSettings{};
        g_updateFetch = UpdateFetch{};
        FreeUpdate();
        InitDownloadLocks();
    }
    // The signature is raw bytes and may contain zeros; the string carries its length, so it can
    // be served whole as a response body.
    std::string Signature(const std::string& manifest) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<uint8_t*>(signature.data()), nullptr,
                             reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size(),
                             secretKey_.data());
        return signature;
    }
    // The master's offer of `files` (name, body, mirror byte) and one mirror on the server's /mirror/.
    void Offer(const std::vector<std::tuple<std::string, std::string, uint8_t>>& files) {
        for (const auto& [name, body, mirrors] : files) {
            // Every record announces the full number of files. Size and CRC-32 come from the body
            // given here, so a caller can offer a file that differs from the one in the manifest.
            const auto record =
                FileRecord(static_cast<uint8_t>(files.size()), mirrors, name.c_str(),
                           static_cast<uint32_t>(body.size()), CrcOfBlock(body.data(), body.size()));
            // The replies are not looked at: the records go out in the order the link would ask
            // for them.
            TakeMasterUpdateRecord(static_cast<int32_t>(record.size()), record.data());
        }
        // The prefix has a host, port and path but no scheme. When every mirror byte was 0 the
        // offer is already whole, and this record is one nobody asked for.
        const auto mirror = MirrorRecord(("127.0.0.1:" + std::to_string(server.Port()) + "/mirror/").c_str());
        TakeMasterUpdateRecord(static_cast<int32_t>(mirror.size()), mirror.data());
    }
    // Starts the fetch with the given mirror and drives it by hand. StartUpdate returns null when
    // it has begun and a text when it refuses, which is reported as Failed. After 30 seconds the
    // loop gives up and returns the stage reached, so a stuck fetch fails the caller's check and
    // does not hang the run.
    UpdateStage Run(int32_t mirror) {
        const char* refused = StartUpdate(mirror);
        if (refused != nullptr) return UpdateStage::Failed;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((g_updateFetch.stage != UpdateStage::Done && g_updateFetch.stage != UpdateStage::Failed) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            RunUpdateFetch();
        }
        return g_updateFetch.stage;
    }
    // A file that cannot be read gives "(none)", which keeps it apart from an empty one in a
    // failed comparison.
    static std::string FileText(const char* path) {
        std::vector<uint8_t> bytes;
        return platform::ReadWholeFile(path, bytes) ? std::string(bytes.begin(), bytes.end())
                                                    : std::string("(none)");
    }

    // Members are destroyed in reverse order, so the server is gone before the game folder is.
    test::GameFolder folder;
    test::LoopbackHttpServer server;

private:
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey_{};
};

const std::string kProgram = "the program as it is";
const std::string kCar = "the car's new data";
const std::string kNotes = "the new notes";

TEST_F(SignedRelease, FilesPresentAreSkippedAndAFailingMirrorFallsBackToTheSourceForThatFileOnly) {
    {
        // Puts the listed program in place beforehand, byte for byte. Binary mode matters, since
        // any translation of the bytes would change the hash and the file would no longer count as
        // present.
        std::FILE* out = platform::OpenFile("quivra", "wb");
        std::fwrite(kProgram.data(), 1, kProgram.size(), out);
        std::fclose(out);
    }
    const std::string manifest = test::Sha256Hex(kProgram) + " " + std::to_string(kProgram.size()) +
                                 " quivra\n" + test::Sha256Hex(kCar) + " " + std::to_string(kCar.size()) +
                                 " data/cars/OGT.car\n" + test::Sha256Hex(kNotes) + " " +
                                 std::to_string(kNotes.size()) + " data/notes.txt\n";
    Offer({{"quivra", kProgram, 0}, {"data/cars/OGT.car", kCar, 1}, {"data/notes.txt", kNotes, 1}});
    // The answers are given in the order of the requests: manifest, signature, a 404 for the car
    // from the mirror, the car from the source, the notes from the mirror. One request too many,
    // such as one for quivra, would shift the rest.
    server.Play({test::Serving(manifest),
                 test::Serving(Signature(manifest)),
                 {{test::HttpAnswer("404 Not Found", {"Content-Length: 0"}, "")}},
                 test::Serving(kCar),
                 test::Serving(kNotes)});
    ASSERT_EQ(Run(0), UpdateStage::Done) << g_updateFetch.error;

    std::vector<std::string> paths;
    // Keeps the method and path, so "GET /src/manifest HTTP/1.1" becomes "GET /src/manifest".
    for (const std::string& request : server.Requests())
        paths.push_back(request.substr(0, request.find(" HTTP")));
    // Manifest and signature come from the source although a mirror was chosen. After the car's
    // 404 the notes are asked of the mirror again, so the fallback does not stick.
    EXPECT_EQ(paths, (std::vector<std::string>{"GET /src/manifest", "GET /src/manifest.sig",
                                               "GET /mirror/data/cars/OGT.car", "GET /src/data/cars/OGT.car",
                                               "GET /mirror/data/notes.txt"}));
    EXPECT_EQ(FileText("update/data/cars/OGT.car"), kCar);
    EXPECT_EQ(FileText("update/data/notes.txt"), kNotes);
    EXPECT_EQ(FileText("quivra"), kProgram) << "nothing in place is touched";

    // qvr_restart.bin: the count, then name (40) and restarter name (8) of each staged file.
    const std::string restarter = FileText("qvr_restart.bin");
    // An ASSERT, since the lines below index into the text. Two records, not three: quivra was
    // skipped and needs no restart.
    ASSERT_EQ(restarter.size(), 4 + 2 * kRestarterRecordSize);
    // The lowest byte of the four-byte count comes first.
    EXPECT_EQ(restarter[0], 2);
    // Reading through c_str stops at the first zero, so the padding of the name field is left out
    // of the comparison.
    EXPECT_EQ(std::string(restarter.c_str() + 4), "data/cars/OGT.car");
    EXPECT_EQ(std::string(restarter.c_str() + 44), "R");
    // The second record starts at 4 + 40 + 8 = 52.
    EXPECT_EQ(std::string(restarter.c_str() + 52), "data/notes.txt");
}

TEST_F(SignedRelease, AnUnsignedOrTamperedReleaseIsRefusedAndNothingIsWritten) {
    const std::string manifest =
        test::Sha256Hex(kCar) + " " + std::to_string(kCar.size()) + " data/cars/OGT.car\n";
    // As long as kCar, with three letters in capitals, so the size in the signed list still fits.
    const std::string tampered = "THE car's new data";
    struct Case {
        const char* what;
        std::string offered; // the offer's second file, beside OGT.car
        test::HttpServerScript signature;
        // What the server answers after the manifest and signature. Empty where the update must
        // stop before it downloads any file.
        std::vector<test::HttpServerScript> rest;
        const char* error;
    };
    // The wrong signature is a genuine one, made with the right key over the manifest plus one
    // blank. In the third case the signature is good, but the offer holds a file the manifest does
    // not list.
    const Case cases[] = {
        {"wrong signature", "", test::Serving(Signature(manifest + " ")), {}, "Update is not signed"},
        {"missing signature",
         "",
         {{test::HttpAnswer("404 Not Found", {"Content-Length: 0"}, "")}},
         {},
         "Update is not signed"},
        {"file not in the manifest",
         "data/notes.txt",
         test::Serving(Signature(manifest)),
         {},
         "Update is not signed"},
        {"tampered file, same CRC-32 offered",
         "",
         test::Serving(Signature(manifest)),
         {test::Serving(tampered)},
         "Downloaded file does not match the signed list"},
    };
    for (const Case& c : cases) {
        // Clears the offer of the case before, so that each case begins its own.
        FreeUpdate();
        // Where a download is expected, the offer carries the size and CRC-32 of the tampered
        // body, so the hash in the manifest is what has to catch it.
        std::vector<std::tuple<std::string, std::string, uint8_t>> files = {
            {"data/cars/OGT.car", c.rest.empty() ? kCar : tampered, 0}};
        if (!c.offered.empty()) files.emplace_back(c.offered, kNotes, 0);
        Offer(files);
        std::vector<test::HttpServerScript> scripts = {test::Serving(manifest), c.signature};
        scripts.insert(scripts.end(), c.rest.begin(), c.rest.end());
        server.Play(scripts);
        EXPECT_EQ(Run(-1), UpdateStage::Failed) << c.what;
        // Run also gives Failed when StartUpdate refuses, so the stage by itself would not show
        // why the case stopped.
        EXPECT_EQ(g_updateFetch.error, c.error) << c.what;
        // Holds for the last case too, where the file's bytes did arrive before they were refused.
        EXPECT_FALSE(platform::IsFile("update/data/cars/OGT.car")) << c.what;
        EXPECT_FALSE(platform::IsFile("qvr_restart.bin")) << c.what;
    }
}

} // namespace
} // namespace qv
