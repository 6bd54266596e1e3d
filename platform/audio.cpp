/*
 * Plays sound buffers by mixing them into 16-bit stereo, through SDL or a test backend that
 * renders on request or by the clock. Callers write into a buffer's staging copy between Lock and
 * Unlock; Unlock copies it to the data that RenderAudio mixes. With SDL, rendering runs on the
 * callback's thread, so the device's lock guards the buffer list, the played data and the play
 * state. A device that follows the clock renders the frames due before a call takes effect, and
 * its output can go to a capture file that spans several devices.
 */
#include "platform/audio.h"

#include "platform/clock.h"
#include "platform/files.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace qv::platform {

// The device lists every buffer and deletes those left when it closes, so a buffer pointer must
// not be used after that.
struct AudioBuffer {
    AudioDevice* device = nullptr;
    AudioBufferKind kind = AUDIOBUF_INTERFACE;
    uint32_t frames = 0;
    uint32_t step = 0;            // buffer frames per output frame, 16.16
    std::vector<int16_t> data;    // what the output plays; under the device's lock
    std::vector<int16_t> staging; // the caller's copy, handed out by Lock
    uint64_t position = 0;        // next frame to hand to the output, 16.16
    uint32_t handed = 0;          // output frames handed on since it started or was moved (up to a callback's worth)
    bool playing = false;
    bool looping = false;
};

// The lock is not recursive and RenderAudio takes it, so a caller must let go of it before
// anything that may render, CatchUp included.
struct AudioDevice {
    AudioBackend backend = AUDIO_BACKEND_NULL;
    std::mutex lock;
    std::vector<AudioBuffer*> buffers;
    uint64_t framesRendered = 0; // since the device opened
    bool muted = false;
    bool followClock = false;
    SDL_AudioDeviceID sdlDevice = 0;
};

namespace {

AudioChoice g_choice;

// The test backend's state outlives its devices: a capture runs from the first
// device opened to CloseAudioCapture, silent while no device is open.
struct TestBackendState {
    std::vector<int16_t> output;
    int32_t framesInFlight = 0;
    std::array<std::array<int32_t, kAudioBufferKinds>, kAudioOperations> failures{};
    // Only a positive count runs down; with zero or less the failure stays until it is replaced or
    // reset.
    std::array<std::array<int32_t, kAudioBufferKinds>, kAudioOperations> failuresLeft{}; // -1: no end
    bool clockStarted = false;
    uint32_t originMs = 0;
    uint64_t renderedFrames = 0;
    std::FILE* capture = nullptr;
    uint64_t capturedFrames = 0;
};
TestBackendState g_test;

// The code is read before it may be cleared, so the last counted failure is still reported: with a
// count of 2, two calls return the code and the third returns 0.
int32_t Injected(AudioOperation operation, AudioBufferKind kind) {
    const int32_t code = g_test.failures[operation][kind];
    if (code != 0 && g_test.failuresLeft[operation][kind] > 0 && --g_test.failuresLeft[operation][kind] == 0)
        g_test.failures[operation][kind] = 0;
    return code;
}

void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 44-byte header of a 44100 Hz 16-bit stereo WAV file of `frames` frames.
std::array<uint8_t, 44> CaptureHeader(uint64_t frames) {
    // The limit leaves room for the 36 added below, so that neither size field wraps on a very
    // long capture.
    const uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(frames * 4, 0xFFFFFFFFu - 36));
    std::array<uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    PutU32(h.data() + 4, dataBytes + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    PutU32(h.data() + 16, 16);
    h[20] = 1;
    h[22] = 2;
    // The rate is followed by bytes a second, then 4 bytes a frame and 16 bits a sample.
    PutU32(h.data() + 24, kAudioOutputRate);
    PutU32(h.data() + 28, kAudioOutputRate * 4);
    h[32] = 4;
    h[34] = 16;
    std::memcpy(h.data() + 36, "data", 4);
    PutU32(h.data() + 40, dataBytes);
    return h;
}

void StartCapture() {
    // A capture already running is kept, so a device opened later goes on in the same file.
    if (g_test.capture || g_choice.capturePath.empty()) return;
    g_test.capture = OpenFile(g_choice.capturePath, "wb");
    g_test.capturedFrames = 0;
    if (!g_test.capture) return;
    // The length is not known yet; this header holds the place until CloseAudioCapture writes the
    // final one over it.
    const auto header = CaptureHeader(0);
    std::fwrite(header.data(), 1, header.size(), g_test.capture);
}

void AppendCapture(const int16_t* values, int32_t frames) {
    if (!g_test.capture) return;
    std::array<uint8_t, 4 * kAudioCallbackFrames> bytes;
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, kAudioCallbackFrames);
        for (int32_t i = 0; i < n * 2; ++i) {
            // Splitting the samples by hand keeps the file little-endian on any machine.
            const auto v = static_cast<uint16_t>(values[done * 2 + i]);
            bytes[i * 2] = static_cast<uint8_t>(v);
            bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
        std::fwrite(bytes.data(), 1, static_cast<size_t>(n) * 4, g_test.capture);
        done += n;
    }
    g_test.capturedFrames += static_cast<uint64_t>(frames);
}

// Renders the output frames that the clock says are due, from `device`
// (silence when null).
void RenderDueFrames(AudioDevice* device) {
    if (!g_test.clockStarted) return;
    const uint32_t elapsed = Milliseconds() - g_test.originMs;
    // The total is counted from the origin each time, so rounding does not add up: at 44100 Hz, 1
    // ms makes 44 frames due and 10 ms makes 441, not 440.
    const uint64_t due = uint64_t{elapsed} * kAudioOutputRate / 1000;
    std::array<int16_t, 2 * kAudioCallbackFrames> block;
    while (g_test.renderedFrames < due) {
        const auto n = static_cast<int32_t>(std::min<uint64_t>(due - g_test.renderedFrames, kAudioCallbackFrames));
        if (device)
            RenderAudio(device, block.data(), n);
        else
            std::fill_n(block.data(), n * 2, int16_t{0});
        AppendCapture(block.data(), n);
        g_test.renderedFrames += static_cast<uint64_t>(n);
    }
}

// Every call on a device that follows the clock first renders what is due.
void CatchUp(AudioDevice* device) {
    // Call this before taking the device's lock, as rendering takes it too. What is due must sound
    // as it was before the caller's change.
    if (device && device->followClock) RenderDueFrames(device);
}

int32_t DeviceState(AudioDevice* device) {
    if (device->backend == AUDIO_BACKEND_SDL &&
        SDL_GetAudioDeviceStatus(device->sdlDevice) == SDL_AUDIO_STOPPED)
        return AUDIO_ERROR_DEVICE_LOST;
    return AUDIO_OK;
}

// The checks every buffer operation starts with.
int32_t Enter(AudioBuffer* buffer, AudioOperation operation) {
    // The order matters: the null test guards the rest, and the clock moves on even when the
    // operation then fails. An injected failure hides the device's real state.
    if (!buffer) return AUDIO_ERROR_INVALID;
    CatchUp(buffer->device);
    if (const int32_t code = Injected(operation, buffer->kind)) return code;
    return DeviceState(buffer->device);
}

int32_t FramesInFlight(const AudioDevice* device) {
    // For SDL one callback block is taken as the delay; the test backend uses the number a test
    // has set.
    return device->backend == AUDIO_BACKEND_SDL ? kAudioCallbackFrames : g_test.framesInFlight;
}

void SdlCallback(void* user, Uint8* stream, int len) {
    RenderAudio(static_cast<AudioDevice*>(user), reinterpret_cast<int16_t*>(stream), len / kAudioFrameBytes);
}

int32_t OpenSdl(AudioDevice& device, std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return AUDIO_ERROR_NO_BACKEND;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kAudioCallbackFrames;
    want.callback = SdlCallback;
    want.userdata = &device;
    SDL_AudioSpec have{};
    // The zero allows no change of format, so SDL converts where the hardware differs and the
    // callback can rely on 16-bit stereo at the asked rate.
    device.sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device.sdlDevice == 0) {
        reason = SDL_GetError();
        // Balances the successful SDL_InitSubSystem above; CloseAudioDevice does the same for an
        // opened device.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return AUDIO_ERROR_NO_BACKEND;
    }
    // SDL opens a device paused, and the callback is not run until this.
    SDL_PauseAudioDevice(device.sdlDevice, 0);
    return AUDIO_OK;
}

// Adds one buffer's next `frames` output frames into `mix`; moves it on.
void MixBuffer(AudioBuffer& b, int32_t* mix, int32_t frames, bool audible) {
    const uint64_t end = uint64_t{b.frames} << 16;
    const int16_t* d = b.data.data();
    // The sum is made in 64 bits and stops at 2^24, so a long-looping sound cannot wrap the count
    // back to a small one.
    b.handed = static_cast<uint32_t>(std::min<int64_t>(int64_t{b.handed} + frames, int64_t{1} << 24));
    for (int32_t i = 0; i < frames; ++i) {
        const auto frame = static_cast<uint32_t>(b.position >> 16);
        // A muted buffer still moves on and can still end, so the sound is at the right place when
        // muting stops.
        if (audible) {
            const int32_t frac = static_cast<int32_t>(b.position & 0xFFFF);
            const int32_t l0 = d[frame * 2], r0 = d[frame * 2 + 1];
            if (frac == 0) {
                mix[i * 2] += l0;
                mix[i * 2 + 1] += r0;
            } else {
                uint32_t next = frame + 1;
                // The last frame has no successor: a looping buffer blends into its first frame, a
                // single one holds its last.
                if (next == b.frames) next = b.looping ? 0 : frame;
                const int32_t l1 = d[next * 2], r1 = d[next * 2 + 1];
                // Blends by the fraction: from 1000 to 2000 at 0x8000 gives 1500. The product
                // needs 64 bits, as a full swing of 65535 times the fraction exceeds 32.
                mix[i * 2] += l0 + static_cast<int32_t>((int64_t{l1 - l0} * frac) >> 16);
                mix[i * 2 + 1] += r0 + static_cast<int32_t>((int64_t{r1 - r0} * frac) >> 16);
            }
        }
        b.position += b.step;
        if (b.position >= end) {
            if (b.looping) {
                // Subtracting keeps the fraction, so the loop has no jump. Once is enough, because
                // a step is at most one frame and a buffer has at least one.
                b.position -= end;
            } else {
                // A sound that ran out is rewound and will start from the top; StopAudioBuffer
                // leaves the position, so playing again resumes there.
                b.playing = false;
                b.position = 0;
                return;
            }
        }
    }
}

} // namespace

void SetAudioBackendChoice(const AudioChoice& choice) { g_choice = choice; }
const AudioChoice& AudioBackendChoice() { return g_choice; }

int32_t OpenAudioDevice(AudioDevice*& device, std::string& reason) {
    device = nullptr;
    auto* opened = new AudioDevice;
    opened->backend = g_choice.backend;
    int32_t result = AUDIO_OK;
    switch (g_choice.backend) {
    case AUDIO_BACKEND_NULL:
        reason = "no audio output is used";
        result = AUDIO_ERROR_NO_BACKEND;
        break;
    case AUDIO_BACKEND_SDL:
        result = OpenSdl(*opened, reason);
        break;
    case AUDIO_BACKEND_TEST:
        // Only the test backend can have its opening fail on purpose, while the buffer operations
        // consult the injected failures on any backend.
        if (const int32_t code = Injected(AUDIOOP_OPEN, AUDIOBUF_INTERFACE)) {
            reason = "failure injected";
            result = code;
            break;
        }
        opened->followClock = g_choice.followClock;
        if (opened->followClock) {
            // The first device that follows the clock sets the origin and starts the capture;
            // later ones join the same timeline until CloseAudioCapture ends it.
            if (!g_test.clockStarted) {
                g_test.clockStarted = true;
                g_test.originMs = Milliseconds();
                g_test.renderedFrames = 0;
                StartCapture();
            }
            RenderDueFrames(nullptr); // the silence while no device was open
        }
        break;
    }
    if (result != AUDIO_OK) {
        delete opened;
        return result;
    }
    device = opened;
    return AUDIO_OK;
}

void CloseAudioDevice(AudioDevice* device) {
    if (!device) return;
    CatchUp(device);
    if (device->sdlDevice) {
        SDL_CloseAudioDevice(device->sdlDevice); // waits for the callback to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // The buffers may go only now, since the SDL callback could still have been reading them
    // before the device closed.
    for (AudioBuffer* b : device->buffers) delete b;
    delete device;
}

void SetAudioMuted(AudioDevice* device, bool muted) {
    if (!device) return;
    CatchUp(device);
    std::lock_guard guard(device->lock);
    device->muted = muted;
}

void TickAudioDevice(AudioDevice* device) { CatchUp(device); }

int32_t CreateAudioBuffer(AudioDevice* device, AudioBufferKind kind, uint32_t bytes, int32_t rate,
                          AudioBuffer*& buffer) {
    buffer = nullptr;
    if (!device || bytes == 0 || bytes % kAudioFrameBytes != 0 || bytes > kAudioMaxBufferBytes ||
        (rate != 11025 && rate != 22050 && rate != 44100))
        return AUDIO_ERROR_INVALID;
    CatchUp(device);
    if (const int32_t code = Injected(AUDIOOP_CREATE, kind)) return code;
    if (const int32_t state = DeviceState(device)) return state;
    auto* b = new AudioBuffer;
    b->device = device;
    b->kind = kind;
    b->frames = bytes / kAudioFrameBytes;
    // Buffer frames per output frame in 16.16: at an output rate of 44100, 22050 gives 32768, half
    // a frame, and 11025 gives 16384.
    b->step = static_cast<uint32_t>((uint64_t{static_cast<uint32_t>(rate)} << 16) / kAudioOutputRate);
    b->data.assign(bytes / 2, 0);
    b->staging.assign(bytes / 2, 0);
    // The callback walks this list, and push_back may move its storage.
    std::lock_guard guard(device->lock);
    device->buffers.push_back(b);
    buffer = b;
    return AUDIO_OK;
}

void ReleaseAudioBuffer(AudioBuffer* buffer) {
    if (!buffer) return;
    AudioDevice* device = buffer->device;
    CatchUp(device);
    {
        std::lock_guard guard(device->lock);
        // Once off the list under the lock, no render can reach the buffer, so it can be deleted
        // without holding it.
        std::erase(device->buffers, buffer);
    }
    delete buffer;
}

int32_t LockAudioBuffer(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, AudioRegions& regions) {
    regions = {};
    if (const int32_t code = Enter(buffer, AUDIOOP_LOCK)) return code;
    const uint32_t size = buffer->frames * kAudioFrameBytes;
    if (offset % kAudioFrameBytes || bytes % kAudioFrameBytes || offset >= size || bytes > size)
        return AUDIO_ERROR_INVALID;
    auto* base = reinterpret_cast<uint8_t*>(buffer->staging.data());
    regions.first = base + offset;
    // A range past the end wraps to the start: in a 1000-byte buffer, 400 bytes from 800 give 200
    // at 800 and 200 at 0. The lock of the device is not held meanwhile, and the old data plays
    // on.
    regions.firstBytes = std::min(bytes, size - offset);
    if (regions.firstBytes < bytes) {
        regions.second = base;
        regions.secondBytes = bytes - regions.firstBytes;
    }
    return AUDIO_OK;
}

int32_t UnlockAudioBuffer(AudioBuffer* buffer, const AudioRegions& regions) {
    if (const int32_t code = Enter(buffer, AUDIOOP_UNLOCK)) return code;
    auto* base = reinterpret_cast<uint8_t*>(buffer->staging.data());
    const size_t size = buffer->staging.size() * 2;
    // The regions come back from the caller, so they are checked against the staging copy before
    // their offsets are used. An empty region passes with any pointer, as the second one is null
    // when nothing wrapped.
    const auto inside = [&](const void* p, uint32_t n) {
        const auto* q = static_cast<const uint8_t*>(p);
        return n == 0 || (q >= base && q + n <= base + size);
    };
    if (!inside(regions.first, regions.firstBytes) || !inside(regions.second, regions.secondBytes))
        return AUDIO_ERROR_INVALID;
    auto* target = reinterpret_cast<uint8_t*>(buffer->data.data());
    // Both parts are copied under one lock, so a render sees the whole update or none of it.
    std::lock_guard guard(buffer->device->lock);
    for (const auto& [p, n] : {std::pair{regions.first, regions.firstBytes}, std::pair{regions.second, regions.secondBytes}}) {
        if (n == 0) continue;
        const size_t at = static_cast<const uint8_t*>(p) - base;
        std::memcpy(target + at, base + at, n);
    }
    return AUDIO_OK;
}

int32_t GetAudioBufferPosition(AudioBuffer* buffer, uint32_t& play, uint32_t& write) {
    play = write = 0;
    if (const int32_t code = Enter(buffer, AUDIOOP_GET_POSITION)) return code;
    std::lock_guard guard(buffer->device->lock);
    const uint64_t size = uint64_t{buffer->frames} << 16;
    // What was handed on since the buffer started is all that can be in flight.
    const auto inFlightFrames = std::min<uint32_t>(static_cast<uint32_t>(FramesInFlight(buffer->device)), buffer->handed);
    // Output frames become buffer frames here; the remainder is needed because a short looping
    // buffer can be in flight several times over.
    const uint64_t inFlight = (uint64_t{inFlightFrames} * buffer->step) % size;
    // The play position trails the write position by what is in flight. Adding the size first
    // avoids going below zero: in a looping buffer of 1000 frames, position 20 with 50 in flight
    // gives 970. When stopped, both are equal.
    const uint64_t playPosition = buffer->playing ? (buffer->position + size - inFlight) % size : buffer->position;
    write = static_cast<uint32_t>(buffer->position >> 16) * kAudioFrameBytes;
    play = static_cast<uint32_t>(playPosition >> 16) * kAudioFrameBytes;
    return AUDIO_OK;
}

int32_t SetAudioBufferPosition(AudioBuffer* buffer, uint32_t offset) {
    if (const int32_t code = Enter(buffer, AUDIOOP_SET_POSITION)) return code;
    if (offset % kAudioFrameBytes || offset >= buffer->frames * kAudioFrameBytes) return AUDIO_ERROR_INVALID;
    std::lock_guard guard(buffer->device->lock);
    buffer->position = uint64_t{offset / kAudioFrameBytes} << 16;
    // Nothing from the new place has been handed on yet, so the play position must not be reported
    // as lying before it.
    buffer->handed = 0;
    return AUDIO_OK;
}

int32_t PlayAudioBuffer(AudioBuffer* buffer, bool looping) {
    if (const int32_t code = Enter(buffer, AUDIOOP_PLAY)) return code;
    std::lock_guard guard(buffer->device->lock);
    // A buffer already playing keeps its place and its looping choice; the new argument is ignored
    // until it has stopped.
    if (!buffer->playing) {
        buffer->playing = true;
        buffer->looping = looping;
        buffer->handed = 0;
    }
    return AUDIO_OK;
}

int32_t StopAudioBuffer(AudioBuffer* buffer) {
    if (const int32_t code = Enter(buffer, AUDIOOP_STOP)) return code;
    std::lock_guard guard(buffer->device->lock);
    buffer->playing = false;
    return AUDIO_OK;
}

int32_t AudioBufferRate(const AudioBuffer* buffer) {
    // Turns the step back into a rate, rounded to the nearest: 16384 gives 11025 at an output rate
    // of 44100. Null gives 0.
    return buffer ? static_cast<int32_t>((uint64_t{buffer->step} * kAudioOutputRate + 0x8000) >> 16) : 0;
}

bool AudioBufferPlaying(AudioBuffer* buffer) {
    if (!buffer) return false;
    CatchUp(buffer->device);
    std::lock_guard guard(buffer->device->lock);
    return buffer->playing;
}

void RenderAudio(AudioDevice* device, int16_t* out, int32_t frames) {
    std::array<int32_t, 2 * kAudioCallbackFrames> mix;
    std::lock_guard guard(device->lock);
    // The mix array holds one callback block, so longer requests are rendered in pieces.
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, kAudioCallbackFrames);
        std::fill_n(mix.data(), n * 2, 0);
        for (AudioBuffer* b : device->buffers)
            if (b->playing) MixBuffer(*b, mix.data(), n, !device->muted);
        // Clamping waits until all buffers are summed in 32 bits, so loud sounds that cancel each
        // other are not cut: 30000 + 10000 - 20000 gives 20000.
        for (int32_t i = 0; i < n * 2; ++i)
            out[done * 2 + i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
        done += n;
    }
    device->framesRendered += static_cast<uint64_t>(frames);
}

uint64_t AudioOutputFrames(AudioDevice* device) {
    // The capture's count comes first because it includes the silence between devices, while a
    // device's own count starts at zero.
    if (g_test.capture != nullptr) return g_test.capturedFrames;
    if (device == nullptr) return 0;
    std::lock_guard guard(device->lock);
    return device->framesRendered;
}

void CloseAudioCapture() {
    RenderDueFrames(nullptr); // the silence since the last device closed
    // Cleared even without a capture, so the next device that follows the clock sets a new origin.
    g_test.clockStarted = false;
    if (!g_test.capture) return;
    const auto header = CaptureHeader(g_test.capturedFrames);
    // The final header is as long as the first, so it replaces only that and leaves the samples in
    // place.
    std::fseek(g_test.capture, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), g_test.capture);
    std::fclose(g_test.capture);
    g_test.capture = nullptr;
}

void AudioTestAdvance(AudioDevice* device, int32_t frames) {
    const size_t at = g_test.output.size();
    // The new part is zeroed first, so without a device the advance adds silence.
    g_test.output.resize(at + static_cast<size_t>(frames) * 2, 0);
    if (device) RenderAudio(device, g_test.output.data() + at, frames);
}

const std::vector<int16_t>& AudioTestOutput() { return g_test.output; }

// The clock and a running capture are left alone; the old failure counts do not matter, as they
// are read only beside a nonzero code.
void AudioTestReset() {
    g_test.output.clear();
    g_test.framesInFlight = 0;
    g_test.failures = {};
}

void AudioTestSetFramesInFlight(int32_t frames) { g_test.framesInFlight = std::max(frames, 0); }

void AudioTestInjectFailure(AudioOperation operation, AudioBufferKind kind, int32_t code, int32_t times) {
    // Opening involves no buffer, and OpenAudioDevice looks its failure up under this one kind.
    if (operation == AUDIOOP_OPEN) kind = AUDIOBUF_INTERFACE;
    g_test.failures[operation][kind] = code;
    g_test.failuresLeft[operation][kind] = times;
}

} // namespace qv::platform
