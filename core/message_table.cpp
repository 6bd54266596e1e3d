#include "core/message_table.h"

#include "core/messages.h"
#include "ui/messages.h"

#include <array>

namespace qv {

namespace msg {
#define QV_MESSAGE(name, key, maxLength, text) const char* name = text;
#include "core/messages.def"
#include "ui/messages.def"
#undef QV_MESSAGE
} // namespace msg

namespace {

#define QV_MESSAGE(name, key, maxLength, text) MessageRecord{key, maxLength, 0, &msg::name, text},
const auto kMessageTable = std::to_array<MessageRecord>({
#include "core/messages.def"
#include "ui/messages.def"
});
#undef QV_MESSAGE

} // namespace

std::span<const MessageRecord> MessageTable() { return kMessageTable; }

} // namespace qv
