/*
 * Holds the current listener, with a do-nothing instance in its place when none is set, so
 * GetInterfaceSoundListener can return a reference without a null check.
 */
#include "world/interface_sound_listener.h"

namespace qv {

namespace {

InterfaceSoundListener g_noInterfaceSoundListener;
InterfaceSoundListener* g_interfaceSoundListener = &g_noInterfaceSoundListener;

} // namespace

void SetInterfaceSoundListener(InterfaceSoundListener* listener) {
    g_interfaceSoundListener = listener ? listener : &g_noInterfaceSoundListener;
}

InterfaceSoundListener& GetInterfaceSoundListener() {
    return *g_interfaceSoundListener;
}

} // namespace qv
