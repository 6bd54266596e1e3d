// Message lines: the timed lines at the top of the screen (system notices,
// errors, chat, action lines, debug notes) and their history.
//
// Up to 20 live lines, packed from slot 0 (the oldest), expire 6 seconds after
// they were added and move into the history of the 20 lines before them. Every
// added line is also forwarded to the RaceLink programs and, while a log file
// is named, logged; hidden lines (typed commands) are only kept for the text
// entry's line recall: they are never drawn, forwarded or logged.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// Sources of a line (AddMessageLine's third argument); 0 and above is the
// connection index of the player who wrote it.
enum MessageLineSource : int32_t {
    MSGLINE_SYSTEM = -1, // system text in the translation's code page
    MSGLINE_HIDDEN = -2, // kept for line recall only (typed commands)
    MSGLINE_PLAIN = -3,  // system text in code page 0
};

enum MessageLineFilter : int32_t {
    MSGFILTER_ALL = 0,
    MSGFILTER_NO_PLAYERS = 1, // only lines from sources below 0
    MSGFILTER_NONE = 2,
};

inline constexpr int32_t kMessageLineSlots = 20;
inline constexpr size_t kMessageLineSize = 128;     // text bytes, terminator included
inline constexpr size_t kFormattedLineLength = 127; // what a formatting wrapper keeps
inline constexpr uint32_t kMessageLineLifetimeMs = 6000;
inline constexpr uint8_t kMessageLineHidden = 1; // flags bit 0

struct MessageLine {
    uint8_t flags = 0;
    uint8_t sequence = 0;             // low byte of the area's counter when added
    uint8_t prefixLength = 0;         // characters of the player prefix at the start of the text
    uint8_t codePage = 0;             // font code page of the text
    uint32_t time = 0;                // platform::Milliseconds() when added
    char text[kMessageLineSize] = {}; // empty: a free slot
    RgbColour colour;
};

struct MessageArea {
    std::array<MessageLine, kMessageLineSlots> live;    // packed, oldest in slot 0
    std::array<MessageLine, kMessageLineSlots> history; // oldest first
    int32_t filter = MSGFILTER_ALL;
    int32_t showHistory = 0; // toggled by the H key
    int32_t lineCount = 0;   // live lines in use
    int32_t sequenceCounter = 0;
};

extern MessageArea g_messageArea;

// The player a line came from (a source of 0 and above).
inline constexpr size_t kSenderNameSize = 24;
struct MessageLineSender {
    char name[kSenderNameSize] = {}; // terminated
    uint8_t connectionId = 0;
    uint8_t playerId = 0; // 0 when the connection has no player in the race
};

// What message lines ask of the subsystems above them and tell them. app/
// fills it in at start-up (app/subsystem_wiring.cpp); until then no line
// comes from a player, nothing hides text, and a new line is only kept.
class MessageLineListener {
public:
    virtual ~MessageLineListener() = default;
    // True while no line may be added: the running game or the in-race
    // display hides the text.
    virtual bool TextHidden() = 0;
    // The player of connection `source` (0 and above); false when there is
    // no such connection.
    virtual bool FindSender(int32_t source, MessageLineSender& sender) = 0;
    // True when a chat line starting with this character addresses a
    // RaceLink program: it is kept hidden.
    virtual bool AddressesProgram(char first) = 0;
    // A visible or player's line was added (sender null for a system line):
    // the RaceLink programs hear it. Not called for hidden sources and
    // network debug lines.
    virtual void LineAdded(const MessageLine& line, const MessageLineSender* sender) = 0;
    // The lines on screen changed.
    virtual void LinesChanged() = 0;
    // Info and error messages sound interface sound 2 or 4.
    virtual void PlaySound(int32_t sound) = 0;
};
void SetMessageLineListener(MessageLineListener* listener);

// Adds a line; returns the new sequence counter, or the source when the line was dropped.
int32_t AddMessageLine(const char* text, const RgbColour& colour, int32_t source);
// Moves live line n into the history and closes the gap.
void RemoveMessageLine(int32_t n);
// Moves every live line into the history.
void ClearMessageLines();
// Removes the live lines older than 6000 ms (called every frame by the interface).
void ExpireMessageLines();

// The text entry's Up and Down keys step through earlier lines, history then
// live, oldest first. Both copy the text after the player prefix into
// `buffer` (always terminated, padded with zeros), set `codePage` and return
// the line's sequence number. RecallOlderLine with -1 starts at the newest
// line; it returns the given sequence when nothing is older, -1 when there
// is no line at all. RecallNewerLine returns -1 and an empty buffer past the
// newest line.
int32_t RecallOlderLine(char* buffer, int32_t sequence, size_t size, int32_t& codePage);
int32_t RecallNewerLine(char* buffer, int32_t sequence, size_t size, int32_t& codePage);

// The lines the dedicated host's text window shows: the newest 8 slots
// (live slots 12..19) holding visible text, oldest first. Returns the count.
int32_t MessageLinesForWindow(std::array<const MessageLine*, 8>& lines);

// Network debug lines are shown only while this is on (a hot key and the ndebug option).
void SetNetDebugLines(bool on);
bool NetDebugLinesOn();

// The network debug lines one peer causes in a second: past the tenth they
// are only counted (the network reports how many were left out), so a peer
// cannot fill the screen and the log.
inline constexpr int32_t kNetDebugLinesPerSecond = 10;
struct NetDebugBudget {
    uint32_t secondStartMs = 0;
    int32_t used = 0;
    int32_t leftOut = 0;
};
// Network debug lines added from now on count against `budget`; nullptr: none does.
void SetNetDebugBudget(NetDebugBudget* budget);

// The wrappers: each formats its text (cut to 127 characters) and picks the source.
int32_t AddChatLine(const uint8_t* packet, size_t size, int32_t player); // chat text at byte 4
int32_t AddSystemLine(const char* text, const RgbColour& colour);
int32_t AddHiddenLine(const char* text, const RgbColour& colour);
int32_t AddPlainLine(const char* text, const RgbColour& colour);
int32_t AddNetDebugLine(const char* text, const RgbColour& colour);
int32_t AddNetDebugLineInt(const char* format, int32_t n, const RgbColour& colour);
int32_t AddNetDebugLinePair(const char* a, const char* b, const RgbColour& colour);
int32_t AddSystemLinePair(const char* a, const char* b, const RgbColour& colour);
// "label text" when the label ends in ':', else the translated "label : text".
int32_t AddLabelledLine(const char* label, const char* text, const RgbColour& colour);
// "a ^Lb": the second text in code page L (names and paths).
int32_t AddSystemLineLatin(const char* a, const char* b, const RgbColour& colour);
// `format` is a translatable text holding one %d (or one float conversion).
int32_t AddSystemLineInt(const char* format, int32_t n, const RgbColour& colour);
int32_t AddSystemLineFloat(const char* format, double x, const RgbColour& colour);
int32_t AddInfoLineF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Info or error colour, then interface sound 2 or 4.
void ShowInfoMessage(const char* text);
void ShowErrorMessage(const char* text);
// "Could not load file : ^L<name>" / "Could not save file : ^L<name>" in the error colour.
void ReportLoadFailed(const char* name);
void ReportSaveFailed(const char* name);

} // namespace qv
