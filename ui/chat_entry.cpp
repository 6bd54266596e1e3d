#include "ui/chat_entry.h"

namespace qv {

Screen* OpenChatEntry(Screen*, const char*) {
    return nullptr;
}

} // namespace qv
