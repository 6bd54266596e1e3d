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

// Used both for saving and for reading back, so the check looks at the very file that was written.
constexpr const char* kHelpPath = "data\\language\\help.txt";

// Each topic's word and its text.
struct HelpTopic {
    // Written without the backslash, which GenerateHelpTexts puts in front.
    const char* word;
    // Has to end with a line break: nothing is added after it, and the next topic's backslash must
    // begin a line of its own.
    const char* text;
};

// The compiler joins neighbouring literals, so only \n ends a line in the file. A literal that
// breaks off in mid-line ends with a space, as in "stay where " and "you are", or the two words
// would run together.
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
     "Agree to these rules to go on, or leave to stay offline.\n"},
    {"tex_filter",
     "@Texture filtering\n"
     "How textures are sampled when a surface is seen at a distance or at a low angle.\n"
     "none : the nearest smaller texture size is used, which is fastest but shows steps between sizes.\n"
     "1x : sizes are blended smoothly.\n"
     "2x and more : anisotropic filtering keeps road markings and kerbs sharp far ahead of the car. "
     "Higher values look better and cost more time on older cards.\n"},
    {"mip_bias",
     "@Mip bias\n"
     "Each texture is kept in several sizes, and the card picks a smaller one for distant surfaces.\n"
     "A negative bias makes it choose larger sizes: textures look sharper but may shimmer when the car "
     "moves. A bias near 0 gives a softer, steadier picture.\n"
     "The four groups can be set apart: the interface and text, objects and walls, grass and gravel, "
     "and the road surface itself.\n"},
    {"comp_full",
     "@Car and helmet skins\n"
     "compressed : skins are converted once into a compressed form that loads quickly and needs a quarter "
     "of the memory, at a small loss of detail.\n"
     "full : skins are loaded from their pictures at full quality, using more memory and time.\n"
     "Changing this rebuilds every texture at once.\n"},
    {"shadow_gen",
     "@Shadow generation\n"
     "default : car shadows are drawn into a texture the way most graphics cards handle best.\n"
     "alternate : a second method for cards that show shadows flickering, in the wrong place or not at all. "
     "Try it only when the default shows faults.\n"},
    {"skin_info",
     "@High resolution skins\n"
     "Car skins of 1024 and helmet skins of 512 pixels look sharper but take four times the download and "
     "four times the texture memory of the smaller size.\n"
     "On a slow connection other drivers' skins arrive late, and with many cars in a race the memory may "
     "run short, so that older skins are dropped and loaded again.\n"
     "Choose OK to download skins at high resolution, or cancel to keep the size you had.\n"},
};

// Builds the whole file in memory, saves it in one go, then looks up each topic in the result. A
// missing folder or a failed save ends the step, while a bad topic is reported and the check goes
// on to the next.
void GenerateHelpTexts(ContentSet& content) {
    if (!platform::CreateFolders("data/language")) {
        content.Fail("cannot create data/language");
        return;
    }
    std::string text;
    for (const HelpTopic& topic : kTopics) {
        // Each topic opens with its marker line, so the shadow topic begins with \shadow_gen and
        // then the line @Shadow generation.
        text += '\\';
        text += topic.word;
        text += '\n';
        text += topic.text;
    }
    // Returning on failure matters here, since the loop below could otherwise pass on a file left
    // by an earlier run.
    if (!platform::SaveWholeFile(kHelpPath, text.data(), text.size())) {
        content.Fail("cannot write data/language/help.txt");
        return;
    }
    // Read back as the help screen reads it: every topic is found and fits.
    for (const HelpTopic& topic : kTopics) {
        // A new panel for each topic, so LineCount covers that topic alone.
        TextPanel panel;
        // Opened afresh each time, so every search starts at the top of the file however far the
        // last topic was read.
        std::FILE* file = platform::OpenFile(kHelpPath, "rb");
        // The search is skipped when the file did not open, and found is then false. ReadText goes
        // on with the same handle, so the search has to come first.
        const bool found = file && FindHelpTopic(file, topic.word);
        if (found) {
            panel.Init(TEXTPANEL_PLAIN);
            panel.ReadText(file, nullptr, 0.03f, 1.7f);
        }
        // Closed whether or not the topic was found, before any failure is reported.
        if (file) std::fclose(file);
        // A count equal to kTextPanelLines fails too, so a topic must leave at least one line
        // free. An empty topic is refused as well.
        if (!found || panel.LineCount() == 0 || panel.LineCount() >= kTextPanelLines)
            content.Fail(std::string("help topic ") + topic.word + " does not read back within its lines");
    }
}

} // namespace

// GenerateHelpTexts is local to this source file, so this registration is the only way it gets
// run.
QV_DATAGEN_STEP(140, "help texts", GenerateHelpTexts);

} // namespace qv::datagen
