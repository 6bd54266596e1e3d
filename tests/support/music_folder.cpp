/*
 * Resets the audio test backend, message area and radio around a test and points the music folder
 * setting at the temporary folder. The settings are saved before that change.
 */
#include "tests/support/music_folder.h"

#include "core/message_lines.h"
#include "platform/audio.h"
#include "sound/radio.h"
#include "sound/sound_device.h"

#include <cstdio>

namespace qv::test {

MusicFolder::MusicFolder() : savedSettings(g_settings) {
    platform::SetAudioBackendChoice({platform::AUDIO_BACKEND_TEST, false, "", false});
    platform::AudioTestReset();
    g_messageArea = {};
    std::snprintf(g_settings.musicDir, sizeof g_settings.musicDir, "%s", Path().c_str());
    g_radio = Radio{};
    g_soundDevice.musicInput.assign(kMusicInputBytes, 0);
}

MusicFolder::~MusicFolder() {
    // Sound stops first, before the music buffer is released.
    StopSound();
    g_soundDevice.musicInput = {};
    g_settings = savedSettings;
    g_radio = Radio{};
    platform::AudioTestReset();
    g_messageArea = {};
}

} // namespace qv::test
