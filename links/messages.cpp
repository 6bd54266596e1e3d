/*
 * Defines each message variable listed in messages.def with its built-in text.
 */
#include "links/messages.h"

namespace qv::msg {
#define QV_MESSAGE(name, key, maxLength, text) const char* name = text;
#include "links/messages.def"
#undef QV_MESSAGE
} // namespace qv::msg
