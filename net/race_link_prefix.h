// The message prefix of a connected RaceLink program: a typed line that starts
// with it is for that program, not the players. RaceLink (links/) does not
// listen yet, so no character is a program's prefix.
#pragma once

namespace qv {

// True when the character is the message prefix of a connected program.
bool IsRaceLinkPrefix(char character);

} // namespace qv
