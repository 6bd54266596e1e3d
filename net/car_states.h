// Car states between the machines of a race: each machine sends the states
// of its own cars (vehicle/car_state_record.h), the host to every guest and a
// guest to the host, which passes them on; every other machine holds each
// state for the race step it was taken at and hands it to the car then.
//
// A guest sends over UDP, or over TCP (channel 3) once it asked the host for
// positions that way; the host sends each guest its own way. The host takes
// states only from a guest's bound UDP endpoint (or its TCP link when it
// asked for TCP), only for that guest's own players, one a player a frame
// and 25 a second, and never a state a car cannot take (a gear it has not,
// non-finite sizes, axes that are zero or parallel).
//
// Main thread only.
#pragma once

#include "platform/net.h"

#include <cstdint>

namespace qv {

struct CarStateSituation;
class CarObject;

// States a player may send in one second of network frames.
inline constexpr int32_t kMaxCarStatesPerSecond = 25;

// After the race frame's steps, in a live race past its first 100 steps:
// every own car whose state is due sends it. Due at the record interval
// (100 / positions per second frames) while its controls move, every 128
// frames while they are steady, at the next interval after a flag changed.
void BuildCarStatePacket();

// A guest's datagram of car states from `from` (host).
void ReceiveHostCarStates(const platform::NetEndpoint& from, const uint8_t* data, int32_t size);
// The host's states passed on, at most three to a message (host).
void RelayCarStates();
// The host's datagram of 1 to 3 states (guest).
void ReceiveGuestCarStates(const uint8_t* data, int32_t size);
// Channel 3: on a guest the host's states, on the host a guest's on TCP positions.
void ReceiveTcpPositions(int32_t sender, const uint8_t* records, int32_t size);

// A state for its player's slot: kept when the player exists, belongs to
// `connection` (-1: any), is another machine's, and is newer than the one
// held; `raceStep` is the race step it was taken at. True when kept.
bool ApplyCarStateRecord(const uint8_t* record, int32_t raceStep, int32_t connection, const char* tag);
// In the race step loop: every held state whose step has come goes to its
// car (a remote car only).
void ApplyDueCarStates();
// What the state's application reads of this machine's game.
CarStateSituation CurrentCarStateSituation();

// What a state's application did to a car: the metres it moved and its contacts.
using CarStateObserver = void (*)(uint8_t playerId, int32_t behind, float correction, bool contacts);
void SetCarStateObserver(CarStateObserver observer); // null: none

// A new session or race: nothing held, nothing stashed.
void ResetCarStates();

} // namespace qv
