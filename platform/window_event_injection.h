// Display events put into the window's queue as the display server would
// deliver them, for the window's tests: a display without a window manager
// never sends focus changes, and nobody presses keys during a test run.
// Keys and scan codes go by their names on the display layer ("Q",
// "Keypad 0", "Left Alt"); the one scan code the display layer leaves
// unnamed, the key beside the left Shift on ISO keyboards, is
// "NonUSBackslash". Main thread only.
#pragma once

#include <cstdint>

namespace qv::platform {

// Modifier bits of an injected key.
inline constexpr uint16_t kInjectNoModifiers = 0;
inline constexpr uint16_t kInjectLeftCtrl = 0x1;
inline constexpr uint16_t kInjectRightCtrl = 0x2;
inline constexpr uint16_t kInjectLeftAlt = 0x4;

// The Windows virtual-key code the window gives a key so named (0 when the
// key has none); -1 when a name is unknown.
int32_t VirtualKeyForNamedKey(const char* keyName, const char* scanCodeName);

// Queues a key press or release with the modifiers held (they also become
// the keyboard's modifier state). False, nothing queued, for an unknown name.
bool InjectKey(bool down, const char* keyName, const char* scanCodeName, uint16_t modifiers = kInjectNoModifiers);
// Sets the keyboard's modifier state alone.
void SetInjectedModifiers(uint16_t modifiers);

enum class InjectedWindowChange : uint8_t { FOCUS_LOST, FOCUS_GAINED, SIZE_CHANGED };
// Queues a change of the window (a size change carries the new client size).
void InjectWindowChange(InjectedWindowChange change, int32_t width = 0, int32_t height = 0);
// Queues typed text (UTF-8, at most 31 bytes).
void InjectTextInput(const char* utf8);
// Queues an input method's composition (UTF-8, at most 31 bytes; empty: it
// ended) with its selected range [start, start + length) in characters.
void InjectComposition(const char* utf8, int32_t start, int32_t length);
// Queues the pointer's move to client pixel (x, y), or a press or release of
// button 1 (left), 2 (right) or 3 (middle) there.
void InjectMouseMove(int32_t x, int32_t y);
void InjectMouseButton(bool down, int32_t button, int32_t x, int32_t y);
// Queues the close of the window.
void InjectQuit();

} // namespace qv::platform
