/*
 * Wraps libsodium's random source, hashing, HMAC and Ed25519 verification behind spans and
 * fixed-size arrays. The functions call InitOnce before they use the library, so callers need no
 * start-up step and may come in any order.
 */
#include "platform/crypto.h"

#include <sodium.h>

#include <cstdlib>

namespace qv::platform {

namespace {
void InitOnce() {
    // A function-local static is initialized once even when several threads arrive together;
    // sodium_init returns 1 when the library was already set up, hence the test for >= 0.
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort(); // no safe random source: nothing below may run
}
} // namespace

void RandomBytes(std::span<uint8_t> out) {
    InitOnce();
    randombytes_buf(out.data(), out.size());
}

uint32_t RandomU32() {
    InitOnce();
    return randombytes_random();
}

std::array<uint8_t, kHmacSha256Size> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message) {
    InitOnce();
    // The init, update, final form is used because it takes a key length; the one-call form
    // expects a 32-byte key.
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, message.data(), message.size());
    std::array<uint8_t, kHmacSha256Size> mac{};
    crypto_auth_hmacsha256_final(&state, mac.data());
    // The state is derived from the key, so it is wiped before its stack memory is used again.
    sodium_memzero(&state, sizeof state);
    return mac;
}

bool EqualInConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    InitOnce();
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::array<uint8_t, kSha256Size> Sha256(std::span<const uint8_t> message) {
    InitOnce();
    std::array<uint8_t, kSha256Size> digest{};
    crypto_hash_sha256(digest.data(), message.data(), message.size());
    return digest;
}

bool SignatureMatches(std::span<const uint8_t> message, std::span<const uint8_t, kSignatureSize> signature,
                      std::span<const uint8_t, kSignatureKeySize> publicKey) {
    InitOnce();
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), publicKey.data()) == 0;
}

} // namespace qv::platform
