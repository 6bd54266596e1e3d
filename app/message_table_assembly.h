// The message table of the whole program: every subsystem's messages.def in
// the order of English.txt, then the numbered messages (core/message_table.h).
#pragma once

#include "core/message_table.h"

#include <span>

namespace qv {

std::span<const MessageRecord> AssembledMessageTable();

} // namespace qv
