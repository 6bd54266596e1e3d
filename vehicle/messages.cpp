/*
 * Defines each message pointer the header declares, initialised to its text.
 */
#include "vehicle/messages.h"

namespace qv::msg {
#define QV_MESSAGE(name, key, maxLength, text) const char* name = text;
#include "vehicle/messages.def"
#include "vehicle/engine_wave_messages.def"
#undef QV_MESSAGE
} // namespace qv::msg
