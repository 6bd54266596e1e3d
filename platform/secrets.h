// Passwords kept in settings files, protected with a key of the user's own.
//
// The protected form is printable text without blanks: the marker "~qvs1:"
// followed by URL-safe base64 (no padding) of a random 24-byte nonce and the
// password encrypted and authenticated with XChaCha20-Poly1305. The key is 32
// random bytes in the file secret.key of the user's Quivra configuration
// folder, readable by the user alone; it is made on first use. Copying a
// settings file to another user or machine therefore loses its passwords,
// and a changed or foreign value is refused rather than misread.
//
// The configuration folder is the first of: the folder given to
// SetSecretKeyFolder, $QV_CONFIG_HOME, $XDG_CONFIG_HOME/quivra,
// ~/.config/quivra. Folders made for it are private (0700).
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr std::string_view kProtectedSecretMarker = "~qvs1:";

// True for text that begins with the marker. Anything else found where a
// protected secret belongs is a password written in the clear by hand.
bool IsProtectedSecret(std::string_view text);

// The protected form of `plain`; an empty password stays empty (and needs no
// key). False, with `protectedText` empty, when the key cannot be read or made.
bool ProtectSecret(std::string_view plain, std::string& protectedText);

// The password inside a protected form. False, with `plain` empty, for text
// that is not a protected form, was made with another key or was changed.
bool UnprotectSecret(std::string_view protectedText, std::string& plain);

// Where secret.key is kept (tests); an empty folder goes back to the
// environment. The key is read again from the new place on next use.
void SetSecretKeyFolder(std::string folder);
// The folder the key is read from or made in; empty when the user has no home.
std::string SecretKeyFolder();

} // namespace qv::platform
