// Random bytes and message authentication for the multiplayer session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::platform {

inline constexpr size_t kHmacSha256Size = 32;
inline constexpr size_t kSha256Size = 32;
inline constexpr size_t kSignatureKeySize = 32; // an Ed25519 public key
inline constexpr size_t kSignatureSize = 64;    // a detached Ed25519 signature

// Fills `out` with bytes from the system's cryptographic random source.
void RandomBytes(std::span<uint8_t> out);
// A random 32-bit number from the same source.
uint32_t RandomU32();

// HMAC-SHA-256 of `message` under `key` (a key of any length).
std::array<uint8_t, kHmacSha256Size> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message);

// True when both spans hold the same bytes; the time taken depends only on
// their length. Spans of different lengths are unequal.
bool EqualInConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b);

// SHA-256 of `message`.
std::array<uint8_t, kSha256Size> Sha256(std::span<const uint8_t> message);
// True when `signature` is the Ed25519 signature of `message` under `publicKey`.
bool SignatureMatches(std::span<const uint8_t> message, std::span<const uint8_t, kSignatureSize> signature,
                      std::span<const uint8_t, kSignatureKeySize> publicKey);

} // namespace qv::platform
