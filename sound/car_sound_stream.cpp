#include "sound/car_sound_stream.h"

namespace qv {

void UpdateCarSoundStream(int32_t /*mode*/) {}

} // namespace qv
