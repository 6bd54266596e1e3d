// Text variables of the track and world's messages (see core/message_table.h).
#pragma once

namespace qv::msg {
#define QV_MESSAGE(name, key, maxLength, text) extern const char* name;
#include "world/messages.def"
#include "world/track_table_messages.def"
#undef QV_MESSAGE
} // namespace qv::msg
