// A track change, alike on every machine of a session (and through the own
// store in single player): the host queues the track packet (MPS_TRACK);
// every machine takes the track into its race setup when the packet runs,
// applies the selection and tells the host once its world is ready
// (immediate 23); once every guest is ready the host shares the track's
// layout, or sends "track loaded" (MPS_TRACK_LOADED) at once, which ends the
// change everywhere.
//
// Loading the track is the program's: the race setup's ApplyTrackSelection,
// or, without one, a load of the selected track to its end. The track
// packet names a track by its name, which must be one of the track table's.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// A track and its configuration, as a track code names them.
struct TrackCodeChoice {
    char name[32] = {};
    int32_t config = 1;
    bool reversed = false;
};

// What the track change needs of the program above; wired at start-up.
class TrackChangeListener {
public:
    virtual ~TrackChangeListener() = default;
    // The track table's index of the track, -1 when it names none.
    virtual int32_t TrackTableIndex(const char* name) = 0;
    // The race setup's track choice ("Map Name ", "Config ", "Flip ",
    // "Lighting ") changed: load the track, or select the loaded track's
    // configuration and light scheme. The world may still be loading after it.
    virtual void ApplyTrackSelection() = 0;
};
void SetTrackChangeListener(TrackChangeListener* listener); // null: nobody listens

// The race setup's track choice applied through the listener (nothing
// without one).
void ApplyTrackSelection();

// The track packet {10, configuration, reversed, light scheme, name 32},
// as a request to the host (immediate 10) and as MPS_TRACK.
inline constexpr int32_t kTrackChangePacketSize = 36;

// MPS_TRACK run from the store (connection 0's only, the store gate checks).
void HandleTrackPacket(const uint8_t* packet);
// MPS_TRACK_LOADED run from the store: the change is over everywhere.
void HandleTrackLoaded();
// The host queues a checked track packet: its track change phase begins.
void QueueTrackChange(const uint8_t* packet);

// The track table's index of a track name (the listener's), -1 for none;
// 0 when nobody listens.
int32_t TrackTableIndex(const char* name);
// A track code ("CO3", "HA1R": the track's two letters, a configuration it
// has, R for a direction it may be driven): the track's name, the
// configuration and the direction. False for any other text.
bool ParseTrackCode(const char* code, TrackCodeChoice& choice);
// The host's rule for a requested track: a track of the table, and with a
// track list file (the "tracks" command) a code the list holds; a request
// for another track whose letters start a line of the list takes that line's
// configuration and direction. False with the refusal text in `refusal`.
bool CheckTrackRequest(uint8_t* packet, char* refusal, size_t size);
// "%c%c%d%c": the track name's first two letters in upper case ("XX" when
// shorter), the configuration and 'R' when reversed, of a track packet.
void FormatTrackCodeOf(const uint8_t* packet, char* out, size_t size);

// Clears every connection's track-ready mark (a track change, a shared layout).
void ClearConnRequestFlags();
// Every guest connection has its world ready (no world loading); true without guests.
bool AllGuestsTrackReady();
// The host: shares the first layout file of the loaded track, or sends
// "track loaded" when there is none (or in hot lapping).
void SendLayoutToGuests();
// Once a frame of the lobby: a world that finished loading during a track
// change tells the host; a lone host ends its change; the host shares the
// layout once every guest is ready.
void RunTrackChangeStep();

} // namespace qv
