// The audio output: sound buffers of 16-bit stereo frames that play once or
// loop, mixed by one software mixer into a 44100 Hz stereo output.
//
// A buffer has a rate of 11025, 22050 or 44100 Hz; the mixer steps each
// playing buffer by rate / 44100 frames per output frame with linear
// interpolation, so a slower buffer sounds lower. The playing buffers are
// summed in 32 bits and saturated to 16. A one-shot buffer stops at its end
// and rewinds; Play on a playing buffer changes nothing; Stop keeps the
// position.
//
// Cursors are byte offsets in the buffer: write is the position already handed
// to the output, play is write less the frames in flight. Lock hands out memory
// the output never reads; Unlock commits it under the device's lock, so the
// caller never deals with the output thread.
//
// Backends, chosen at open (`SetAudioBackendChoice`):
//   sdl   the default output device through SDL2 (512-frame callback);
//   null  no output: opening fails with AUDIO_ERROR_NO_BACKEND;
//   test  a hand-driven clock rendering into memory (`AudioTestAdvance`), or,
//         with `followClock`, rendering as the millisecond clock moves on
//         (every call first renders what is due), optionally captured into a
//         WAV file.
// Every operation returns 0 or a negative AudioError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

enum AudioError : int32_t {
    AUDIO_OK = 0,
    AUDIO_ERROR_NO_BACKEND = -1,   // the null backend, or no device could be opened
    AUDIO_ERROR_DEVICE_LOST = -2,  // the output device went away
    AUDIO_ERROR_INVALID = -3,      // a bad size, rate, offset or handle
    AUDIO_ERROR_INJECTED = -4,     // the test backend's failure injection (its code is chosen by the test)
};

enum AudioBackend : int32_t {
    AUDIO_BACKEND_NULL = 0,
    AUDIO_BACKEND_SDL = 1,
    AUDIO_BACKEND_TEST = 2,
};

// Which caller a buffer serves; the test backend injects failures per kind.
enum AudioBufferKind : int32_t {
    AUDIOBUF_INTERFACE = 0,
    AUDIOBUF_MUSIC = 1,
    AUDIOBUF_CAR = 2,
    kAudioBufferKinds = 3,
};

enum AudioOperation : int32_t {
    AUDIOOP_OPEN = 0,
    AUDIOOP_CREATE = 1,
    AUDIOOP_LOCK = 2,
    AUDIOOP_UNLOCK = 3,
    AUDIOOP_GET_POSITION = 4,
    AUDIOOP_SET_POSITION = 5,
    AUDIOOP_PLAY = 6,
    AUDIOOP_STOP = 7,
    kAudioOperations = 8,
};

inline constexpr int32_t kAudioOutputRate = 44100;
inline constexpr int32_t kAudioFrameBytes = 4; // s16 stereo
inline constexpr int32_t kAudioCallbackFrames = 512;
inline constexpr int32_t kAudioMaxBufferBytes = 1 << 24;

struct AudioChoice {
    AudioBackend backend = AUDIO_BACKEND_NULL;
    // test backend: render as the millisecond clock (platform/clock.h) moves
    // on instead of by AudioTestAdvance.
    bool followClock = false;
    // test backend: append everything rendered to this WAV file (44100 Hz
    // stereo 16-bit), completed by CloseAudioCapture.
    std::string capturePath;
    // The output was asked for explicitly (QV_AUDIO): the program starts it
    // even without a window.
    bool requested = false;
};

void SetAudioBackendChoice(const AudioChoice& choice);
const AudioChoice& AudioBackendChoice();

struct AudioDevice;
struct AudioBuffer;

// The memory of a lock: one region, or two when it wraps past the end.
struct AudioRegions {
    void* first = nullptr;
    uint32_t firstBytes = 0;
    void* second = nullptr;
    uint32_t secondBytes = 0;
};

// Opens the chosen backend. The reason a device could not be opened is in
// `reason` (for the log).
int32_t OpenAudioDevice(AudioDevice*& device, std::string& reason);
// Releases every buffer left and the device.
void CloseAudioDevice(AudioDevice* device);
// While muted (the program is not the active one) the output is silent and
// the cursors move on.
void SetAudioMuted(AudioDevice* device, bool muted);
// The test backend that follows the clock renders what is due; others do nothing.
void TickAudioDevice(AudioDevice* device);

// `bytes` a positive multiple of 4, `rate` 11025, 22050 or 44100. The memory starts silent.
int32_t CreateAudioBuffer(AudioDevice* device, AudioBufferKind kind, uint32_t bytes, int32_t rate,
                          AudioBuffer*& buffer);
void ReleaseAudioBuffer(AudioBuffer* buffer);
// `offset` and `bytes` multiples of 4, bytes at most the buffer's size; the
// lock wraps past the end.
int32_t LockAudioBuffer(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, AudioRegions& regions);
int32_t UnlockAudioBuffer(AudioBuffer* buffer, const AudioRegions& regions);
int32_t GetAudioBufferPosition(AudioBuffer* buffer, uint32_t& play, uint32_t& write);
int32_t SetAudioBufferPosition(AudioBuffer* buffer, uint32_t offset);
int32_t PlayAudioBuffer(AudioBuffer* buffer, bool looping);
int32_t StopAudioBuffer(AudioBuffer* buffer);
bool AudioBufferPlaying(AudioBuffer* buffer);
int32_t AudioBufferRate(const AudioBuffer* buffer);

// Mixes `frames` output frames of the device's playing buffers into `out`
// (interleaved left, right), as the output would. Used by the backends and
// the benchmarks.
void RenderAudio(AudioDevice* device, int16_t* out, int32_t frames);

// The output frames heard so far: a capture's from its first frame, else the
// frames the device has rendered since it opened.
uint64_t AudioOutputFrames(AudioDevice* device);

// Completes the capture file (test backend): its header is written and it is
// closed. Capturing starts again with the next device opened.
void CloseAudioCapture();

// --- test backend ---------------------------------------------------------------
// Renders `frames` frames of the open test device (silence when `device` is
// null) into the test output.
void AudioTestAdvance(AudioDevice* device, int32_t frames);
// Everything rendered by AudioTestAdvance since the last reset, interleaved.
const std::vector<int16_t>& AudioTestOutput();
// Clears the output, the injected failures and sets the frames in flight to 0.
void AudioTestReset();
// Output frames between the write and the play cursor.
void AudioTestSetFramesInFlight(int32_t frames);
// Makes the next `times` `operation`s on buffers of `kind` (any kind for
// AUDIOOP_OPEN) fail with `code`; times -1: until set back to code 0.
void AudioTestInjectFailure(AudioOperation operation, AudioBufferKind kind, int32_t code, int32_t times = -1);

} // namespace qv::platform
