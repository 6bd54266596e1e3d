/*
 * Builds a message table by including the subsystems' .def lists inside a single array
 * initialiser, so the include order is the table order. Two macros, defined just around those
 * includes, turn each entry into a MessageRecord pointing at the variable for its text.
 */
#include "app/message_table_assembly.h"

#include "core/messages.h"
#include "gfx/messages.h"
#include "links/messages.h"
#include "net/messages.h"
#include "race/messages.h"
#include "sound/messages.h"
#include "ui/messages.h"
#include "vehicle/messages.h"
#include "world/messages.h"

#include <array>

namespace qv {

namespace {

// The message files of subsystems 1 to 10 in table order (the order of
// English.txt), then the numbered messages.
#define QV_MESSAGE(name, key, maxLength, text) MessageRecord{key, maxLength, 0, &msg::name, text},
// `number` is both stored in the record and used as the index: entry 7 points at
// g_numberedTexts[7], so it must lie within that array.
#define QV_NUMBERED_MESSAGE(id, key, number, text)                                                           \
    MessageRecord{key, kNumberedMessageMaxLength, number, &g_numberedTexts[number], text},
// clang-format off
const auto kMessageTable = std::to_array<MessageRecord>({
#include "core/messages.def"
#include "world/messages.def"
#include "vehicle/messages.def"
#include "race/messages.def"
#include "net/messages.def"
#include "gfx/messages.def"
#include "vehicle/engine_wave_messages.def"
#include "sound/messages.def"
#include "world/track_table_messages.def"
#include "ui/messages.def"
#include "links/messages.def"
#include "core/numbered_messages.def"
});
// clang-format on
#undef QV_NUMBERED_MESSAGE
#undef QV_MESSAGE

} // namespace

std::span<const MessageRecord> AssembledMessageTable() {
    return kMessageTable;
}

} // namespace qv
