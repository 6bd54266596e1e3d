#include "platform/secrets.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::platform {

namespace {

using SecretKey = std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;

constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr const char* kKeyFileName = "secret.key";

std::mutex g_keyMutex;
std::string g_keyFolderOverride;
std::string g_loadedFolder; // the folder g_key was read from; empty: no key loaded
SecretKey g_key;

// The marker also goes into the authenticated data, so a value cannot be
// passed off under another format version.
const unsigned char* MarkerBytes() {
    return reinterpret_cast<const unsigned char*>(kProtectedSecretMarker.data());
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Makes the folder and the missing folders above it, each private to the user.
bool MakePrivateFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat status;
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

enum class KeyFile { Read, Missing, Unusable };

KeyFile ReadKeyFile(const std::string& path, SecretKey& key) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? KeyFile::Missing : KeyFile::Unusable;
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
              status.st_size == static_cast<off_t>(key.size());
    // A key others could read is closed to them from now on; it stays in use
    // because the passwords it protects would otherwise be lost.
    if (ok && (status.st_mode & 077) != 0) ok = fchmod(fd, 0600) == 0;
    ok = ok && read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    close(fd);
    return ok ? KeyFile::Read : KeyFile::Unusable;
}

// Writes a new random key beside `path` and links it into place, so a
// half-written key is never seen and a key another process made first wins.
bool MakeKeyFile(const std::string& folder, const std::string& path) {
    std::string temporaryPath = folder + "/secret.key.XXXXXX";
    const int fd = mkstemp(temporaryPath.data()); // 0600
    if (fd < 0) return false;
    SecretKey key;
    randombytes_buf(key.data(), key.size());
    bool ok = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
    sodium_memzero(key.data(), key.size());
    close(fd);
    if (ok && link(temporaryPath.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    unlink(temporaryPath.c_str());
    // The new name must survive a power cut, or every password saved with the key goes with it.
    if (const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return ok;
}

// Called with g_keyMutex held.
std::string KeyFolder() {
    if (!g_keyFolderOverride.empty()) return g_keyFolderOverride;
    if (const char* folder = std::getenv("QV_CONFIG_HOME"); folder && *folder) return folder;
    // Relative values of XDG_CONFIG_HOME are to be ignored.
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome && *configHome == '/')
        return std::string(configHome) + "/quivra";
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config/quivra";
}

// The user's key, read or made on first use. Called with g_keyMutex held.
bool LoadKey() {
    const std::string folder = KeyFolder();
    if (folder.empty()) return false;
    if (folder == g_loadedFolder) return true;

    sodium_memzero(g_key.data(), g_key.size());
    g_loadedFolder.clear();
    if (sodium_init() < 0 || !MakePrivateFolders(folder)) return false;
    const std::string path = folder + "/" + kKeyFileName;
    KeyFile found = ReadKeyFile(path, g_key);
    if (found == KeyFile::Missing && MakeKeyFile(folder, path)) found = ReadKeyFile(path, g_key);
    if (found != KeyFile::Read) return false;
    g_loadedFolder = folder;
    return true;
}

} // namespace

bool IsProtectedSecret(std::string_view text) {
    return text.starts_with(kProtectedSecretMarker);
}

bool ProtectSecret(std::string_view plain, std::string& protectedText) {
    protectedText.clear();
    if (plain.empty()) return true;

    std::lock_guard lock(g_keyMutex);
    if (!LoadKey()) return false;

    std::vector<unsigned char> sealed(kNonceBytes + plain.size() + kTagBytes);
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, kNonceBytes);
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        sealed.data() + kNonceBytes, nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), MarkerBytes(), kProtectedSecretMarker.size(), nullptr, nonce, g_key.data());

    std::string encoded(sodium_base64_encoded_len(sealed.size(), kBase64Variant), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), kBase64Variant);
    encoded.resize(encoded.size() - 1); // the terminating zero
    protectedText.assign(kProtectedSecretMarker).append(encoded);
    return true;
}

bool UnprotectSecret(std::string_view protectedText, std::string& plain) {
    plain.clear();
    if (!IsProtectedSecret(protectedText)) return false;
    const std::string_view encoded = protectedText.substr(kProtectedSecretMarker.size());
    if (encoded.empty()) return false;

    std::vector<unsigned char> sealed(encoded.size()); // base64 never decodes to more bytes than characters
    size_t sealedSize = 0;
    const char* end = nullptr;
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr, &sealedSize,
                          &end, kBase64Variant) != 0 ||
        end != encoded.data() + encoded.size() || sealedSize < kNonceBytes + kTagBytes)
        return false;

    std::lock_guard lock(g_keyMutex);
    if (!LoadKey()) return false;

    std::string opened(sealedSize - kNonceBytes - kTagBytes, '\0');
    unsigned long long openedSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(opened.data()), &openedSize, nullptr,
            sealed.data() + kNonceBytes, sealedSize - kNonceBytes, MarkerBytes(),
            kProtectedSecretMarker.size(), sealed.data(), g_key.data()) != 0)
        return false;
    opened.resize(openedSize);
    plain = std::move(opened);
    return true;
}

void SetSecretKeyFolder(std::string folder) {
    std::lock_guard lock(g_keyMutex);
    g_keyFolderOverride = std::move(folder);
    sodium_memzero(g_key.data(), g_key.size());
    g_loadedFolder.clear();
}

std::string SecretKeyFolder() {
    std::lock_guard lock(g_keyMutex);
    return KeyFolder();
}

} // namespace qv::platform
