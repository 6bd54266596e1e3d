// What the programs hear unasked: message lines.
#include "core/text_codes.h"
#include "links/racelink/race_link.h"
#include "links/racelink/race_link_server.h"
#include "net/multiplayer_session.h"

#include <algorithm>
#include <cstring>

namespace qv {

void SendRaceLinkMessageOut(uint8_t connectionId, uint8_t playerId, RaceLinkUserType userType,
                            uint8_t prefixLength, const char* text) {
    if (!RaceLinkActive() || text == nullptr) return;
    // Off a guest, a line for one program goes to that program alone.
    const bool forOneProgram = userType == RACELINK_USER_HIDDEN && CurrentSessionRole() != SESSION_ROLE_GUEST;
    const char addressed = prefixLength < std::strlen(text) ? text[prefixLength] : 0;
    if (forOneProgram && addressed == 0) return;
    for (RaceLinkSlot& slot : g_raceLink.slots) {
        if (!SlotReady(slot) || (forOneProgram && slot.prefix != addressed)) continue;
        std::array<uint8_t, kRaceLinkMessageOutSize> packet{kRaceLinkMessageOutSize, RL_MESSAGE_OUT};
        packet[4] = connectionId;
        packet[5] = playerId;
        packet[6] = userType;
        char* out = reinterpret_cast<char*>(packet.data() + 8);
        if (slot.flags & RLF_KEEP_COLOURS) {
            std::strncpy(out, text, kRaceLinkMessageOutText - 1);
            packet[7] = static_cast<uint8_t>(std::min<size_t>(prefixLength, kRaceLinkMessageOutText - 1));
        } else {
            packet[7] =
                static_cast<uint8_t>(StripColourCodes(out, text, kRaceLinkMessageOutText, prefixLength));
        }
        out[kRaceLinkMessageOutText - 1] = '\0'; // a full field is cut, never left open
        GuestSend(slot, packet, false);
    }
}

} // namespace qv
