/*
 * Keeps the buttons that outside programs draw on the screens and carries clicks and typed text
 * back to them. A program's packet is checked and stamped with its slot; a local program's button
 * goes straight into the local table, another's through PassOn to this screen, the guests or both.
 * Answers go straight to a local program, or by way of the host, which relays them to the slot
 * named in the button. Packets have two forms, size first for programs and type first between
 * machines, and SwapTypeAndSize must run once at each crossing.
 */
#include "links/racelink/race_link_buttons.h"

#include "core/colours.h"
#include "core/screen.h"
#include "links/messages.h"
#include "links/racelink/race_link_protocol.h"
#include "links/racelink/race_link_server.h"
#include "net/connections.h"
#include "net/immediate_packets.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/session_links.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace qv {

namespace {

constexpr int32_t kRlButtonFunctionSize = 8;
constexpr int32_t kRlButtonClickSize = 8;
// Eight bytes ahead of the text and 96 for the text itself, the last of which stays zero, hence 95
// characters at most.
constexpr int32_t kRlButtonTextSize = 104;
constexpr size_t kRlButtonTypedText = 96;
constexpr int32_t kRlButtonMostTyped = 95;

// The remote table holds the buttons of a host's programs or, off a guest, those of this machine's
// programs without RLF_LOCAL; the local table holds those of programs with it. The ClickID is the
// index in both, so two programs using the same ClickID in one table replace each other's button.
struct ButtonTables {
    std::array<RaceLinkButton, 2 * kRaceLinkButtonTable> entries{}; // remote, then local
    uint32_t summary = 0;
    bool shown = false;
    bool fromHost = false; // the remote table holds a host's buttons
    // The ClickIDs each program of this machine has put on other screens:
    // a click from a guest is taken only for one of them.
    std::array<std::bitset<kRaceLinkButtonTable>, kRaceLinkSlots> sentOut{};
};
ButtonTables g_buttons;

// The message lines' info colour, as a control style.
RgbColour g_infoStyle = kColourInfo;

bool IsGuest() {
    return CurrentSessionRole() == SESSION_ROLE_GUEST;
}
bool IsHost() {
    return g_multiplayer.hosting;
}

// The id byte of the connection a packet came from (its index in the table).
uint8_t ConnectionId(int32_t connection) {
    if (connection <= 0 || connection >= g_connections.count) return 0;
    return g_connections.connections[static_cast<size_t>(connection)].id;
}

RaceLinkButton& Entry(uint8_t inst, uint8_t clickId) {
    const int32_t table = (inst & kRlButtonInstLocal) != 0 ? kRaceLinkButtonTable : 0;
    return g_buttons.entries[static_cast<size_t>(table + clickId)];
}

// Rebuilt in full after each change, since a removed button may have been the last one with some
// property.
void UpdateSummary() {
    uint32_t summary = 0;
    for (const RaceLinkButton& button : g_buttons.entries) {
        if (!button.Used()) continue;
        const uint8_t* b = button.bytes.data();
        summary |= kRlButtonsAny;
        if ((b[kRlButtonStyle] & kRlButtonStyleClickable) != 0) summary |= kRlButtonsClickable;
        // The sum is an int and does not wrap at 255. Top 10 with height 20 ends at 30 and does
        // not count; height 21 does.
        if (b[kRlButtonLeft] <= 110 && b[kRlButtonTop] <= 170 && b[kRlButtonTop] + b[kRlButtonHeight] > 30)
            summary |= kRlButtonsLeftMiddle;
        if ((b[kRlButtonInst] & kRlButtonInstAlwaysOn) != 0) summary |= kRlButtonsAlwaysOn;
    }
    g_buttons.summary = summary;
}

void FreeRange(int32_t first) {
    for (int32_t i = first; i < first + kRaceLinkButtonTable; ++i) g_buttons.entries[static_cast<size_t>(i)] = {};
    UpdateSummary();
}

bool AnyUsed(int32_t first) {
    return std::any_of(g_buttons.entries.begin() + first, g_buttons.entries.begin() + first + kRaceLinkButtonTable,
                       [](const RaceLinkButton& b) { return b.Used(); });
}

// The text a button shows and the caption of a caption text ("\0caption\0text"),
// both within the stored bytes; null when there is none.
struct ButtonTexts {
    const char* shown = nullptr;
    const char* caption = nullptr;
};
// For "\0Name\0Bob" the caption is "Name" and the shown text "Bob"; a caption with nothing after
// it shows an empty string, thanks to the zero AddButton keeps at the end. The pointers lead into
// the table entry and hold only while it is unchanged.
ButtonTexts TextsOf(const RaceLinkButton& button) {
    const size_t size = button.Size();
    if (size <= kRaceLinkButtonHeader) return {};
    const auto* text = reinterpret_cast<const char*>(button.bytes.data() + kRaceLinkButtonHeader);
    const char* end = reinterpret_cast<const char*>(button.bytes.data() + size);
    if (text[0] != '\0') return {text, nullptr};
    const char* caption = text + 1;
    if (caption >= end) return {text, nullptr};
    const char* captionEnd = static_cast<const char*>(std::memchr(caption, 0, static_cast<size_t>(end - caption)));
    const char* shown = captionEnd && captionEnd + 1 < end ? captionEnd + 1 : end - 1;
    return {shown, caption};
}

// Immediate form: the RaceLink bytes with type and size exchanged.
void SwapTypeAndSize(uint8_t* packet) {
    std::swap(packet[0], packet[1]);
}

// A button packet (RaceLink form) of a non-local program to connection
// `connection`: 0 this screen, 255 every screen, else that guest's.
void PassOn(uint8_t* packet, int32_t size, uint8_t connection) {
    SwapTypeAndSize(packet);
    if (connection == 0 || connection == 255) HandleButtonImmediate(packet, size, 0);
    // HandleButtonImmediate works on its own copy, so the packet is still in immediate form for
    // the guests. Off a host, a packet for another connection goes nowhere.
    if (!IsHost() || connection == 0) return;
    if (connection == 255)
        SendImmediateToGuestLinks(packet, size);
    else
        SendImmediateToConn(packet, size, connection);
}

// A click, a typed text or a user's clearing (immediate form) for the host's programs.
void SendToHost(const uint8_t* packet, int32_t size) {
    if (IsGuest())
        SendImmediateToHost(packet, size);
    else
        HandleButtonImmediate(packet, size, 0);
}

// A packet (RaceLink form) to one program.
void SendToSlot(RaceLinkSlot& slot, std::span<const uint8_t> packet) {
    if (g_raceLink.open && SlotReady(slot)) GuestSend(slot, packet, false);
}

// To every ready program whose RLF_LOCAL is `local`.
void SendToPrograms(std::span<const uint8_t> packet, bool local) {
    for (RaceLinkSlot& slot : g_raceLink.slots)
        if (SlotReady(slot) && ((slot.flags & RLF_LOCAL) != 0) == local) SendToSlot(slot, packet);
}

// A guest's click or text (immediate form, byte 3 its connection) to the
// program that owns that button on the other screens.
void RelayToProgram(uint8_t* packet, int32_t size) {
    const uint8_t inst = packet[kRlButtonInst];
    RaceLinkSlot& slot = g_raceLink.slots[static_cast<size_t>(inst & 7)];
    if ((inst & kRlButtonInstLocal) != 0 || !SlotReady(slot) || (slot.flags & RLF_LOCAL) != 0) return;
    // An answer counts only for a ClickID this program has put out. The marks are reset when a
    // slot's buttons are dropped, so a later program in the slot gets no clicks meant for the
    // earlier one.
    if (!g_buttons.sentOut[static_cast<size_t>(inst & 7)].test(packet[kRlButtonClickId])) return;
    SwapTypeAndSize(packet);
    SendToSlot(slot, std::span<const uint8_t>(packet, static_cast<size_t>(size)));
}

void HandleFunctionImmediate(uint8_t* packet, int32_t connection) {
    switch (packet[3]) {
    case BFN_DELETE:
    case BFN_CLEAR:
        // Only the host changes another machine's buttons.
        if (connection != 0) return;
        // A host's instruction must not reach the buttons of this machine's local programs.
        packet[6] = static_cast<uint8_t>(packet[6] & ~kRlButtonInstLocal);
        if (packet[3] == BFN_DELETE)
            DeleteButton(packet);
        else
            DeleteProgramButtons(packet[6] & 0x0F);
        return;
    case BFN_USER_CLEARED:
    case BFN_USER_ASKS:
        if (IsGuest()) return;
        // The sender's id comes from the connection and replaces whatever the packet says.
        packet[4] = ConnectionId(connection);
        SwapTypeAndSize(packet);
        SendToPrograms(std::span<const uint8_t>(packet, kRlButtonFunctionSize), false);
        return;
    default:
        return;
    }
}

void ButtonClickCallback(Screen* owner, const ControlWord& code, const ControlWord& index) {
    ClickRaceLinkButton(owner, code.As<int32_t>(), index.As<int32_t>());
}

void ButtonTextCallback(Screen*, const char* text, int32_t index) {
    TypeIntoRaceLinkButton(text, index);
}

// Only the low three bits choose, so style 9 gives the same colour as style 1.
RgbColour* StyleColour(uint8_t style) {
    InterfaceColours& c = g_interfaceColours;
    RgbColour* const colours[8] = {&g_infoStyle,    &c.titleGrey,   &c.textUnselected, &c.textSelected,
                                   &c.buttonGreen, &c.buttonRed,   &c.textString,     &c.textUnavailable};
    return colours[style & 7];
}

// A click or a typed text (immediate form) of entry `index`: a local
// program's goes to it directly, any other to the host's programs.
void SendButtonAnswer(uint8_t* packet, int32_t size, int32_t index) {
    if (index >= kRaceLinkButtonTable) {
        SwapTypeAndSize(packet);
        SendToSlot(g_raceLink.slots[static_cast<size_t>(packet[kRlButtonInst] & 7)],
                   std::span<const uint8_t>(packet, static_cast<size_t>(size)));
    } else {
        SendToHost(packet, size);
    }
}

} // namespace

const RaceLinkButton& RaceLinkButtonAt(int32_t index) {
    return g_buttons.entries[static_cast<size_t>(std::clamp(index, 0, 2 * kRaceLinkButtonTable - 1))];
}

uint32_t RaceLinkButtonSummary() {
    return g_buttons.summary;
}

// Takes a packet in RaceLink form with at least a full header. A zero width or height changes only
// the text of an existing button and keeps its stored position and style; without such a button it
// is refused. A packet that ends at the header leaves the button without text.
bool AddButton(const uint8_t* packet, size_t size) {
    RaceLinkButton& entry = Entry(packet[kRlButtonInst], packet[kRlButtonClickId]);
    const bool replace = packet[kRlButtonWidth] != 0 && packet[kRlButtonHeight] != 0;
    if (!replace && !entry.Used()) {
        RaceLinkSays("RL_BTN", msg::RaceLinkInvalidDimensions);
        return false;
    }
    size = std::min(size, kRaceLinkMaxPacket);
    size_t stored = std::max(size, kRaceLinkButtonHeader);
    if (replace) std::memcpy(entry.bytes.data(), packet, kRaceLinkButtonHeader);
    // The old text goes first, or the tail of a longer one would stay behind a shorter new one.
    std::fill(entry.bytes.begin() + kRaceLinkButtonHeader, entry.bytes.end(), uint8_t{0});
    if (size > kRaceLinkButtonHeader) {
        std::memcpy(entry.bytes.data() + kRaceLinkButtonHeader, packet + kRaceLinkButtonHeader,
                    size - kRaceLinkButtonHeader);
        // Four text bytes without a final zero are stored as six; a text that already ends in a
        // zero keeps its size.
        if (packet[size - 1] != 0) stored += 2; // a zero word ends the text
    }
    // Written after the header copy above, which brings in the packet's own size byte.
    entry.bytes[0] = static_cast<uint8_t>(stored);
    UpdateSummary();
    return true;
}

void DeleteButton(const uint8_t* packet) {
    Entry(packet[6], packet[5]) = {};
    UpdateSummary();
}

// `inst` holds the slot and the local bit, so the local and remote buttons of one slot number are
// told apart. The high bits are masked out: an always-on button goes like the others.
void DeleteProgramButtons(uint8_t inst) {
    for (RaceLinkButton& button : g_buttons.entries)
        if (button.Used() && (button.bytes[kRlButtonInst] & 0x0F) == inst) button = {};
    UpdateSummary();
}

void FreeRemoteButtons() {
    FreeRange(0);
}

void FreeLocalButtons() {
    FreeRange(kRaceLinkButtonTable);
}

void ClearRemoteButtons() {
    // Must be asked before the table is emptied: the programs hear BFN_USER_CLEARED if buttons
    // went and BFN_USER_ASKS if there were none.
    const bool had = AnyUsed(0);
    FreeRemoteButtons();
    uint8_t packet[kRlButtonFunctionSize] = {RLP_BFN, kRlButtonFunctionSize, 0,
                                           static_cast<uint8_t>(had ? BFN_USER_CLEARED : BFN_USER_ASKS)};
    SendToHost(packet, kRlButtonFunctionSize);
}

void ClearLocalButtons() {
    const bool had = AnyUsed(kRaceLinkButtonTable);
    FreeLocalButtons();
    // Already size first, because it goes to this machine's programs without passing
    // HandleButtonImmediate.
    const uint8_t packet[kRlButtonFunctionSize] = {kRlButtonFunctionSize, RLP_BFN, 0,
                                                 static_cast<uint8_t>(had ? BFN_USER_CLEARED : BFN_USER_ASKS)};
    SendToPrograms(packet, true);
}

void HandleButtonRequest(RaceLinkSlot& slot, const uint8_t* p, size_t size) {
    if (size < kRaceLinkButtonHeader) return RaceLinkSays("RL_BTN", msg::RaceLinkButtonInvalidSize);
    if (p[kRlButtonClickId] > kRaceLinkMaxClickId) return RaceLinkSays("RL_BTN", msg::RaceLinkInvalidClickId);
    if (p[kRlButtonTypeIn] != 0 && (p[kRlButtonInst] & kRlButtonInstAlwaysOn) != 0)
        return RaceLinkSays("RL_BTN", msg::RaceLinkTypeInAlwaysOn);
    std::array<uint8_t, kRaceLinkMaxPacket> packet{};
    size = std::min(size, packet.size());
    std::memcpy(packet.data(), p, size);
    const auto index = static_cast<uint8_t>(SlotIndex(slot));
    // The program's real slot replaces the low four bits, whatever it sent there, because answers
    // are routed by them; the high bits stay as sent.
    packet[kRlButtonInst] = static_cast<uint8_t>((packet[kRlButtonInst] & 0xF0) | index);
    if ((slot.flags & RLF_LOCAL) != 0) {
        packet[kRlButtonInst] |= kRlButtonInstLocal;
        AddButton(packet.data(), size);
        return;
    }
    if (IsGuest()) return; // a guest's screens show only its host's programs
    // A text change alone is not marked, as it cannot create a button. The mark is made whether
    // the button goes to one screen or to all.
    if (packet[kRlButtonWidth] != 0 && packet[kRlButtonHeight] != 0) g_buttons.sentOut[index].set(packet[kRlButtonClickId]);
    PassOn(packet.data(), static_cast<int32_t>(size), packet[kRlButtonConnection]);
}

void HandleButtonFunction(RaceLinkSlot& slot, const uint8_t* p) {
    if (p[5] > kRaceLinkMaxClickId) return RaceLinkSays("RLP_BFN", msg::RaceLinkInvalidClickId);
    std::array<uint8_t, kRlButtonFunctionSize> packet{};
    std::memcpy(packet.data(), p, packet.size());
    const auto index = static_cast<uint8_t>(SlotIndex(slot));
    packet[6] = index;
    // The BFN_USER values travel only from users to programs, so a program sending one is ignored.
    if (packet[3] != BFN_DELETE && packet[3] != BFN_CLEAR) return;
    if ((slot.flags & RLF_LOCAL) != 0) {
        packet[6] |= kRlButtonInstLocal;
        if (packet[3] == BFN_DELETE)
            DeleteButton(packet.data());
        else
            DeleteProgramButtons(packet[6]);
        return;
    }
    if (IsGuest()) return;
    // A deletion on a single screen leaves the mark, since other screens may still show the button
    // and answer with it.
    if (packet[4] == 255) {
        if (packet[3] == BFN_DELETE)
            g_buttons.sentOut[index].reset(packet[5]);
        else
            g_buttons.sentOut[index].reset();
    }
    PassOn(packet.data(), kRlButtonFunctionSize, packet[4]);
}

void DropSlotButtons(const RaceLinkSlot& slot, bool local) {
    const auto index = static_cast<uint8_t>(SlotIndex(slot));
    if (local) return DeleteProgramButtons(static_cast<uint8_t>(kRlButtonInstLocal | index));
    g_buttons.sentOut[index].reset();
    // A guest's remote table holds its host's buttons, which a program of this machine must not
    // clear.
    if (IsGuest()) return;
    uint8_t packet[kRlButtonFunctionSize] = {kRlButtonFunctionSize, RLP_BFN, 0, BFN_CLEAR, 255, 0, index};
    PassOn(packet, kRlButtonFunctionSize, 255);
}

void ForgetHostButtons() {
    // Without a host's buttons the remote table may hold those of this machine's own programs,
    // which stay.
    if (!g_buttons.fromHost) return;
    g_buttons.fromHost = false;
    FreeRemoteButtons();
}

void InstallRaceLinkButtonHandlers() {
    for (const uint8_t type : {MPI_BUTTON_DEL, MPI_BUTTON, MPI_BUTTON_CLICK, MPI_BUTTON_TYPE})
        SetImmediateHandler(type, HandleButtonImmediate);
}

// `connection` is 0 for this machine and, on a guest, for its host; only such packets may place or
// delete buttons. Clicks and texts are taken from other connections too, but not on a guest, which
// has no programs to relay them to.
void HandleButtonImmediate(const uint8_t* packet, int32_t size, int32_t connection) {
    if (size < kRlButtonClickSize || size > static_cast<int32_t>(kRaceLinkMaxPacket)) return;
    std::array<uint8_t, kRaceLinkMaxPacket> copy{};
    // The steps below swap bytes and fill in ids, so they work on a copy, and PassOn can still
    // send the caller's bytes on.
    std::memcpy(copy.data(), packet, static_cast<size_t>(size));
    switch (copy[0]) {
    case MPI_BUTTON:
        if (connection != 0 || size < static_cast<int32_t>(kRaceLinkButtonHeader)) return;
        if (copy[kRlButtonClickId] > kRaceLinkMaxClickId) return;
        SwapTypeAndSize(copy.data());
        // With the local bit off the button lands in the remote table and cannot overwrite a local
        // program's.
        copy[kRlButtonInst] = static_cast<uint8_t>(copy[kRlButtonInst] & ~kRlButtonInstLocal);
        if (IsGuest()) g_buttons.fromHost = true;
        AddButton(copy.data(), static_cast<size_t>(size));
        return;
    case MPI_BUTTON_DEL:
        if (size == kRlButtonFunctionSize) HandleFunctionImmediate(copy.data(), connection);
        return;
    case MPI_BUTTON_CLICK:
    case MPI_BUTTON_TYPE:
        if (IsGuest()) return;
        if (size != (copy[0] == MPI_BUTTON_CLICK ? kRlButtonClickSize : kRlButtonTextSize)) return;
        copy[kRlButtonConnection] = ConnectionId(connection);
        RelayToProgram(copy.data(), size);
        return;
    default:
        return;
    }
}

// With `all` false only the always-on buttons are added. Remote entries come before local ones,
// and those left when the control list is full are not shown.
void AddRaceLinkButtonControls(Screen* screen, bool all) {
    if (all) g_buttons.shown = true;
    if (g_buttons.summary == 0) return;
    for (int32_t i = 0; i < 2 * kRaceLinkButtonTable && g_controlList.count < kMaxControls; ++i) {
        const RaceLinkButton& button = g_buttons.entries[static_cast<size_t>(i)];
        if (!button.Used()) continue;
        const uint8_t* b = button.bytes.data();
        if (!all && (b[kRlButtonInst] & kRlButtonInstAlwaysOn) == 0) continue;
        // A unit is a hundredth and byte 100 is coordinate 0: left 50 with width 100 spans -0.5 to
        // 0.5.
        const float x0 = b[kRlButtonLeft] * 0.01f - 1;
        const float y0 = b[kRlButtonTop] * 0.01f - 1;
        const float x1 = x0 + b[kRlButtonWidth] * 0.01f;
        const float y1 = y0 + b[kRlButtonHeight] * 0.01f;
        const uint8_t style = b[kRlButtonStyle];
        // With both bits set right wins over left, as the dark box wins over the light one.
        const uint8_t kind = (style & kRlButtonStyleTextRight) != 0  ? CTL_LINK_RIGHT
                             : (style & kRlButtonStyleTextLeft) != 0 ? CTL_LINK_LEFT
                                                             : CTL_LINK_CENTRE;
        const int32_t boxMode = (style & kRlButtonStyleDarkBox) != 0 ? 2 : (style & kRlButtonStyleLightBox) != 0 ? 1 : 0;
        const bool clickable = (style & kRlButtonStyleClickable) != 0;
        const char* text = TextsOf(button).shown;
        // The table index travels with the control and comes back in the click, which is how
        // ClickRaceLinkButton finds the entry.
        AddPlainControl(clickable ? screen : nullptr, x0, y0, x1, y1, i, text ? ControlWord(text) : ControlWord(),
                        {}, boxMode, kind, StyleColour(style), clickable ? ButtonClickCallback : nullptr);
    }
}

bool RaceLinkButtonsShown() {
    return g_buttons.shown;
}

void ResetRaceLinkButtonsShown() {
    g_buttons.shown = false;
}

// Sends the click at once or, for a type-in button, opens a text entry whose result reaches
// TypeIntoRaceLinkButton with the same index. The entry is looked up afresh, because the button
// may have gone since its control was made.
void ClickRaceLinkButton(Screen* owner, int32_t code, int32_t index) {
    if (index < 0 || index >= 2 * kRaceLinkButtonTable) return;
    const RaceLinkButton& button = g_buttons.entries[static_cast<size_t>(index)];
    if (!button.Used()) return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkInvalidButtonClick);
    const uint8_t* b = button.bytes.data();
    if (b[kRlButtonTypeIn] != 0) {
        if (owner == nullptr || owner->subScreen != nullptr) return;
        const ButtonTexts texts = TextsOf(button);
        const char* title = texts.caption ? texts.caption : texts.shown ? texts.shown : "?";
        // The low seven bits give the length, and bit 0x80 asks for the shown text as a start.
        // 0x94 allows 20 characters and fills in a text of up to 20; a longer one starts empty.
        // 0xFF would allow 127 and is cut to 95.
        const int32_t most = std::min(b[kRlButtonTypeIn] & 0x7F, kRlButtonMostTyped);
        const bool withText = (b[kRlButtonTypeIn] & 0x80) != 0 && texts.shown &&
                              std::strlen(texts.shown) <= static_cast<size_t>(most);
        OpenTextEntry(owner, ButtonTextCallback, title, most, index, withText ? texts.shown : "", 0,
                      ENTRY_ANY_TEXT, nullptr);
        return;
    }
    // Byte 3, the connection, stays 0 here; the host fills it in for an answer it relays.
    uint8_t packet[kRlButtonClickSize] = {MPI_BUTTON_CLICK, kRlButtonClickSize, b[2], 0, b[kRlButtonClickId],
                                        b[kRlButtonInst], static_cast<uint8_t>(code), 0};
    SendButtonAnswer(packet, kRlButtonClickSize, index);
}

// The button may have changed while the entry was open, so the length is checked against its
// present limit: with 20 allowed, 21 characters are refused, as is an empty or null text.
void TypeIntoRaceLinkButton(const char* text, int32_t index) {
    if (index < 0 || index >= 2 * kRaceLinkButtonTable) return;
    const RaceLinkButton& button = g_buttons.entries[static_cast<size_t>(index)];
    if (!button.Used()) return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkInvalidButtonClick);
    const uint8_t* b = button.bytes.data();
    const size_t length = text ? std::strlen(text) : 0;
    if (length < 1 || length > static_cast<size_t>(b[kRlButtonTypeIn] & 0x7F) || length >= kRlButtonTypedText)
        return RaceLinkSays(msg::RaceLinkLabel, msg::RaceLinkInvalidTextEntry);
    uint8_t packet[kRlButtonTextSize] = {MPI_BUTTON_TYPE, kRlButtonTextSize, b[2], 0, b[kRlButtonClickId],
                                       b[kRlButtonInst], b[kRlButtonTypeIn], 0};
    std::memcpy(packet + 8, text, length);
    SendButtonAnswer(packet, kRlButtonTextSize, index);
}

bool HandleRaceLinkButtonKey(int32_t key, bool shift) {
    if (!shift) return false;
    if (key == 'I') {
        ClearRemoteButtons();
        return true;
    }
    if (key == 'B') {
        ClearLocalButtons();
        return true;
    }
    return false;
}

} // namespace qv
