// Setups shared through the connections list. "SS" tells a connection that
// this driver offers its setup (store packet 35); a connection that offered
// its own to this machine shows "S", which saves its car's setup under a
// name the user types, as the personal setup data\setups\<car>_<name>.set.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;

// The own setup offered to the connection at `connectionIndex` ("Sent setup").
void SendSetupToConn(int32_t connectionIndex);
// The car of connection `connectionId`'s driver: its setup is kept and its
// name asked over `screen`; "Driver not found" or "Driver's car not found"
// as a message line otherwise.
void AskSaveDriverSetup(Screen* screen, uint8_t connectionId);
// The kept setup saved as `name` for that connection: a name in use is
// refused ("Name is already used"), a failed write says "Could not save
// setup"; once saved, the connection's offer is taken ("Saved setup").
void SaveDriverSetup(Screen* screen, const char* name, int32_t connectionId);

} // namespace qv
