/*
 * Decides whether a typed line may go on, with two separate timers so that a guest's chat lines do
 * not use up the time of the general check.
 */
#include "net/typed_line_checks.h"

#include "core/text_command.h"
#include "net/admin_commands.h"
#include "net/multiplayer_state.h"
#include "platform/clock.h"
#include "world/interface_sound_listener.h"

#include <strings.h>

namespace qv {

namespace {

struct FloodTimer {
    bool started = false;
    uint32_t last = 0;

    bool Accept() {
        const uint32_t now = platform::Milliseconds();
        // Unsigned subtraction stays right when the millisecond clock wraps. A refused line leaves
        // the time alone, so the wait runs from the last accepted one.
        if (started && now - last < kTypingFloodMs) {
            GetInterfaceSoundListener().Play(kRefusedKeySound);
            return false;
        }
        started = true;
        last = now;
        return true;
    }
};

FloodTimer g_typingTimer;
FloodTimer g_guestChatTimer;

bool IsGuest() {
    return g_multiplayer.gameActive && !g_multiplayer.hosting;
}

} // namespace

bool CheckTypingFlood() {
    return g_typingTimer.Accept();
}

bool CheckGuestTypingFlood() {
    return !IsGuest() || g_guestChatTimer.Accept();
}

bool VetTypedLine(const char* line, bool noFloodCheck) {
    if (line[0] == '/') {
        char word[kAdminWordSize];
        ReadCommandWord(sizeof word, word, line);
        // Other commands skip the timer; a nonzero kind marks a master chat word, which is timed
        // even with noFloodCheck.
        if (strcasecmp(word, "me") != 0) return MasterChatCommandKind(word) == 0 || CheckTypingFlood();
    }
    return noFloodCheck || CheckTypingFlood();
}

} // namespace qv
