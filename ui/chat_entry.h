// The "Enter message" line that T and / open over a screen: what is typed
// runs as a typed line (chat, or a command after a slash), whatever screen
// opened it.
//
// Main thread only.
#pragma once

namespace qv {

struct Screen;

// Asks the program above whether a line may be typed now (nobody may flood
// the others with chat). app/ fills it in at start-up; until then every line may.
class ChatEntryListener {
public:
    virtual ~ChatEntryListener() = default;
    // False, after sounding the refusal, within the flood limit of the last line.
    virtual bool TypingAllowed() = 0;
};
void SetChatEntryListener(ChatEntryListener* listener);

// Opens the line over `screen`, starting with `text` (locked as a whole; null:
// empty); returns the line's screen, or null when none opened.
Screen* OpenChatEntry(Screen* screen, const char* text);

} // namespace qv
