/*
 * Defines the message variables, each initialised to its table entry's text.
 */
#include "world/messages.h"

namespace qv::msg {
#define QV_MESSAGE(name, key, maxLength, text) const char* name = text;
#include "world/messages.def"
#include "world/track_table_messages.def"
#undef QV_MESSAGE
} // namespace qv::msg
