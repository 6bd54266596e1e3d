/*
 * Gives screens a shared key and mouse behaviour: a few keys act on the screen, the messages, the
 * chat line or the sound, and the rest are handed to the game.
 */
#include "ui/screen_defaults.h"

#include "core/keys.h"
#include "core/message_lines.h"
#include "race/game_session.h"
#include "ui/chat_entry.h"
#include "ui/control_mouse.h"
#include "ui/game_keys.h"
#include "ui/interface_state.h"

namespace qv {

void DefaultScreenKeys(Screen* screen, int32_t key) {
    switch (key) {
    case kVkEnter:
    case kVkEscape:
    case 'Q':
    case 'X':
        CloseScreen(screen);
        return;
    case 'H':
        g_messageArea.showHistory ^= 1;
        return;
    case 'T':
        OpenChatEntry(screen, nullptr);
        return;
    case kVkDivide:
    case kVkSlash:
        OpenChatEntry(screen, "/");
        return;
    case 'N':
        // N without Shift leaves the switch and reaches the game like an unlisted key.
        if (g_keys.shiftDown) {
            ToggleSound();
            return;
        }
        break;
    default:
        break;
    }
    ForwardKeyToGame(key);
}

void DefaultScreenMouse(Screen* screen, const MouseState& mouse) {
    HandleControlMouse(screen, mouse);
}

} // namespace qv
