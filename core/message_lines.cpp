/*
 * Funnels notices, chat packets, typed commands and debug notes into AddMessageLine, which filters
 * a line, builds its text, makes room, tells the listener, logs it and stores it stamped with a
 * time and a sequence byte. Lines leave the live array through RemoveMessageLine, whether they
 * expire, are cleared or are pushed out by a newer one, and that function feeds the history. The
 * recall functions read history and live slots as one list and find their place in it by the
 * sequence byte. The state is plain globals without a lock.
 */
#include "core/message_lines.h"

#include "core/debug_log.h"
#include "core/deferred_effects.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qv {

MessageArea g_messageArea;

namespace {

// Null until one is set, so each use tests it first.
MessageLineListener* g_listener = nullptr;
bool g_netDebugLines = false;
// Borrowed: whoever sets a budget must replace it or pass null before the budget goes away.
NetDebugBudget* g_netDebugBudget = nullptr;
bool g_forwardToRaceLink = true; // off while a network debug line is added

constexpr int32_t kInfoSound = 2;
constexpr int32_t kErrorSound = 4;

using LineText = char[kFormattedLineLength + 1];

// Only the first byte counts, whatever the other fields hold.
bool IsFree(const MessageLine& line) {
    return line.text[0] == '\0';
}

// A line from a player who is not connected, or any line while the filter or
// the game hides it, is dropped.
bool Dropped(int32_t source, MessageLineSender& sender) {
    const MessageArea& area = g_messageArea;
    if (area.filter == MSGFILTER_NONE || (area.filter == MSGFILTER_NO_PLAYERS && source >= 0)) return true;
    // With no listener no sender can be found, so player lines end here. On success `sender` is
    // filled, and AddMessageLine takes the name from it.
    if (source >= 0 && !(g_listener && g_listener->FindSender(source, sender))) return true;
    return g_listener && g_listener->TextHidden();
}

// "^7<name> ^7: ^8": a ^9 in the name (back to the default colour) would undo
// the prefix's colour, so it becomes ^7; a caret left at the end of the name
// is dropped so that it cannot take over the code after it.
void BuildPlayerPrefix(char (&prefix)[kMessageLineSize], const char* name) {
    size_t length = 0;
    // Keeps one byte for the terminator and ignores what does not fit. The longest prefix is 2 +
    // 24 + 7 = 33 characters, well within the 128.
    const auto append = [&](char c) {
        if (length + 1 < sizeof prefix) prefix[length++] = c;
    };
    append('^');
    append('7');
    for (size_t i = 0; i < kSenderNameSize && name[i]; ++i) {
        if (name[i] == kTextCodeCaret) {
            // A caret and the character after it are taken as a pair, so the second is never read
            // as the start of another code. The name "^1Al^9ex^" gives "^7^1Al^7ex ^7: ^8".
            const char next = i + 1 < kSenderNameSize ? name[i + 1] : '\0';
            if (next == '\0') break;
            append(kTextCodeCaret);
            append(next == '9' ? '7' : next);
            ++i;
        } else {
            append(name[i]);
        }
    }
    for (const char* c = " ^7: ^8"; *c; ++c) append(*c);
    prefix[length] = '\0';
}

// A slash, M, E and a blank: the player's action line.
bool IsActionLine(const char* text) {
    return text[0] == '/' && (text[1] == 'm' || text[1] == 'M') && (text[2] == 'e' || text[2] == 'E') &&
           text[3] == ' ';
}

// The recall order: history slots, then live slots, oldest first.
int32_t CollectRecallLines(const MessageLine* (&lines)[2 * kMessageLineSlots]) {
    // The history fills from its back, so its free slots come first and have to be skipped. The
    // pointers hold only until the next line is added or removed.
    int32_t count = 0;
    for (const MessageLine& line : g_messageArea.history) {
        if (!IsFree(line)) lines[count++] = &line;
    }
    for (const MessageLine& line : g_messageArea.live) {
        if (!IsFree(line)) lines[count++] = &line;
    }
    return count;
}

// A sequence is one byte and comes round again after 256 lines. With at most 40 lines kept, and
// lines leaving oldest first, no two of them share a number. -1 matches none.
int32_t FindSequence(const MessageLine* const* lines, int32_t count, int32_t sequence) {
    for (int32_t i = 0; i < count; ++i) {
        if (lines[i]->sequence == sequence) return i;
    }
    return -1;
}

// Action lines have a prefix length of 0, so they are recalled with the player's name in front.
int32_t Recall(const MessageLine& line, char* buffer, size_t size, int32_t& codePage) {
    if (size > 0) CopyStringPadded(buffer, line.text + line.prefixLength, size);
    codePage = line.codePage;
    return line.sequence;
}

} // namespace

void SetMessageLineListener(MessageLineListener* listener) {
    g_listener = listener;
}

int32_t AddMessageLine(const char* text, const RgbColour& colour, int32_t source) {
    // Nothing is judged yet: the filter, the sender and the time stamp are applied when the replay
    // comes back through this function.
    if (EffectsDeferred()) {
        // Kept for later: the colour, the source and the text (no line holds more).
        std::array<uint8_t, sizeof(RgbColour) + sizeof(int32_t) + kMessageLineSize> kept{};
        std::memcpy(kept.data(), &colour, sizeof colour);
        std::memcpy(kept.data() + sizeof colour, &source, sizeof source);
        // The array starts zeroed and the text is cut to 127 bytes, so the byte after it is the
        // terminator, which the length passed on includes.
        const size_t length = std::min<size_t>(std::strlen(text), kMessageLineSize - 1);
        std::memcpy(kept.data() + sizeof colour + sizeof source, text, length);
        const auto replay = [](const uint8_t* bytes, uint32_t) {
            RgbColour colourKept;
            int32_t sourceKept = 0;
            // Copied out rather than cast, because the bytes need not be aligned for these types.
            std::memcpy(&colourKept, bytes, sizeof colourKept);
            std::memcpy(&sourceKept, bytes + sizeof colourKept, sizeof sourceKept);
            AddMessageLine(reinterpret_cast<const char*>(bytes + sizeof colourKept + sizeof sourceKept),
                           colourKept, sourceKept);
        };
        DeferEffect(replay, kept.data(), static_cast<uint32_t>(sizeof colour + sizeof source + length + 1));
        return source;
    }
    MessageLineSender sender;
    // An empty text would look like a free slot.
    if (Dropped(source, sender) || text[0] == '\0') return source;
    MessageArea& area = g_messageArea;

    // Built aside and stored only at the end, so a chat line refused below leaves the live slots
    // and the history untouched.
    MessageLine line;
    line.colour = colour;
    const MessageLineSender* player = source >= 0 ? &sender : nullptr;
    if (!player) {
        CopyStringPadded(line.text, text, sizeof line.text);
        // Only MSGLINE_SYSTEM text is in the translation's code page; hidden and plain lines, like
        // player lines, stay in page 0.
        line.codePage = static_cast<uint8_t>(source == MSGLINE_SYSTEM ? TranslationCodePage() : 0);
        if (source == MSGLINE_HIDDEN) line.flags = kMessageLineHidden;
    } else {
        const char* name = player->name;
        if (text[0] == '/') {
            // Other slash texts from players are dropped. "/me waves" from Ann becomes "Ann
            // ^8waves", in yellow whatever colour the caller gave.
            if (!IsActionLine(text)) return source;
            std::snprintf(line.text, sizeof line.text, "%s ^8%s", name, text + 4);
            line.colour = kColourYellow;
        } else {
            char prefix[kMessageLineSize];
            BuildPlayerPrefix(prefix, name);
            // The chat text comes from a peer: cut it to what the slot holds.
            std::snprintf(line.text, sizeof line.text, "%s%s", prefix, text);
            // Recall skips this many characters. For Ann the prefix "^7Ann ^7: ^8" is 12 long, so
            // the chat text starts at byte 12.
            line.prefixLength = static_cast<uint8_t>(std::strlen(prefix));
            if (g_listener && g_listener->AddressesProgram(text[0])) line.flags = kMessageLineHidden;
        }
    }

    // The live lines are packed, so the first free slot is also the place after the newest line.
    int32_t slot = 0;
    while (slot < kMessageLineSlots && !IsFree(area.live[slot])) ++slot;
    // When all 20 are taken, the oldest goes to the history before its time is up. That moves the
    // rest down, frees slot 19 and lowers lineCount to 19, which the increment below brings back
    // to 20.
    if (slot == kMessageLineSlots) {
        RemoveMessageLine(0);
        slot = kMessageLineSlots - 1;
    }

    // The test is on the source, not on the flag: a chat line addressed to a RaceLink program is
    // hidden but still has to reach it. The line has no time or sequence yet, and its slot is
    // already chosen, so LineAdded must not add or remove lines.
    if (source != MSGLINE_HIDDEN && g_forwardToRaceLink && g_listener) g_listener->LineAdded(line, player);
    // Hidden lines are typed commands (passwords among them) or addressed to a
    // RaceLink program: they stay out of the log.
    if (LogFileName()[0] && !(line.flags & kMessageLineHidden)) LogLine(line.text);

    line.time = platform::Milliseconds();
    // Counter 300 is stored as 44, while the function returns the full counter after the
    // increment, 301.
    line.sequence = static_cast<uint8_t>(area.sequenceCounter);
    area.live[slot] = line;
    ++area.sequenceCounter;
    ++area.lineCount;
    if (g_listener) g_listener->LinesChanged();
    return area.sequenceCounter;
}

// A number out of range or a free slot is ignored, so lineCount drops only when a line really
// leaves.
void RemoveMessageLine(int32_t n) {
    MessageArea& area = g_messageArea;
    if (n < 0 || n >= kMessageLineSlots || IsFree(area.live[n])) return;
    // The history gives up its oldest line to make room at the back. This comes before the live
    // lines close up, since that overwrites slot n.
    std::copy(area.history.begin() + 1, area.history.end(), area.history.begin());
    area.history.back() = area.live[n];
    std::copy(area.live.begin() + n + 1, area.live.end(), area.live.begin() + n);
    // The shift leaves the old last line in place as well; without this reset a full list would
    // hold it twice.
    area.live.back() = MessageLine{};
    --area.lineCount;
    if (g_listener) g_listener->LinesChanged();
}

// Testing slot 0 is enough, because each removal moves the next line into it. The history receives
// the lines oldest first.
void ClearMessageLines() {
    while (!IsFree(g_messageArea.live[0])) RemoveMessageLine(0);
}

void ExpireMessageLines() {
    bool haveTime = false;
    uint32_t now = 0;
    for (int32_t slot = 0; slot < kMessageLineSlots;) {
        const MessageLine& line = g_messageArea.live[slot];
        if (IsFree(line)) {
            ++slot;
            continue;
        }
        // The clock is read once, and only when there is a line to judge, so all lines are
        // measured against the same moment.
        if (!haveTime) {
            now = platform::Milliseconds();
            haveTime = true;
        }
        // Unsigned subtraction stays right when the clock wraps: added at 0xFFFFFF00 and seen at
        // 0x100 is an age of 512 ms. A line aged exactly 6000 stays.
        if (now - line.time > kMessageLineLifetimeMs) {
            RemoveMessageLine(slot); // the next line moved into this slot
        } else {
            ++slot;
        }
    }
}

int32_t RecallOlderLine(char* buffer, int32_t sequence, size_t size, int32_t& codePage) {
    const MessageLine* lines[2 * kMessageLineSlots];
    const int32_t count = CollectRecallLines(lines);
    if (sequence == -1) return count > 0 ? Recall(*lines[count - 1], buffer, size, codePage) : -1;
    const int32_t at = FindSequence(lines, count, sequence);
    // Already at the oldest line, or the line has since left the history: `buffer` and `codePage`
    // stay as they were.
    if (at <= 0) return sequence;
    return Recall(*lines[at - 1], buffer, size, codePage);
}

int32_t RecallNewerLine(char* buffer, int32_t sequence, size_t size, int32_t& codePage) {
    // No recall is under way, so what is in the buffer is left alone.
    if (sequence == -1) return -1;
    const MessageLine* lines[2 * kMessageLineSlots];
    const int32_t count = CollectRecallLines(lines);
    const int32_t at = FindSequence(lines, count, sequence);
    if (at >= 0 && at + 1 < count) return Recall(*lines[at + 1], buffer, size, codePage);
    // Reached past the newest line and also when the sequence is no longer found.
    if (size > 0) std::memset(buffer, 0, size);
    codePage = TranslationCodePage();
    return -1;
}

int32_t MessageLinesForWindow(std::array<const MessageLine*, 8>& lines) {
    int32_t count = 0;
    // Walks from the newest slot down, and free or hidden slots do not use up a place. With ten
    // visible lines in slots 0 to 9 it takes 9 down to 2, then reverses them. Entries from the
    // returned count on are not written.
    for (int32_t slot = kMessageLineSlots - 1; slot >= 0 && count < static_cast<int32_t>(lines.size());
         --slot) {
        const MessageLine& line = g_messageArea.live[slot];
        if (!IsFree(line) && !(line.flags & kMessageLineHidden)) lines[count++] = &line;
    }
    std::reverse(lines.begin(), lines.begin() + count);
    return count;
}

void SetNetDebugLines(bool on) {
    g_netDebugLines = on;
}

bool NetDebugLinesOn() {
    return g_netDebugLines;
}

int32_t AddChatLine(const uint8_t* packet, size_t size, int32_t player) {
    constexpr size_t kTextOffset = 4;
    LineText text = {};
    // A packet of 4 bytes or fewer leaves the text empty, which AddMessageLine refuses. The text
    // need not be terminated: the zeroed buffer keeps its last byte free.
    if (size > kTextOffset) {
        std::memcpy(text, packet + kTextOffset, std::min(size - kTextOffset, sizeof text - 1));
    }
    return AddMessageLine(text, kColourGreen, player);
}

int32_t AddSystemLine(const char* text, const RgbColour& colour) {
    return AddMessageLine(text, colour, MSGLINE_SYSTEM);
}

int32_t AddHiddenLine(const char* text, const RgbColour& colour) {
    return AddMessageLine(text, colour, MSGLINE_HIDDEN);
}

int32_t AddPlainLine(const char* text, const RgbColour& colour) {
    return AddMessageLine(text, colour, MSGLINE_PLAIN);
}

void SetNetDebugBudget(NetDebugBudget* budget) {
    g_netDebugBudget = budget;
}

int32_t AddNetDebugLine(const char* text, const RgbColour& colour) {
    if (!g_netDebugLines) return MSGLINE_PLAIN;
    if (NetDebugBudget* budget = g_netDebugBudget) {
        // The tenth line finds `used` at 9 and passes; the eleventh finds 10 and is only counted.
        // Nothing is reset here, so the budget's owner has to start each new second.
        if (budget->used >= kNetDebugLinesPerSecond) {
            ++budget->leftOut;
            return MSGLINE_PLAIN;
        }
        ++budget->used;
    }
    g_forwardToRaceLink = false;
    const int32_t result = AddPlainLine(text, colour);
    g_forwardToRaceLink = true;
    return result;
}

int32_t AddNetDebugLineInt(const char* format, int32_t n, const RgbColour& colour) {
    LineText text;
    std::snprintf(text, sizeof text, format, n);
    return AddNetDebugLine(text, colour);
}

int32_t AddNetDebugLinePair(const char* a, const char* b, const RgbColour& colour) {
    LineText text;
    std::snprintf(text, sizeof text, "%s %s", a, b);
    return AddNetDebugLine(text, colour);
}

int32_t AddSystemLinePair(const char* a, const char* b, const RgbColour& colour) {
    LineText text;
    std::snprintf(text, sizeof text, "%s %s", a, b);
    return AddSystemLine(text, colour);
}

int32_t AddLabelledLine(const char* label, const char* text, const RgbColour& colour) {
    const size_t length = std::strlen(label);
    // The length test keeps an empty label from being read at index -1. "Track:" is joined with a
    // blank; "Track" goes through the translated format, which must take two strings.
    if (length > 0 && label[length - 1] == ':') return AddSystemLinePair(label, text, colour);
    LineText line;
    std::snprintf(line, sizeof line, msg::LabelledLine, label, text);
    return AddSystemLine(line, colour);
}

int32_t AddSystemLineLatin(const char* a, const char* b, const RgbColour& colour) {
    LineText text;
    std::snprintf(text, sizeof text, "%s ^L%s", a, b);
    return AddSystemLine(text, colour);
}

int32_t AddSystemLineInt(const char* format, int32_t n, const RgbColour& colour) {
    LineText text;
    std::snprintf(text, sizeof text, format, n);
    return AddSystemLine(text, colour);
}

int32_t AddSystemLineFloat(const char* format, double x, const RgbColour& colour) {
    LineText text;
    std::snprintf(text, sizeof text, format, x);
    return AddSystemLine(text, colour);
}

int32_t AddInfoLineF(const char* format, ...) {
    LineText text;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return AddSystemLine(text, kColourInfo);
}

void ShowInfoMessage(const char* text) {
    const auto replay = [](const uint8_t* bytes, uint32_t) { ShowInfoMessage(reinterpret_cast<const char*>(bytes)); };
    // The whole call is deferred, not just the line, so that the sound waits with it. The sound
    // plays even when the line is dropped.
    if (DeferEffect(replay, text, static_cast<uint32_t>(std::strlen(text) + 1))) return;
    AddSystemLine(text, kColourInfo);
    if (g_listener) g_listener->PlaySound(kInfoSound);
}

void ShowErrorMessage(const char* text) {
    const auto replay = [](const uint8_t* bytes, uint32_t) { ShowErrorMessage(reinterpret_cast<const char*>(bytes)); };
    // Includes the terminator, since the replay reads the bytes as a string.
    if (DeferEffect(replay, text, static_cast<uint32_t>(std::strlen(text) + 1))) return;
    AddSystemLine(text, kColourError);
    if (g_listener) g_listener->PlaySound(kErrorSound);
}

// Makes no sound, unlike ShowErrorMessage, and leaves deferring to AddMessageLine.
void ReportLoadFailed(const char* name) {
    LineText text;
    std::snprintf(text, sizeof text, "%s : ^L%s", GetNumberedText(MSGNUM_COULD_NOT_LOAD), name);
    AddSystemLine(text, kColourError);
}

void ReportSaveFailed(const char* name) {
    LineText text;
    std::snprintf(text, sizeof text, "%s : ^L%s", GetNumberedText(MSGNUM_COULD_NOT_SAVE), name);
    AddSystemLine(text, kColourError);
}

} // namespace qv
