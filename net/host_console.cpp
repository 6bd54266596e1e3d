/*
 * Prints new message lines on the terminal and runs typed lines as commands. PrepareHostTextWindow
 * must run first: it decides whether anything is printed and from which line on.
 */
#include "net/host_console.h"

#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/text_codes.h"
#include "core/text_command.h"
#include "net/net_session.h"
#include "platform/terminal_input.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

bool g_printLines = false;
int32_t g_printedUpTo = 0; // the message area's sequence counter when lines were last printed
platform::TerminalLines g_terminalLines;
std::string g_terminalLine;

void PrintNewLines() {
    const MessageArea& area = g_messageArea;
    // The byte difference survives a wrap of the counter: from 254 to 2 gives 4 new lines.
    const uint8_t newCount = static_cast<uint8_t>(area.sequenceCounter - g_printedUpTo);
    g_printedUpTo = area.sequenceCounter;
    if (newCount == 0) return;
    for (const MessageLine& line : area.live) {
        // The newest line has age 0. With the counter at 10 and 3 new lines, sequences 7, 8 and 9
        // have ages 2, 1 and 0 and are printed.
        const uint8_t age = static_cast<uint8_t>(area.sequenceCounter - 1 - line.sequence);
        if (line.text[0] == '\0' || age >= newCount || (line.flags & kMessageLineHidden)) continue;
        std::string text = PlainText({line.text, strnlen(line.text, kMessageLineSize)});
        MakeTerminalSafe(text.data());
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
}

} // namespace

void PrepareHostTextWindow() {
    g_printLines = g_hostLevel < HOST_LEVEL_INVISIBLE;
    // Set back by the lines already there, so the first refresh prints them too.
    g_printedUpTo = g_messageArea.sequenceCounter - g_messageArea.lineCount;
}

void RefreshHostTextWindow() {
    if (g_printLines) PrintNewLines();
}

void AnnounceHostStart() {
    if (!g_printLines) return;
    std::printf("Host \"%s\" : listening on %s:%u\n", PlainText(g_settings.gameName).c_str(),
                g_settings.gameIp, HostPort());
    std::fflush(stdout);
}

void RunTerminalLine() {
    if (g_hostLevel != HOST_LEVEL_DEDICATED && g_hostLevel != HOST_LEVEL_NO_GRAPHICS) return;
    if (!g_terminalLines.TakeLine(g_terminalLine)) return;
    // As the console's Enter: the line without its outer blanks.
    const size_t first = g_terminalLine.find_first_not_of(' ');
    // A blank line runs nothing, and past this test the erase below always finds a character to
    // stop at.
    if (first == std::string::npos) return;
    g_terminalLine.erase(g_terminalLine.find_last_not_of(' ') + 1);
    RunTextCommand(g_terminalLine.c_str() + first, ORIGIN_CONSOLE, false);
}

} // namespace qv
