// The interface sounds: the click, the message beeps, the refusal and the
// error (samples 0..4), each played from its own static buffer; while the
// car-sound stream runs they are mixed into it as interface voices instead,
// so they keep time with the race sound.
#pragma once

#include <cstdint>

namespace qv {

class InterfaceSoundListener;

// Makes a static buffer for each of the samples 0..4 that has data: 50 ms of
// silence, then the sample scaled by the interface volume.
void CreateInterfaceBuffers();
void ReleaseInterfaceBuffers();

// Plays interface sound 0..4 once; nothing while sound is off, during a
// replay seek, with the display off, or for the system-message sound while
// the message lines are filtered out. A sound that is playing is not restarted.
void PlayInterfaceSound(int32_t sound);
// Starts sample n as an interface voice of the running car-sound stream
// (at most 8 at once).
void StartMixedInterfaceVoice(int32_t n);
// Adds the interface voices into a block of 441 stereo float frames (left,
// right interleaved); finished voices are dropped.
void MixInterfaceVoices(float* block);

// The listener the program wires into the simulation (world/interface_sound_listener.h).
InterfaceSoundListener& InterfaceSoundPlayer();

} // namespace qv
