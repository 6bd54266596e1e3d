// A car's sound sources, mixed once per block in distance order by the
// car-sound mixer (sound/car_sound_mixer.h): distance, pan and Doppler shift
// from the listener, the synthesised exhaust, wind, horns, tyres by surface
// and slip, scrapes, and the engine's recorded waves.
#pragma once

#include <cstdint>

namespace qv {

class CarObject;

// `inside`: the listener sits in this car; `kind`: the listener kind
// (ListenerKind); `muted`: beyond the audible cars (its voices fade out).
void MixCarSound(CarObject& car, int32_t frames, int32_t inside, int32_t kind, int32_t muted);

// The tyre sound category of a surface kind: 3 paved, 4 grass, 5 dirt, 6 sand.
int32_t SurfaceTyreSound(int32_t surfaceKind);

} // namespace qv
