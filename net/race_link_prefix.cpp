/*
 * Tells whether a character is a RaceLink prefix, looking in the host's list on a guest and in
 * this machine's own otherwise.
 */
#include "net/race_link_prefix.h"

#include "net/immediate_packets.h"
#include "net/multiplayer_session.h"

#include <algorithm>

namespace qv {

namespace {
std::array<char, 8> g_programPrefixes{};
} // namespace

bool IsRaceLinkPrefix(char character) {
    // Empty slots hold 0 and would match.
    if (character == 0) return false;
    const std::array<char, 8>& prefixes =
        CurrentSessionRole() == SESSION_ROLE_GUEST ? g_hostMessagePrefixes : g_programPrefixes;
    return std::find(prefixes.begin(), prefixes.end(), character) != prefixes.end();
}

void SetRaceLinkProgramPrefixes(const std::array<char, 8>& prefixes) {
    g_programPrefixes = prefixes;
}

} // namespace qv
