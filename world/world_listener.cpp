#include "world/world_listener.h"

#include "core/listener_slot.h"

namespace qv {

namespace {

constinit ListenerSlot<WorldListener> g_worldListener;

} // namespace

void SetWorldListener(WorldListener* listener) {
    g_worldListener.Set(listener);
}

WorldListener& GetWorldListener() {
    return g_worldListener.Get();
}

} // namespace qv
