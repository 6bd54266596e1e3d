// The message prefixes of connected RaceLink programs: a typed line that
// starts with one is for that program, not the players. RaceLink (links/)
// tells this list its programs' prefixes; a guest uses the host's instead
// (immediate packet 84).
#pragma once

#include <array>

namespace qv {

// True when the character is nonzero and the prefix of a connected program
// (on a guest: of one of the host's programs).
bool IsRaceLinkPrefix(char character);
// The prefixes of this machine's programs, one per slot (0: none).
void SetRaceLinkProgramPrefixes(const std::array<char, 8>& prefixes);

} // namespace qv
