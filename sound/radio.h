// The radio: picks the music of the menus (channel 0) and of games ("Music
// Channel ") from the tracks of <music folder>\radio.rad, at random in
// proportion to each track's weight in the channel (0..3), and plays every
// playable track once before any repeats.
//
// radio.rad (magic "KXRDIO", version 246, little-endian after the header):
// i32 channel count, 32-byte channel names, i32 track count, tracks of a
// 40-byte name (24 bytes below version 232) and 8 weight bytes. Counts above
// 8 channels or 64 tracks keep the first ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct DataFile;
struct Screen;

inline constexpr int32_t kRadioVersion = 246;
inline constexpr int32_t kMaxRadioChannels = 8;
inline constexpr int32_t kMaxRadioTracks = 64;
inline constexpr int32_t kMaxRadioWeight = 3;
inline constexpr size_t kRadioChannelNameBytes = 32;
inline constexpr size_t kRadioTrackNameBytes = 40;

struct RadioChannel {
    char name[kRadioChannelNameBytes] = {};
};

struct RadioTrack {
    char name[kRadioTrackNameBytes] = {}; // the music file without ".ogg"
    std::array<uint8_t, kMaxRadioChannels> weights{};
    bool failed = false; // could not be played; out until the file is read again
};

struct Radio {
    int32_t channelCount = 0;
    int32_t trackCount = 0;
    std::array<RadioChannel, kMaxRadioChannels> channels;
    std::array<RadioTrack, kMaxRadioTracks> tracks;
    std::array<int32_t, kMaxRadioTracks> recent{}; // oldest first
    int32_t recentCount = 0;
    int32_t currentTrack = -1;
    bool switchRequest = false;
    bool inGame = false;
};

extern Radio g_radio;

// Reads the body of a radio file of `version` into `radio`; false when the
// counts do not fit the bytes or a read went past the end.
bool ReadRadioStream(DataFile& stream, int32_t version, Radio& radio);
// Reads <music folder>\radio.rad; a missing file leaves the lists empty.
bool ReadRadioFile();
bool ReadRadioFileAt(const char* path);
// Writes the lists; failures are shown over `screen`.
bool WriteRadioFile(Screen* screen);
bool WriteRadioFileAt(Screen* screen, const char* path);

void SetRadioChannel(int32_t channel);
void SetRadioInGame(bool inGame);
// Once per frame of the menu screens; `force` only keeps the music fed.
void RunRadio(bool force);
// RunRadio, then stops the music buffer when the file it played has closed.
void UpdateRadio(bool force);

} // namespace qv
