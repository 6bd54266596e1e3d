/*
 * Signs small manifests with a key pair made on the spot and checks what ReadSignedManifest makes
 * of them: it takes the text, a detached signature and a public key, and gives back either entries
 * or a refusal text. The entries of the one manifest that reads well then serve to judge offers by
 * OfferIsSigned and downloaded bytes by FileMatches, so those later checks depend on the first
 * read having worked. A separate table tries IsUpdateFileName by itself, without any manifest or
 * key.
 */
#include "core/crc32.h"
#include "links/updater/update_manifest.h"
#include "tests/support/sha256_hex.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {
namespace {

// Copies the characters without a terminating zero, so the signature and the sizes cover exactly
// the text.
std::vector<uint8_t> ManifestBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A release signing key made for the test; the program holds only the public half.
struct ReleaseSigner {
    ReleaseSigner() {
        // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on
        // failure, hence the test for 0 or more. It has to come before the key pair is made.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
    }
    std::vector<uint8_t> Sign(const std::vector<uint8_t>& message) const {
        std::vector<uint8_t> signature(crypto_sign_BYTES);
        // The null pointer stands for the signature length, which is not needed: a detached
        // signature always fills crypto_sign_BYTES.
        crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secretKey.data());
        return signature;
    }
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};
};

const std::string kUpdatedProgram = "the new program";
const std::string kUpdatedCar = "a car's new data";

TEST(SignedUpdate, OnlyASignedManifestIsReadAndOnlyItsFilesWithTheirSizesCount) {
    const ReleaseSigner release;
    const auto Sign = [&release](const std::vector<uint8_t>& message) { return release.Sign(message); };
    const auto& publicKey = release.publicKey;
    // A line is the SHA-256 in hex, one blank, the size, one blank, the name. The sizes are the
    // lengths of the two texts, 15 and 16. The first line ends in CR LF and the second in LF, so
    // both endings must read.
    const std::vector<uint8_t> manifest =
        ManifestBytes(test::Sha256Hex(kUpdatedProgram) + " 15 quivra\r\n" + test::Sha256Hex(kUpdatedCar) +
                      " 16 data/cars/OGT.car\n");
    const ManifestCheck read = ReadSignedManifest(manifest, Sign(manifest), publicKey);
    ASSERT_EQ(read.refusal, "");
    ASSERT_EQ(read.manifest.entries.size(), 2u);
    EXPECT_EQ(read.manifest.entries[1].name, "data/cars/OGT.car");
    EXPECT_EQ(read.manifest.entries[1].size, 16u);

    // Signed by another key, or changed after signing: nothing of it is read.
    std::vector<uint8_t> changed = manifest;
    // One flipped bit in the first hash digit, checked against the signature of the unchanged
    // text.
    changed[0] ^= 1;
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> otherKey = publicKey;
    otherKey[5] ^= 0x40;
    EXPECT_EQ(ReadSignedManifest(changed, Sign(manifest), publicKey).refusal, "signature does not match");
    EXPECT_EQ(ReadSignedManifest(manifest, Sign(manifest), otherKey).refusal, "signature does not match");
    EXPECT_EQ(ReadSignedManifest(manifest, {}, publicKey).refusal, "signature does not match");
    // One byte over the limit but correctly signed, so the size alone is the ground for refusal.
    const std::vector<uint8_t> huge(kManifestLimit + 1, 'x');
    EXPECT_EQ(ReadSignedManifest(huge, Sign(huge), publicKey).refusal, "manifest over 64 KB");

    // Signed, but a line that does not read (or a name no update may write) refuses it whole.
    for (const std::string& line :
         {test::Sha256Hex(kUpdatedProgram) + " 15 ../quivra", test::Sha256Hex(kUpdatedProgram) + " 0 quivra",
          test::Sha256Hex(kUpdatedProgram) + " -15 quivra", std::string("abc 15 quivra"),
          test::Sha256Hex(kUpdatedProgram) + " 15 cfg.txt", test::Sha256Hex(kUpdatedProgram) + "  15 quivra",
          test::Sha256Hex(kUpdatedProgram) + " 15 quivra\n" + test::Sha256Hex(kUpdatedCar) + " 16 quivra"}) {
        // Each bad text gets a valid signature of its own, so the refusal comes from the line and
        // not from the key. The last case is two well-formed lines that name quivra twice.
        const std::vector<uint8_t> bad = ManifestBytes(line + "\n");
        const ManifestCheck refused = ReadSignedManifest(bad, Sign(bad), publicKey);
        EXPECT_NE(refused.refusal, "") << line;
        // No entries may be left behind, not even the good first line of the duplicate case.
        EXPECT_TRUE(refused.manifest.entries.empty()) << line;
    }

    // An offer counts only when every file is listed with its size; a file only with its bytes.
    const OfferedFile program{"quivra", 15, CrcOfBlock(kUpdatedProgram.data(), kUpdatedProgram.size())};
    const OfferedFile car{"data/cars/OGT.car", 16, CrcOfBlock(kUpdatedCar.data(), kUpdatedCar.size())};
    EXPECT_TRUE(OfferIsSigned(read.manifest, std::vector{program, car}));
    // The first file is listed, the second is not: one unlisted file spoils the offer.
    EXPECT_FALSE(OfferIsSigned(read.manifest, std::vector{program, OfferedFile{"quivra.dat", 15, 0}}));
    // The name is listed, but with 15 bytes and not 16.
    EXPECT_FALSE(OfferIsSigned(read.manifest, std::vector{OfferedFile{"quivra", 16, program.crc}}));
    // An empty offer does not count as signed, though no file in it fails the check.
    EXPECT_FALSE(OfferIsSigned(read.manifest, std::vector<OfferedFile>{}));
    const ManifestEntry& entry = *read.manifest.Find("quivra");
    EXPECT_TRUE(FileMatches(ManifestBytes(kUpdatedProgram), entry, program.crc));
    std::string tampered = kUpdatedProgram;
    // Replaces the blank after "the", so the text keeps its 15 bytes and the size cannot give it
    // away.
    tampered[3] = 'N';
    EXPECT_FALSE(FileMatches(ManifestBytes(tampered), entry, program.crc));
    // Here the CRC-32 is computed from the tampered bytes and agrees with them, which leaves the
    // SHA-256 to refuse the file.
    EXPECT_FALSE(FileMatches(ManifestBytes(tampered), entry, CrcOfBlock(tampered.data(), tampered.size())))
        << "a matching CRC-32 is not enough";
    EXPECT_FALSE(FileMatches(ManifestBytes(kUpdatedProgram + "!"), entry, program.crc));
}

TEST(SignedUpdate, UpdateNamesStayInsideTheGameFolderAndAwayFromTheUsersFiles) {
    // Names of 39 characters pass and 40 do not, which leaves room for a terminating zero in the
    // 40-byte name field of an offer record. CFG.TXT is refused like cfg.txt, so letter case makes
    // no way round the list of the user's files.
    const struct {
        std::string name;
        bool allowed;
    } cases[] = {
        {"quivra", true},
        {"data/cars/OGT.car", true},
        {"updater.dat", true},
        {std::string(39, 'q'), true},
        {std::string(40, 'q'), false},
        {"", false},
        {"../quivra", false},
        {"/usr/bin/quivra", false},
        {"data//x", false},
        {"data/", false},
        {".hidden", false},
        {"a b", false},
        {"a\\b", false},
        {"x\r\nHost: y", false},
        {"cfg.txt", false},
        {"CFG.TXT", false},
        {"update_cfg.txt", false},
        {"qvr_restart.bin", false},
        {"update/manifest", false},
        {"data/spr/race.spr", false},
        {"data/Setups/OGT/x.set", false},
        {"data/results", false},
        {"data/shots/a.bmp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUpdateFileName(c.name), c.allowed) << c.name;
}

} // namespace
} // namespace qv
