// The rows that set up a multiplayer host: its name and passwords, the
// connection and the upload it allows, the limits on guests and cars, the
// smoothness, the race flags and the allowed cars. The host setup screen
// shows them before the host starts; the host options screen shows them
// while it runs, and there every change goes through the host's own admin
// command, so it reaches the guests as the typed command does.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qv {

struct Screen;
struct ConfigSettings;

// The upload the position packets need against the upload available, in
// bytes per second; the calculator's rows show these.
struct UploadNeed {
    bool customOutOfRange = false; // a custom upload below 16 or above 8192 kbit/s
    bool customTooLow = false;
    float available = 0; // A
    float perCar = 0;    // P: smoothness x 96
    float cars = 0;      // N: car updates the host sends each packet
    float required = 0;  // N x P
    bool enough = false;
};
// A dedicated or windowless host drives no car.
bool HostDrivesNoCars();
// `noHostCars`: HostDrivesNoCars().
UploadNeed ComputeUploadNeed(const ConfigSettings& s, bool noHostCars);

// The smoothness (packets per second) within 3 .. 12, at most 6 when a
// master server lists the host; it only ever lowers a value above 2.
void CapSmoothness();

// The host name and the two passwords (shown as bullets) from y; returns the
// height of the three rows.
float AddHostNameRows(Screen* screen, float y);
// The host's option rows; true when the upload is enough. `running`: the
// host options screen of a running host.
bool AddHostOptionRows(Screen* screen, bool running);

} // namespace qv
