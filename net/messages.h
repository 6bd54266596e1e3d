// Text variables of multiplayer's messages (see core/message_table.h).
#pragma once

namespace qv::msg {
#define QV_MESSAGE(name, key, maxLength, text) extern const char* name;
#include "net/messages.def"
#undef QV_MESSAGE
} // namespace qv::msg
