/*
 * Builds the dedicated host's console as a list of positioned texts and repaints its window when
 * that list differs from the last one. Keys edit the shared text entry, and Enter or a pending
 * stored text turns its content into a console command. Each pass of UpdateConsole gathers the
 * texts anew, compares them with those kept in g_console and schedules a paint, which draws the
 * kept list. InitConsole has to come first, because keys and passes are ignored while inputActive
 * is false.
 */
#include "ui/host_console_window.h"

#include "core/debug_log.h"
#include "core/keys.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/text_command.h"
#include "gfx/text/font.h"
#include "gfx/text/pixel_text.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/track_choice.h"
#include "platform/window.h"
#include "race/game_session.h"
#include "ui/text_entry.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace qv {

namespace {

constexpr int32_t kConsoleLineBytes = 64;
constexpr uint32_t kConsoleWhite = 0xFFFFFF;
constexpr uint32_t kConsoleGrey = 0xC8C8C8;
constexpr int32_t kConsoleRowHeight = kPixelTextLineHeight + 1;
constexpr int32_t kConsoleStatusRow = 3;
constexpr int32_t kConsoleHostNameRow = 5;
constexpr int32_t kConsoleFirstNameRow = 7;
// Two columns of 12 give room for 24 names on rows 7 to 18, which leaves row 19 blank above the
// input row. A larger value would run into the typed line.
constexpr int32_t kConsoleNamesPerColumn = 12;
constexpr int32_t kConsoleNameColumns = 2;
constexpr int32_t kConsoleNameColumnWidth = 100;
constexpr int32_t kConsoleInputRow = 20;
constexpr int32_t kConsoleFirstMessageRow = 22;
constexpr int32_t kConsoleMessageRows = 8;

// The two deadlines mean something only while repaintScheduled is set. The picture is kept here so
// that its pixels outlive a single paint.
struct ConsoleState {
    bool inputActive = false;
    bool keyChanged = false;
    bool repaintScheduled = false;
    uint32_t quietDeadline = 0;
    uint32_t latestDeadline = 0;
    int32_t repaints = 0;
    std::vector<ConsoleText> seen; // what the last pass found: a difference is a change
    PixelPicture picture;
};
ConsoleState g_console;

// The signed difference keeps this right when the millisecond counter wraps: now 5 against
// deadline 0xFFFFFFF0 gives 21, so it is reached. The two times must lie less than 2^31 ms apart.
bool DeadlineReached(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

void ResetConsoleLine() {
    ResetTextEntry(kConsoleLineBytes, nullptr, 0, TEXT_MODE_ANY);
}

// Trimming comes before encoding so that the encoded text lacks the outer blanks. The line is
// copied out before the reset because it lives in the shared entry, and the entry is already empty
// when the command runs. An empty line runs nothing.
void RunConsoleLine() {
    TrimTextEntry();
    EncodeTextEntry();
    const std::string line = g_textEntry.encoded.data();
    ResetConsoleLine();
    if (!line.empty()) RunTextCommand(line.c_str(), ORIGIN_CONSOLE, false);
}

const char* SessionStatusText() {
    if (!g_multiplayer.gameActive) return "OFF LINE";
    return GameSessionRunning() ? "IN GAME" : "ON LINE";
}

void AddText(std::vector<ConsoleText>& texts, int32_t row, int32_t x, uint32_t colour, int32_t codePage,
             std::string text) {
    texts.push_back({row, x, colour, codePage, std::move(text)});
}

void AddConnectionNames(std::vector<ConsoleText>& texts) {
    const bool userNames = ConsoleShowsUserNames();
    const int32_t shown = std::min(g_connections.count, kConsoleNamesPerColumn * kConsoleNameColumns);
    // Names fill the first column downwards, then the second: index 13 lands on row 8 at x 100.
    // Connections beyond the 24th are left out.
    for (int32_t i = 0; i < shown; ++i) {
        const Conn& conn = g_connections.connections[static_cast<size_t>(i)];
        const char* name = userNames ? conn.userName : conn.playerName;
        AddText(texts, kConsoleFirstNameRow + i % kConsoleNamesPerColumn,
                (i / kConsoleNamesPerColumn) * kConsoleNameColumnWidth, kConsoleWhite, 0,
                name[0] != '\0' ? name : "?");
    }
}

// The newest message lines, oldest first.
void AddMessageLines(std::vector<ConsoleText>& texts) {
    std::vector<const MessageLine*> lines;
    // The walk starts at the highest slot, where the newest line is, and stops after eight usable
    // lines. Empty and hidden slots don't count towards the eight.
    for (int32_t slot = kMessageLineSlots - 1;
         slot >= 0 && static_cast<int32_t>(lines.size()) < kConsoleMessageRows; --slot) {
        const MessageLine& line = g_messageArea.live[static_cast<size_t>(slot)];
        if (line.text[0] != '\0' && !(line.flags & kMessageLineHidden)) lines.push_back(&line);
    }
    int32_t row = kConsoleFirstMessageRow;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const MessageLine& line = **it;
        const uint32_t colour =
            (uint32_t{line.colour.red} << 16) | (uint32_t{line.colour.green} << 8) | line.colour.blue;
        // strnlen bounds the read to the slot's size, so a text that fills it without a terminator
        // doesn't run on.
        AddText(texts, row++, 0, colour, line.codePage,
                std::string(line.text, strnlen(line.text, kMessageLineSize)));
    }
}

void PaintConsole() {
    // Counted before the checks below, so a repaint that falls due without a window or a font
    // still adds to ConsoleRepaintCount.
    ++g_console.repaints;
    Font* font = GameFont();
    if (!font || font->codePages.empty() || !platform::TextWindowExists()) return;
    g_console.picture.Reset(kConsoleWidth, kConsoleHeight, 0);
    for (const ConsoleText& text : g_console.seen)
        DrawTextToPixels(*font, g_console.picture, text.text.c_str(), text.x, text.row * kConsoleRowHeight,
                         text.colour, text.codePage);
    platform::ShowTextPicture(g_console.picture.pixels.data(), kConsoleWidth, kConsoleHeight);
}

} // namespace

bool InitConsole() {
    g_console = ConsoleState{};
    ResetConsoleLine();
    g_console.inputActive = true;
    // Makes the first UpdateConsole schedule a paint even if no text differs.
    g_console.keyChanged = true;
    // Without an open display the console still takes keys and runs commands; only the window is
    // left out, which counts as success.
    if (!platform::DisplayIsOpen()) return true;
    return platform::CreateTextWindow("Quivra", kConsoleWidth, kConsoleHeight);
}

void CloseConsole() {
    g_console.inputActive = false;
    platform::DestroyTextWindow();
}

bool ConsoleWindowOpen() {
    return platform::TextWindowExists();
}

void HandleConsoleKey(int32_t key) {
    if (!g_console.inputActive) return;
    if (key == kVkEnter) {
        RunConsoleLine();
    } else if (key == kVkEscape) {
        ResetConsoleLine();
    } else {
        TextEntryKey(key);
    }
    g_console.keyChanged = true;
}

void UpdateConsole(uint32_t nowMs) {
    if (!g_console.inputActive) return;
    // A stored text put into the entry runs at once, as if Enter had been pressed. This comes
    // before the texts are gathered, so the same pass already sees its effects.
    if (InsertPendingStoredText() != 0) {
        RunConsoleLine();
        g_console.keyChanged = true;
    }
    std::vector<ConsoleText> texts = ConsoleTexts();
    const bool changed = g_console.keyChanged || texts != g_console.seen;
    g_console.seen = std::move(texts);
    if (changed) {
        g_console.keyChanged = false;
        // Each change pushes the quiet deadline back, while the latest deadline is set only by the
        // first change of a burst. With changes at 0, 100 and 200 ms the quiet deadline moves to
        // 320, but the paint comes at 240.
        g_console.quietDeadline = nowMs + kConsoleQuietRepaintMs;
        if (!g_console.repaintScheduled) {
            g_console.latestDeadline = nowMs + kConsoleLatestRepaintMs;
            g_console.repaintScheduled = true;
        }
    }
    if (g_console.repaintScheduled &&
        (DeadlineReached(nowMs, g_console.quietDeadline) || DeadlineReached(nowMs, g_console.latestDeadline))) {
        g_console.repaintScheduled = false;
        PaintConsole();
    }
}

std::vector<ConsoleText> ConsoleTexts() {
    std::vector<ConsoleText> texts;
    AddText(texts, 0, 0, kConsoleWhite, 0, std::string("QVR dedicated host ") + VersionText());
    char track[16];
    FormatCurrentTrackCode(track, sizeof track);
    AddText(texts, kConsoleStatusRow, 0, kConsoleGrey, 0,
            std::string("Status : ") + SessionStatusText() + "   Track : " + track);
    AddText(texts, kConsoleHostNameRow, 0, kConsoleWhite, 0, g_settings.gameName);
    AddConnectionNames(texts);
    // The encoded form is refreshed here because the next line reads it; without this the row
    // would lag behind the typed keys.
    EncodeTextEntry();
    AddText(texts, kConsoleInputRow, 0, kConsoleWhite, 0, g_textEntry.encoded.data());
    AddMessageLines(texts);
    return texts;
}

int32_t ConsoleRepaintCount() {
    return g_console.repaints;
}

} // namespace qv
