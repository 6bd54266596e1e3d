// The console of a dedicated host (`/dedicated=yes`): a 640 x 480 window
// without the 3D device showing the host's status, its connections, the line
// being typed and the newest message lines, drawn with the font's bitmaps.
// Keys typed into it edit the line; Enter runs it as a console command,
// Escape clears it. Lines typed on the terminal still run as well
// (net/host_console.h). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr int32_t kConsoleWidth = 640;
inline constexpr int32_t kConsoleHeight = 480;
// A burst of changes repaints this long after its last change, and at the
// latest this long after its first.
inline constexpr uint32_t kConsoleQuietRepaintMs = 120;
inline constexpr uint32_t kConsoleLatestRepaintMs = 240;

// Readies the console's line for typing and, when the display is open, opens
// its window; false when the window was wanted and could not be made.
bool InitConsole();
void CloseConsole();
bool ConsoleWindowOpen();
// A key code or character typed into the console.
void HandleConsoleKey(int32_t key);
// Every main-loop pass: runs a function-key text chosen for the line and
// repaints what changed, by the deadlines above.
void UpdateConsole(uint32_t nowMs);

// One text of the console: its row (rows are a line of text and a pixel
// apart, from the top), x in pixels, colour 0xRRGGBB and code page.
struct ConsoleText {
    int32_t row = 0;
    int32_t x = 0;
    uint32_t colour = 0;
    int32_t codePage = 0;
    std::string text;
    friend bool operator==(const ConsoleText&, const ConsoleText&) = default;
};
// What the console shows now.
std::vector<ConsoleText> ConsoleTexts();
// Repaints made since the console was readied.
int32_t ConsoleRepaintCount();

} // namespace qv
