/*
 * Shows one topic of a help text file on a screen of its own, with buttons that depend on the
 * mode. OpenHelpScreen creates the screen and has ReadHelpTopic fill its text panel once;
 * HelpFrame then draws it until the screen is no longer alive, and deletes it. ReadHelpTopic tries
 * the language files in turn, and FindHelpTopic leaves the file position where the topic's text
 * begins.
 */
#include "ui/help_screen.h"

#include "core/file_names.h"
#include "core/keys.h"
#include "core/language_files.h"
#include "core/message_lines.h"
#include "core/screen.h"
#include "core/settings.h"
#include "platform/files.h"
#include "ui/control_list.h"
#include "ui/control_mouse.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry.h"

#include <cstring>
#include <string>
#include <vector>

namespace qv {

// Cleared when a help screen opens and set to 1 by HelpDone. Closing with Cancel, Escape, Q or X
// leaves it 0. All help screens share it, so it must be read before another one opens.
int32_t g_helpConfirmed = 0;

namespace {

constexpr const char* kLanguageFolder = "data\\language";
constexpr float kHelpCharacterWidth = 0.03f;
constexpr float kWrapWidth = 1.7f;
constexpr float kHelpLineHeight = 0.06f;

struct HelpScreen : Screen {
    int32_t mode = HELP_INFORMATION;
    char title[128] = {};
    TextPanel panel;
};

std::string HelpFile(const char* language) {
    // An empty path makes ReadHelpTopic skip this candidate.
    if (!language || !*language) return {};
    return MakeDataPath(kLanguageFolder, std::string("help_") + language, ".txt");
}

bool IsWordEnd(int c) {
    return c == EOF || c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

void Close(Screen* screen, const ControlWord&, const ControlWord&) {
    CloseScreen(screen);
}

void Done(Screen* screen, const ControlWord&, const ControlWord&) {
    HelpDone(screen);
}

Screen* HelpFrame(Screen* screen) {
    auto* help = static_cast<HelpScreen*>(screen);
    if (!help->alive) {
        delete help;
        return nullptr;
    }
    RunSubScreen(screen);
    if (ScreenIsBlocked(screen)) return screen;
    BeginOptionPage(help->title, 0);
    const int32_t lines = help->panel.LineCount();
    // The box follows the line count: 10 lines give a height of 0.64, from -0.75 to -0.11. The
    // extra 0.04 leaves 0.02 above and below the text, which starts at -0.73.
    AddControl(nullptr, -0.87f, -0.75f, 0.87f, -0.75f + kHelpLineHeight * static_cast<float>(lines) + 0.04f, {}, {}, {}, {},
               CTL_BUTTON, &g_interfaceColours.bigText, nullptr);
    help->panel.Draw(-0.85f, 0.85f, -0.73f, kHelpLineHeight, NamedStyle(kNamedLightGrey));
    switch (help->mode) {
    case HELP_INFORMATION:
        AddOkButton(screen, {}, Done);
        break;
    case HELP_CONFIRMATION:
        AddBackButton(screen, {}, Close, msg::ButtonCancel);
        AddGoButton(screen, {}, Done, msg::ButtonOk);
        break;
    default:
        break;
    }
    return screen;
}

void HelpKey(Screen* screen, int32_t key) {
    const auto* help = static_cast<HelpScreen*>(screen);
    // In this mode there are neither buttons nor keys, so the screen has to be closed from
    // elsewhere.
    if (help->mode == HELP_NO_BUTTONS) return;
    switch (key) {
    case kVkEnter:
        HelpDone(screen);
        return;
    case kVkEscape:
    case 'Q':
    case 'X':
        CloseScreen(screen);
        return;
    case 'H':
        g_messageArea.showHistory ^= 1;
        return;
    default:
        return;
    }
}

} // namespace

bool FindHelpTopic(std::FILE* file, const char* topic) {
    // A null or empty topic matches the first line that begins with a backslash.
    const size_t length = topic ? std::strlen(topic) : 0;
    bool lineStart = true;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        const bool atStart = lineStart;
        lineStart = c == '\n' || c == '\r';
        if (c != '\\' || !atStart) continue;
        // A backslash begins the line: the topic word must follow it, whole.
        size_t matched = 0;
        int next = std::fgetc(file);
        while (matched < length && next == static_cast<unsigned char>(topic[matched])) {
            ++matched;
            next = std::fgetc(file);
        }
        // The word must end here: a search for "tex" does not stop at "\tex_filter", because "_"
        // follows the match. End of file counts as a word end.
        if (matched == length && (length == 0 || IsWordEnd(next))) {
            // The rest of the topic line is not part of the text.
            while (next != EOF && next != '\n') next = std::fgetc(file);
            return true;
        }
        // The failed comparison has already read past the backslash, perhaps up to the line's end.
        // Without this update the next line's topic would be missed.
        lineStart = next == '\n' || next == '\r';
        if (next == EOF) break;
    }
    return false;
}

bool ReadHelpTopic(TextPanel& panel, const char* topic) {
    panel.Init(TEXTPANEL_TRANSLATED);
    std::vector<std::string> files;
    const auto add = [&files](const std::string& path) {
        if (path.empty() || !platform::IsFile(path)) return;
        // Compares resolved paths, so a file named by both language sources is searched only once.
        for (const std::string& f : files)
            if (platform::ResolvePath(f) == platform::ResolvePath(path)) return;
        files.push_back(path);
    };
    // The order is the priority: the language setting, then the user's language, then the general
    // file. A topic missing from one file is still looked for in the next.
    add(HelpFile(g_languageSetting));
    add(HelpFile(LanguageNameForUser()));
    add(std::string(kLanguageFolder) + "\\help.txt");
    for (const std::string& path : files) {
        std::FILE* file = platform::OpenFile(path, "rb");
        if (!file) continue;
        const bool found = FindHelpTopic(file, topic);
        // Reads on from the position FindHelpTopic left, just after the topic line.
        if (found) panel.ReadText(file, nullptr, kHelpCharacterWidth, kWrapWidth);
        std::fclose(file);
        if (found) return true;
    }
    return false;
}

Screen* OpenHelpScreen(Screen* parent, const char* title, const char* topic, int32_t mode) {
    auto* help = new HelpScreen;
    InitScreen(help, parent, HelpFrame, HelpKey, DefaultScreenMouse, nullptr, true);
    help->mode = mode;
    CopyCodedText(help->title, title, sizeof help->title);
    g_helpConfirmed = 0;
    // The result is not checked: the screen opens even when no file has the topic.
    ReadHelpTopic(help->panel, topic);
    SetCurrentScreen(help);
    return help;
}

void HelpDone(Screen* screen) {
    g_helpConfirmed = 1;
    CloseScreen(screen);
}

} // namespace qv
