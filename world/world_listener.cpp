/*
 * Keeps one global listener pointer that is never null: clearing it restores a default whose
 * callbacks do nothing.
 */
#include "world/world_listener.h"

namespace qv {

namespace {

WorldListener g_noWorldListener;
WorldListener* g_worldListener = &g_noWorldListener;

} // namespace

void SetWorldListener(WorldListener* listener) {
    g_worldListener = listener ? listener : &g_noWorldListener;
}

WorldListener& GetWorldListener() {
    return *g_worldListener;
}

} // namespace qv
