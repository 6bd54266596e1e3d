// An engine wave to and from a WAV file: the engine sound editor's import and
// export (members of EngineWave, vehicle/engine_wave.h).
#include "sound/wave_file.h"
#include "vehicle/engine_wave.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

bool EngineWave::ImportWav(Screen* screen, const char* path, int32_t maxValues, bool loop) {
    std::vector<int16_t> values;
    bool stereo = false;
    if (!LoadWaveFile(screen, path, true, maxValues, loop, values, stereo)) return false;
    samples.assign(values.begin(), values.end());
    return true;
}

bool EngineWave::ExportWav(Screen* screen, const char* path) const {
    if (samples.empty()) return false;
    std::vector<int16_t> values(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        values[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -32768.0f, 32767.0f)));
    return SaveWaveFile(screen, path, values.data(), static_cast<int32_t>(values.size()), 1);
}

} // namespace qv
