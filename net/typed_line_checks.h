// The checks a typed line passes before it is sent or run: nobody may flood
// the other players with chat.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr uint32_t kTypingFloodMs = 500;
inline constexpr int32_t kRefusedKeySound = 3; // the interface sound of a refused key

// False, with the refusal sound, for a line within 500 ms of the last one it
// accepted; otherwise remembers the time.
bool CheckTypingFlood();
// The same test with its own time for a guest's chat lines; always true when
// this copy is not a guest.
bool CheckGuestTypingFlood();

// Whether a typed line may go on: a slash command other than "me" passes,
// unless it is a master chat word, which must pass CheckTypingFlood as every
// other line must (unless noFloodCheck).
bool VetTypedLine(const char* line, bool noFloodCheck);

} // namespace qv
