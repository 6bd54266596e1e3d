#include "sound/sound_device.h"

namespace qv {

bool SoundAndMusicActive() {
    return false;
}

void UpdateMusic() {}
void StopSound() {}
void ShutdownSound() {}

} // namespace qv
