// Taking over another connection's car (MPS_TAKE_OVER, {71, kind, connection
// id, 0}): a driver asks to take a car over (kind 1), its owner offers it
// (kind 2), either may withdraw (kind 0). Once the ask and the offer name the
// same driver, and that driver's connection has no player of its own, the
// player moves to the new connection on every machine at the same frame: the
// old owner's machine gives the car up to the new owner's car states, the new
// owner's machine drives it from then on.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr uint8_t kTakeOverClear = 0;
inline constexpr uint8_t kTakeOverAsk = 1;
inline constexpr uint8_t kTakeOverOffer = 2;

// MPS_TAKE_OVER from the connection at `sender`.
void HandleTakeOver(int32_t sender, const uint8_t* packet);
// This machine asks to take over the car of connection `connId`, or offers
// its own car to it; a kind of 0 withdraws.
void SendTakeOver(uint8_t kind, uint8_t connId);

// Where this machine's driver and the driver of connection `index` stand on
// a take-over, as the connections list shows it.
enum TakeOverMark : uint8_t {
    TAKE_OVER_NONE = 0,      // nothing to ask or offer (both drive, or neither)
    TAKE_OVER_CAN_ASK = 1,   // it drives a car and this driver has none
    TAKE_OVER_CAN_OFFER = 2, // this driver has a car and it has none
    TAKE_OVER_ASKED = 3,     // this driver asked for its car
    TAKE_OVER_OFFERED = 4,   // this driver offered its own car to it
    TAKE_OVER_ASKS_US = 5,   // it asks for this driver's car
    TAKE_OVER_OFFERS_US = 6, // it offers its car to this driver
};
TakeOverMark TakeOverMarkWith(int32_t index);
// The click on that mark: an ask or an offer; an own offer is taken back.
void ClickTakeOver(int32_t index);

} // namespace qv
