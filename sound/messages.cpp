/*
 * Turns every entry of messages.def into a text pointer named after it.
 */
#include "sound/messages.h"

namespace qv::msg {
#define QV_MESSAGE(name, key, maxLength, text) const char* name = text;
#include "sound/messages.def"
#undef QV_MESSAGE
} // namespace qv::msg
