// The message table: every text the system shows is a translatable message.
//
// Each subsystem lists its messages in <subsystem>/messages.def as
//     QV_MESSAGE(Name, "key", maximumLength, "English text")
// defines their text variables in <subsystem>/messages.cpp, and code reads the
// variable msg::Name, which points at the English text or, once a language
// file is loaded, at its translation. The program assembles the table from
// the .def files in one fixed order (the order of English.txt, see
// app/message_table_assembly.cpp): the language's own descriptors, subsystems
// 1 to 10, then the numbered messages; it installs the table at start-up,
// before any language file is read.
//
// The numbered messages (core/numbered_messages.def) are also addressed by
// number: refusals travel between machines that way, and a text that arrives
// in English is shown in the user's language when it is one of them.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qv {

struct MessageRecord {
    const char* key;         // exactly 11 characters
    uint8_t maxLength;       // largest accepted text, terminator included
    uint8_t number;          // numbered messages only: 0..57
    const char** text;       // the variable that code reads
    const char* defaultText; // English
};

// The whole table, in English.txt order; empty until one is installed.
std::span<const MessageRecord> MessageTable();
void InstallMessageTable(std::span<const MessageRecord> table);

enum NumberedMessage : int32_t {
#define QV_NUMBERED_MESSAGE(id, key, number, text) id = number,
#include "core/numbered_messages.def"
#undef QV_NUMBERED_MESSAGE
};

inline constexpr int32_t kNumberedMessageCount = 58;
inline constexpr uint8_t kNumberedMessageMaxLength = 64;

// The text variables of the numbered messages, in number order: the rows of
// the numbered messages point at them.
extern std::array<const char*, kNumberedMessageCount> g_numberedTexts;

// The English and the current text of numbered message n; "" outside 0..57
// (numbers arrive from peers).
const char* GetNumberedDefaultText(int32_t n);
const char* GetNumberedText(int32_t n);

// When the text equals the English text of a numbered message, sets `found`
// and returns that message's current text; otherwise returns the text itself.
const char* TranslateKnownText(const char* text, bool& found);
const char* TranslateText(const char* text);

// Frees the loaded language and points every text variable at its English text.
void ResetMessageTexts();

} // namespace qv
