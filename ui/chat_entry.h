// The "Enter message" line that T and / open over a screen.
//
// The text entry screens are not built yet, so no line opens.
#pragma once

namespace qv {

struct Screen;

// Opens the line over `screen`, starting with `text` (or empty); returns the
// line's screen, or null when none opened.
Screen* OpenChatEntry(Screen* screen, const char* text);

} // namespace qv
