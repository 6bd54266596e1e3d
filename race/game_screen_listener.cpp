/*
 * Keeps the one registered screen listener; constinit has the slot ready before any dynamic
 * initialiser could use it.
 */
#include "race/game_screen_listener.h"

#include "core/listener_slot.h"

namespace qv {

namespace {

constinit ListenerSlot<GameScreenListener> g_gameScreenListener;

} // namespace

void SetGameScreenListener(GameScreenListener* listener) {
    g_gameScreenListener.Set(listener);
}

GameScreenListener& GetGameScreenListener() {
    return g_gameScreenListener.Get();
}

} // namespace qv
