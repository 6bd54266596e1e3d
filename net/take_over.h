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

} // namespace qv
