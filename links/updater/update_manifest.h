// The signed list of an update's files. Beside the update's files the source
// holds `manifest` and `manifest.sig`: the signature (64 bytes, Ed25519,
// detached) over the manifest's bytes is checked with update_cfg.txt's key
// before anything in the manifest is read. Each manifest line is
// "<sha256 hex> <size> <name>". An offered file counts only when the
// manifest lists it with the same size, and a downloaded file only when its
// size, CRC-32 and SHA-256 match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr size_t kManifestLimit = 65536;
inline constexpr size_t kUpdateNameLimit = 39;

struct ManifestEntry {
    std::array<uint8_t, 32> sha256{};
    uint32_t size = 0;
    std::string name;
};

struct UpdateManifest {
    std::vector<ManifestEntry> entries;
    const ManifestEntry* Find(std::string_view name) const;
};

// Why a manifest was refused, for the log; empty when it was taken.
struct ManifestCheck {
    UpdateManifest manifest;
    std::string refusal;
};

// The manifest's bytes taken only when the signature matches under `key`,
// they are at most 64 KB, and every line reads with a name an update may
// replace (each name once).
ManifestCheck ReadSignedManifest(std::span<const uint8_t> manifest, std::span<const uint8_t> signature,
                                 const std::array<uint8_t, 32>& key);

// A name an update may write: a relative path of plain components (letters,
// digits, '_', '-', '.', never starting with '.'), at most 39 characters,
// never cfg.txt, update_cfg.txt, the restarter's qvr_restart.bin, the
// staging folder update/ or the user's folders of data/.
bool IsUpdateFileName(std::string_view name);

// An offered file: its name, size and CRC-32 as the master sent them.
struct OfferedFile {
    std::string name;
    uint32_t size = 0;
    uint32_t crc = 0;
};
// Every offered file is listed with its size (else the offer is not signed).
bool OfferIsSigned(const UpdateManifest& manifest, std::span<const OfferedFile> offer);

// The bytes are the file the manifest lists: its size and SHA-256.
bool MatchesManifestEntry(std::span<const uint8_t> bytes, const ManifestEntry& entry);
// The same, and the offer's CRC-32.
bool FileMatches(std::span<const uint8_t> bytes, const ManifestEntry& entry, uint32_t crc);

} // namespace qv
