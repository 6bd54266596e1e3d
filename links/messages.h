// Text variables of the outside programs' links' messages (see core/message_table.h).
#pragma once

namespace qv::msg {
#define QV_MESSAGE(name, key, maxLength, text) extern const char* name;
#include "links/messages.def"
#undef QV_MESSAGE
} // namespace qv::msg
