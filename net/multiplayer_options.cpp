/*
 * Holds the multiplayer options and fills the welcome text from a file; a failed read leaves the
 * earlier text as it was.
 */
#include "net/multiplayer_options.h"

#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv {

MultiplayerOptions g_multiplayerOptions;

bool LoadWelcomeText(const char* fileName) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(fileName, bytes)) return false;
    char* text = g_multiplayerOptions.welcomeText;
    // A 200-byte file gives 199 characters, so one zero still ends the text.
    const size_t length = std::min(bytes.size(), kWelcomeTextSize - 1);
    std::memcpy(text, bytes.data(), length);
    std::memset(text + length, 0, kWelcomeTextSize - length);
    return true;
}

} // namespace qv
