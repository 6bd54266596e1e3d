// The message table: every text the system shows is a translatable message.
//
// Each subsystem lists its messages in <subsystem>/messages.def as
//     QV_MESSAGE(Name, "key", maximumLength, "English text")
// and code reads the text variable msg::Name, which points at the English text
// or, once a language file is loaded, at its translation. The table is built
// from the .def files in one fixed order (the order of English.txt): the
// language's own descriptors, subsystems 1 to 10, then the numbered messages.
#pragma once

#include <cstdint>
#include <span>

namespace qv {

struct MessageRecord {
    const char* key;         // exactly 11 characters
    uint8_t maxLength;       // largest accepted text, terminator included
    uint8_t number;          // numbered messages only: 0..57
    const char** text;       // the variable that code reads
    const char* defaultText; // English; null for a numbered message until the first reset
};

// The whole table, in English.txt order.
std::span<const MessageRecord> MessageTable();

} // namespace qv
