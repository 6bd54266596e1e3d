// Where a text command came from.
//
// Every command carries its origin, and the origin flows through everything
// the command causes: the scripts it runs, the keys it presses and the
// function-key texts it stores. Commands that start programs or delete and
// write files of their choosing run only from local origins.
#pragma once

#include <cstdint>

namespace qv {

enum CommandOrigin : uint8_t {
    ORIGIN_TYPED = 0,        // the chat entry
    ORIGIN_FUNCTION_KEY = 1, // a function-key text stored locally
    ORIGIN_LOCAL_SCRIPT = 2, // data/script, started locally
    ORIGIN_CONSOLE = 3,      // the dedicated host's console
    ORIGIN_RACELINK = 4,     // a program connected through RaceLink
    ORIGIN_NETWORK_PEER = 5, // another machine of the multiplayer game
    ORIGIN_MASTER_SERVER = 6,
};

// True for the origins of the person at this machine.
constexpr bool IsLocalOrigin(CommandOrigin origin) {
    return origin <= ORIGIN_CONSOLE;
}

// The origin of something `cause` makes happen on behalf of `owner` (a key a
// command presses, a stored text it runs): a remote origin on either side wins.
constexpr CommandOrigin CombineOrigins(CommandOrigin owner, CommandOrigin cause) {
    if (!IsLocalOrigin(owner)) return owner;
    if (!IsLocalOrigin(cause)) return cause;
    return owner;
}

} // namespace qv
