// The music stream: an Ogg Vorbis file read into the 128 KB music input and
// decoded, a 16 KB region at a time as the play cursor moves on, into the
// looping music buffer (65536 stereo frames at 44100 Hz). Mono files play on
// both channels; other rates and channel counts are refused. Main thread only.
#pragma once

#include "platform/ogg_vorbis.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace qv {

inline constexpr int32_t kMusicRegionFrames = 4096;     // 16 KB of the buffer
inline constexpr int32_t kMusicMinFreeFrames = 1024;    // less free space waits for the next region
inline constexpr int32_t kMusicInputLowMark = 130048;   // decoding waits for a refill past this
inline constexpr int32_t kMusicRefillMark = 0x1E000;    // the radio refills past this

struct MusicStream {
    std::FILE* file = nullptr;
    int32_t open = 0;        // a file is open and its decoder valid
    size_t readOffset = 0;   // next unread byte of the input
    size_t inputBytes = 0;   // bytes held in the input
    uint64_t inputFill = 0;  // file offset of the input's end
    uint64_t fileSize = 0;
    int32_t writePosition = 0; // frame of the music buffer where decoding continues
    int32_t step = 0;          // start frame of the region playing
    int32_t maxFrames = 0;     // frames per decoding call (4096 / channels)
    float volume = 0.0f;       // set by SetMusicVolume
    bool radioOwned = false;   // the radio chose the file
    std::string path;
    platform::OggVorbisDecoder decoder;
};

extern MusicStream g_musicStream;

// The music file of a track: "<folder>\<name>.ogg".
std::string MusicFilePath(const char* folder, const char* name);

// Plays <music folder>\<name>.ogg from its start; false when the file is
// missing (the load failure line) or cannot be decoded ("Error initialising :").
bool PlayMusicFile(const char* name);
// Closes the file; with `stopBuffer` also stops and rewinds the music buffer.
void StopMusic(int32_t stopBuffer);
// Every frame: decodes into the regions that have played.
void UpdateMusic();
// Moves the unread input to the start and reads the file on behind it.
void RefillMusicInput();
bool MusicFileFullyRead();
bool MusicDecoderValid();
void SetMusicVolume(float x);
// Stops the music buffer for a load; true when it was playing.
bool PauseMusic();
void ResumeMusic();

} // namespace qv
