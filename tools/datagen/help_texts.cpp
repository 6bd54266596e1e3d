// data\language\help.txt: the help topics in English, the file every
// language's help falls back to. A topic starts after a line holding a
// backslash and its word; a first line starting with '@' is its title. Lines
// are wrapped by the help screen; each topic fits its 20 lines.
#include "tools/datagen/content_set.h"

#include "platform/files.h"
#include "platform/save_file.h"
#include "ui/help_screen.h"

#include <cstdio>
#include <string>

namespace qv::datagen {

namespace {

constexpr const char* kHelpPath = "data\\language\\help.txt";

// Each topic's word and its text.
struct HelpTopic {
    const char* word;
    const char* text;
};

constexpr HelpTopic kTopics[] = {
    {"agreement",
     "@Racing with others\n"
     "Online races are shared with real people. Before you join one, please agree to race fairly.\n"
     "Drive your own line and leave room when someone is beside you. If you spin or crash, stay where "
     "you are until the cars behind have passed, or rejoin only when the track is clear.\n"
     "Chat is seen by everyone on the host. Be polite, write no insults, and do not flood others with "
     "messages.\n"
     "Hosts and their admins may remove or ban drivers who spoil a race for others.\n"
     "Never tell anybody a password you use, and never run commands or programs that a stranger asks "
     "you to run.\n"
     "Choose OK to agree and go on, or cancel to stay offline.\n"},
};

void GenerateHelpTexts(ContentSet& content) {
    if (!platform::CreateFolders("data/language")) {
        content.Fail("cannot create data/language");
        return;
    }
    std::string text;
    for (const HelpTopic& topic : kTopics) {
        text += '\\';
        text += topic.word;
        text += '\n';
        text += topic.text;
    }
    if (!platform::SaveWholeFile(kHelpPath, text.data(), text.size())) {
        content.Fail("cannot write data/language/help.txt");
        return;
    }
    // Read back as the help screen reads it: every topic is found and fits.
    for (const HelpTopic& topic : kTopics) {
        TextPanel panel;
        std::FILE* file = platform::OpenFile(kHelpPath, "rb");
        const bool found = file && FindHelpTopic(file, topic.word);
        if (found) {
            panel.Init(TEXTPANEL_PLAIN);
            panel.ReadText(file, nullptr, 0.03f, 1.7f);
        }
        if (file) std::fclose(file);
        if (!found || panel.LineCount() == 0 || panel.LineCount() >= kTextPanelLines)
            content.Fail(std::string("help topic ") + topic.word + " does not read back within its lines");
    }
}

} // namespace

QV_DATAGEN_STEP(140, "help texts", GenerateHelpTexts);

} // namespace qv::datagen
