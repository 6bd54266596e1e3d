// Text variables of the vehicle simulation's messages (see core/message_table.h).
#pragma once

namespace qv::msg {
#define QV_MESSAGE(name, key, maxLength, text) extern const char* name;
#include "vehicle/messages.def"
#include "vehicle/engine_wave_messages.def"
#undef QV_MESSAGE
} // namespace qv::msg
