// RaceLink buttons: programs put buttons and text fields on the screen; a
// click or a typed text goes back to the program that owns the button.
//
// Two tables of 256 entries indexed by ClickID: the remote table holds the
// buttons that came as immediate packets (a host's programs on a guest, or
// this machine's own non-local programs through the relay), the local table
// those of programs that asked for local buttons. A control refers to an
// entry by its index 0..511 (local entries 256..511).
//
// On a multiplayer host a program's buttons go to the guests as immediate
// packets (the RaceLink bytes with type and size exchanged) and the guests'
// clicks come back. Only the host puts buttons on another screen, and a
// guest's click reaches only a ready, non-local program that owns a remote
// button of that ClickID.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct Screen;
struct RaceLinkSlot;

inline constexpr int32_t kRaceLinkButtonTable = 256;
inline constexpr uint8_t kRaceLinkMaxClickId = 239;
inline constexpr size_t kRaceLinkButtonHeader = 12;

// The button fields of an RL_BTN packet.
inline constexpr size_t kRlButtonConnection = 3;
inline constexpr size_t kRlButtonClickId = 4;
inline constexpr size_t kRlButtonInst = 5;
inline constexpr size_t kRlButtonStyle = 6;
inline constexpr size_t kRlButtonTypeIn = 7;
inline constexpr size_t kRlButtonLeft = 8;
inline constexpr size_t kRlButtonTop = 9;
inline constexpr size_t kRlButtonWidth = 10;
inline constexpr size_t kRlButtonHeight = 11;

inline constexpr uint8_t kRlButtonInstAlwaysOn = 0x80;
inline constexpr uint8_t kRlButtonInstLocal = 0x08;
inline constexpr uint8_t kRlButtonStyleClickable = 0x08;
inline constexpr uint8_t kRlButtonStyleLightBox = 0x10;
inline constexpr uint8_t kRlButtonStyleDarkBox = 0x20;
inline constexpr uint8_t kRlButtonStyleTextLeft = 0x40;
inline constexpr uint8_t kRlButtonStyleTextRight = 0x80;

// RLP_BFN subtypes.
enum RaceLinkButtonFunction : uint8_t {
    BFN_DELETE = 0,
    BFN_CLEAR = 1,
    BFN_USER_CLEARED = 2,
    BFN_USER_ASKS = 3,
};

// Button summary bits, recomputed after every change.
inline constexpr uint32_t kRlButtonsAny = 0x01;
inline constexpr uint32_t kRlButtonsClickable = 0x02;
inline constexpr uint32_t kRlButtonsLeftMiddle = 0x04; // left <= 110, top <= 170, top + height > 30
inline constexpr uint32_t kRlButtonsAlwaysOn = 0x08;

// An entry: the 12 header bytes of the RL_BTN that made it (byte 0 the
// stored size, 0 when free) followed by its text, always zero-terminated
// within the stored bytes.
struct RaceLinkButton {
    std::array<uint8_t, 256> bytes{};
    uint8_t Size() const { return bytes[0]; }
    bool Used() const { return bytes[0] != 0; }
};

// Entry `index` 0..511 (local entries from 256).
const RaceLinkButton& RaceLinkButtonAt(int32_t index);
uint32_t RaceLinkButtonSummary();

// Creates or updates an entry from an RL_BTN in RaceLink form (the table
// by inst bit 3). Width or height 0 changes only an existing entry's text;
// false after "- invalid dimensions" when there is none.
bool AddButton(const uint8_t* packet, size_t size);
// Frees entry ClickID (byte 5) of the table chosen by byte 6 bit 3.
void DeleteButton(const uint8_t* packet);
// Frees every entry of both tables whose inst low four bits are `inst`.
void DeleteProgramButtons(uint8_t inst);
void FreeRemoteButtons();
void FreeLocalButtons();
// The user's Shift+I and Shift+B: clear the table and tell the programs
// (with no buttons: the user asks for them).
void ClearRemoteButtons();
void ClearLocalButtons();

// A program's RL_BTN and RLP_BFN (after the server's size checks).
void HandleButtonRequest(RaceLinkSlot& slot, const uint8_t* packet, size_t size);
void HandleButtonFunction(RaceLinkSlot& slot, const uint8_t* packet);
// A program's slot closes: its buttons go, here and on the guests.
void DropSlotButtons(const RaceLinkSlot& slot, bool local);

// The multiplayer session ended: a guest's buttons of its host go.
void ForgetHostButtons();

// Installs the handlers of the immediate packets 42, 45, 46 and 47.
void InstallRaceLinkButtonHandlers();
// The immediate packets as they arrive from connection `connection`.
void HandleButtonImmediate(const uint8_t* packet, int32_t size, int32_t connection);

// Adds the buttons as controls of this frame: every button when `all`
// (which also sets the buttons-shown flag), else the always-on ones.
void AddRaceLinkButtonControls(Screen* screen, bool all);
bool RaceLinkButtonsShown();
// The entry screen clears it at the start of each of its frames.
void ResetRaceLinkButtonsShown();
// A click on entry `index` with the mouse's click code (1 left, 2 right,
// +4 Ctrl, +8 Shift), and a text typed into a type-in button.
void ClickRaceLinkButton(Screen* owner, int32_t code, int32_t index);
void TypeIntoRaceLinkButton(const char* text, int32_t index);
// Shift+B and Shift+I on the screens that show the buttons; true when taken.
bool HandleRaceLinkButtonKey(int32_t key, bool shift);

} // namespace qv
