#include "world/interface_sound_listener.h"

#include "core/listener_slot.h"

namespace qv {

namespace {

constinit ListenerSlot<InterfaceSoundListener> g_interfaceSoundListener;

} // namespace

void SetInterfaceSoundListener(InterfaceSoundListener* listener) {
    g_interfaceSoundListener.Set(listener);
}

InterfaceSoundListener& GetInterfaceSoundListener() {
    return g_interfaceSoundListener.Get();
}

} // namespace qv
