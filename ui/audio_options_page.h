// The options menu's Audio page: the sound's state, the volumes (applied at
// once; the interface sounds are made again at their new volume 8 frames
// after the last change), when music plays, skipping or choosing a music
// file, the radio channel played in a race and the radio editor ("Channels").
// Closing the page saves the settings.
//
// Main thread only.
#pragma once

#include "core/screen.h"

#include <cstdint>
#include <string>

namespace qv {

// Frames between the last interface volume change and the rebuild of the interface sounds.
inline constexpr int32_t kInterfaceSoundRebuildFrames = 8;

// Creates the page as the current screen; the options menu makes it its sub-screen.
Screen* CreateAudioOptionsPage(Screen* parent);

// The path format of the music folder's .ogg files with the folder's own
// '%' doubled, so that only "%s" names a file.
std::string MusicFileFormat(const char* folder);

} // namespace qv
