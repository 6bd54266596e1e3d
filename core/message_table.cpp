/*
 * Looks up and resets translatable texts. The numbered messages' English texts and their order
 * check come from one .def list at compile time, so a message number serves directly as an index.
 * The installed table's rows point at the text variables, and ResetMessageTexts reaches only those
 * rows.
 */
#include "core/message_table.h"

#include "core/language_files.h"

#include <array>
#include <cstring>

namespace qv {

namespace {

constexpr std::array<const char*, kNumberedMessageCount> kNumberedDefaultTexts = {
#define QV_NUMBERED_MESSAGE(id, key, number, text) text,
#include "core/numbered_messages.def"
#undef QV_NUMBERED_MESSAGE
};

// A view, not a copy: the installed records must outlive it.
std::span<const MessageRecord> g_messageTable;

// Numbered messages are listed in number order, so number n is the n-th of them.
constexpr bool NumberedMessagesInOrder() {
    int32_t expected = 0;
#define QV_NUMBERED_MESSAGE(id, key, number, text)                                                           \
    if (id != expected++) return false;
#include "core/numbered_messages.def"
#undef QV_NUMBERED_MESSAGE
    return expected == kNumberedMessageCount;
}
// A row added out of order, or a count that no longer matches, stops the build.
static_assert(NumberedMessagesInOrder());

bool IsNumber(int32_t n) {
    return n >= 0 && n < kNumberedMessageCount;
}

} // namespace

std::array<const char*, kNumberedMessageCount> g_numberedTexts = kNumberedDefaultTexts;

void InstallMessageTable(std::span<const MessageRecord> table) {
    g_messageTable = table;
}

std::span<const MessageRecord> MessageTable() {
    return g_messageTable;
}

const char* GetNumberedDefaultText(int32_t n) {
    return IsNumber(n) ? kNumberedDefaultTexts[n] : "";
}

const char* GetNumberedText(int32_t n) {
    return IsNumber(n) ? g_numberedTexts[n] : "";
}

const char* TranslateKnownText(const char* text, bool& found) {
    for (int32_t n = 0; n < kNumberedMessageCount; ++n) {
        if (std::strcmp(text, kNumberedDefaultTexts[n]) == 0) {
            found = true;
            return g_numberedTexts[n];
        }
    }
    // `found` is not cleared on a miss, so the caller must start it at false.
    return text;
}

const char* TranslateText(const char* text) {
    bool found = false;
    return TranslateKnownText(text, found);
}

void ResetMessageTexts() {
    // Text variables may still point into the freed translation until the loop has run.
    FreeLanguageText();
    for (const MessageRecord& record : g_messageTable) *record.text = record.defaultText;
}

} // namespace qv
