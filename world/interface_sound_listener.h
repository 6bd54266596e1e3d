// The interface sounds the simulation asks for: a refused layout edit or key,
// a message from a player, a lap or race error, the finish and the win. The
// sound system plays them (sound/interface_sounds.h fills it in) and app/
// wires it; unwired, nothing is heard. Main thread only.
#pragma once

#include <cstdint>

namespace qv {

// The sound samples by number; 0..4 are the interface sounds.
enum SampleNumber : int32_t {
    SMP_BUTTON_CLICK = 0,
    SMP_MESSAGE = 1,
    SMP_SYS_MESSAGE = 2,
    SMP_INVALID_KEY = 3,
    SMP_ERROR = 4,
    SMP_WIN_RACE = 5,
    SMP_FINISH_RACE = 6,
    SMP_ROAD = 7, // 7 and above: car sounds, mono loops
};

class InterfaceSoundListener {
public:
    virtual ~InterfaceSoundListener() = default;
    // Interface sound 0..4, once.
    virtual void Play(int32_t /*sound*/) {}
    // Sample n as an interface voice of the running car-sound stream.
    virtual void StartMixedVoice(int32_t /*sample*/) {}
};

// Null: nobody listens.
void SetInterfaceSoundListener(InterfaceSoundListener* listener);
InterfaceSoundListener& GetInterfaceSoundListener();

} // namespace qv
