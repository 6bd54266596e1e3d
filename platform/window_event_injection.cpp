/*
 * Builds SDL events by hand and pushes them onto SDL's own queue, where they wait beside real
 * input until the queue is read. Each injector starts from a zeroed event, so a field it leaves
 * alone, such as the window id, reads as 0. Keys are first looked up by name, and an unknown name
 * stops the call before anything is queued. The modifier state does not go through the queue: it
 * changes at once.
 */
#include "platform/window_event_injection.h"

#include "platform/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace qv::platform {
namespace {

// Both outputs are written even on failure, so they are usable only after true.
bool KeyByName(const char* keyName, const char* scanCodeName, SDL_Keycode& key, SDL_Scancode& scanCode) {
    key = SDL_GetKeyFromName(keyName);
    scanCode = std::strcmp(scanCodeName, "NonUSBackslash") == 0 ? SDL_SCANCODE_NONUSBACKSLASH
                                                                 : SDL_GetScancodeFromName(scanCodeName);
    return key != SDLK_UNKNOWN && scanCode != SDL_SCANCODE_UNKNOWN;
}

// Bits outside the three known ones are dropped: 0x5 gives KMOD_LCTRL | KMOD_LALT.
SDL_Keymod KeyModifiers(uint16_t modifiers) {
    int mod = KMOD_NONE;
    if (modifiers & kInjectLeftCtrl) mod |= KMOD_LCTRL;
    if (modifiers & kInjectRightCtrl) mod |= KMOD_RCTRL;
    if (modifiers & kInjectLeftAlt) mod |= KMOD_LALT;
    return static_cast<SDL_Keymod>(mod);
}

} // namespace

int32_t VirtualKeyForNamedKey(const char* keyName, const char* scanCodeName) {
    SDL_Keycode key;
    SDL_Scancode scanCode;
    if (!KeyByName(keyName, scanCodeName, key, scanCode)) return -1;
    return VirtualKeyFor(key, scanCode);
}

bool InjectKey(bool down, const char* keyName, const char* scanCodeName, uint16_t modifiers) {
    SDL_Keycode key;
    SDL_Scancode scanCode;
    if (!KeyByName(keyName, scanCodeName, key, scanCode)) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scanCode;
    // The event keeps its own modifiers, since the shared state set below may have changed again
    // by the time it is read.
    e.key.keysym.mod = static_cast<uint16_t>(KeyModifiers(modifiers));
    SDL_SetModState(KeyModifiers(modifiers));
    SDL_PushEvent(&e);
    return true;
}

void SetInjectedModifiers(uint16_t modifiers) {
    // Replaces the whole state, lock keys included, so 0 clears everything.
    SDL_SetModState(KeyModifiers(modifiers));
}

void InjectWindowChange(InjectedWindowChange change, int32_t width, int32_t height) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    switch (change) {
    case InjectedWindowChange::FOCUS_LOST:
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        break;
    case InjectedWindowChange::FOCUS_GAINED:
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    case InjectedWindowChange::SIZE_CHANGED:
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        // Focus changes ignore width and height.
        e.window.data1 = width;
        e.window.data2 = height;
        break;
    }
    SDL_PushEvent(&e);
}

void InjectTextInput(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Longer text is cut to leave room for the terminator; "%s" keeps percent signs in it literal.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    SDL_PushEvent(&e);
}

void InjectComposition(const char* utf8, int32_t start, int32_t length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
    e.edit.start = start;
    e.edit.length = length;
    SDL_PushEvent(&e);
}

void InjectMouseMove(int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // The relative motion stays 0, however far the pointer jumps.
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void InjectMouseButton(bool down, int32_t button, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    // SDL numbers the middle button 2 and the right 3, hence the mapping; any value but 1 or 2
    // becomes the middle button.
    e.button.button = static_cast<uint8_t>(button == 1 ? SDL_BUTTON_LEFT : button == 2 ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void InjectQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

} // namespace qv::platform
