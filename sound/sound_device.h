// The sound device: the car sounds, the interface sounds and the music.
//
// No sound device is opened yet (it starts with the intro screen once the
// sound subsystem exists), so there is nothing to stop, refill or close.
#pragma once

namespace qv {

// True while the device and the music run (the main loop refills the music).
bool SoundAndMusicActive();
void UpdateMusic();
// Stops every sound (a quit, a display change).
void StopSound();
void ShutdownSound();

} // namespace qv
