// Multiplayer options that the command line gives a host or a guest and that
// no settings file keeps: the online account's password, the host's restart
// limits, its car filter, track list and welcome text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr size_t kWelcomeTextSize = 200;

struct MultiplayerOptions {
    char onlineAccountPassword[24] = {}; // sent by the master-server login; never saved
    int32_t restartMinSeconds = 0;       // restarts refused this long after the race start
    int32_t restartEndSeconds = 0;       // ... and after the race end
    uint32_t hostListCarFilter = 0;      // car mask given by the cars option; 0: none given
    char trackListFile[4096] = {};       // the host's track list file (a path); empty: none
    char welcomeText[kWelcomeTextSize] = {};
};

extern MultiplayerOptions g_multiplayerOptions;

// Reads the host's welcome text: the first 199 characters of the file.
// False when the file cannot be read.
bool LoadWelcomeText(const char* fileName);

} // namespace qv
