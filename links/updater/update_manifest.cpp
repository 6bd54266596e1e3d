/*
 * Decides which files an update may bring and whether given bytes are the ones that were signed
 * for. ReadSignedManifest checks size and signature first, then turns the text into entries,
 * refusing the whole list at the first bad line. OfferIsSigned compares the master's offer with
 * those entries, and FileMatches compares file contents with one of them. Manifest names and
 * offered names both pass through IsUpdateFileName, so the same path rules hold for the two lists.
 */
#include "links/updater/update_manifest.h"

#include "core/crc32.h"
#include "core/string_helpers.h"
#include "links/downloads/http_download.h"
#include "links/updater/update_settings.h"
#include "platform/crypto.h"

#include <algorithm>
#include <charconv>

namespace qv {

namespace {

// Files and folders no update may write: the settings, the restarter's
// list, the staging folder and what the user keeps in data/.
constexpr std::string_view kKeptNames[] = {
    "cfg.txt",      "update_cfg.txt", "qvr_restart.bin", "update",       "data/spr",     "data/mpr",
    "data/misc",    "data/setups",    "data/colours",    "data/layout",  "data/shots",   "data/raf",
    "data/script",  "data/results",
};

// An empty part comes from a leading, trailing or doubled slash. Refusing a leading dot rules out
// "." and "..", and the character set leaves out backslashes and colons, so a name cannot climb
// out of the folder or name a drive.
bool IsPlainComponent(std::string_view part) {
    if (part.empty() || part.front() == '.') return false;
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// The name is the kept one or lies inside it (case ignored).
bool IsKeptName(std::string_view name) {
    // The character after the kept name must be a slash or the end: "data/spr/a" is kept, while
    // "data/sprites" is not.
    return std::any_of(std::begin(kKeptNames), std::end(kKeptNames), [name](std::string_view kept) {
        return EqualsNoCase(name.substr(0, kept.size()), kept.data()) && (name.size() == kept.size() || name[kept.size()] == '/');
    });
}

// "<sha256 hex> <size> <name>", one blank between the fields.
bool ReadManifestLine(std::string_view line, ManifestEntry& entry) {
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || !ReadHex32Bytes(line.substr(0, first), entry.sha256)) return false;
    const std::string_view size = line.substr(first + 1, second - first - 1);
    uint64_t value = 0;
    // from_chars stops at the first character that is no digit, so the end test refuses "12x". A
    // doubled blank leaves this field empty and fails too. The value is read as 64 bits so that
    // the limit is tested before it is narrowed.
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
    if (error != std::errc() || end != size.data() + size.size() || value == 0 || value > kFileBodyLimit) return false;
    entry.size = static_cast<uint32_t>(value);
    entry.name = line.substr(second + 1);
    return IsUpdateFileName(entry.name);
}

} // namespace

// The match is exact, including case. The pointer refers into entries and is good only until that
// list changes.
const ManifestEntry* UpdateManifest::Find(std::string_view name) const {
    const auto found = std::find_if(entries.begin(), entries.end(), [name](const ManifestEntry& e) { return e.name == name; });
    return found != entries.end() ? &*found : nullptr;
}

ManifestCheck ReadSignedManifest(std::span<const uint8_t> manifest, std::span<const uint8_t> signature,
                                 const std::array<uint8_t, 32>& key) {
    ManifestCheck check;
    if (manifest.size() > kManifestLimit) {
        check.refusal = "manifest over 64 KB";
        return check;
    }
    // The length is tested first because first<N>() requires at least that many bytes.
    if (signature.size() != platform::kSignatureSize ||
        !platform::SignatureMatches(manifest, signature.first<platform::kSignatureSize>(), key)) {
        check.refusal = "signature does not match";
        return check;
    }
    std::string_view text(reinterpret_cast<const char*>(manifest.data()), manifest.size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then everything left is consumed and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        ManifestEntry entry;
        if (!ReadManifestLine(line, entry) || check.manifest.Find(entry.name) != nullptr) {
            // Entries read so far are dropped, so a refused check never carries a partial list.
            check.manifest = {};
            check.refusal = "unreadable line: " + std::string(line.substr(0, 80));
            return check;
        }
        check.manifest.entries.push_back(std::move(entry));
    }
    return check;
}

bool IsUpdateFileName(std::string_view name) {
    if (name.empty() || name.size() > kUpdateNameLimit || IsKeptName(name)) return false;
    // Tests one component per turn. For "maps/" the first turn accepts "maps", and the second sees
    // an empty rest and refuses the name.
    for (std::string_view rest = name;;) {
        const size_t slash = rest.find('/');
        if (!IsPlainComponent(rest.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

bool OfferIsSigned(const UpdateManifest& manifest, std::span<const OfferedFile> offer) {
    // all_of is true for an empty range, so an empty offer has to be refused separately.
    return !offer.empty() && std::all_of(offer.begin(), offer.end(), [&manifest](const OfferedFile& file) {
        const ManifestEntry* entry = manifest.Find(file.name);
        return IsUpdateFileName(file.name) && entry != nullptr && entry->size == file.size;
    });
}

bool MatchesManifestEntry(std::span<const uint8_t> bytes, const ManifestEntry& entry) {
    return bytes.size() == entry.size && platform::EqualInConstantTime(platform::Sha256(bytes), entry.sha256);
}

bool FileMatches(std::span<const uint8_t> bytes, const ManifestEntry& entry, uint32_t crc) {
    // The cheap size and CRC tests come first, so the SHA-256 is computed only for bytes that pass
    // them.
    return bytes.size() == entry.size && CrcOfBlock(bytes.data(), bytes.size()) == crc &&
           MatchesManifestEntry(bytes, entry);
}

} // namespace qv
