/*
 * Offers to fetch the skins a replay lacks and then steps through their downloads from the
 * prompt's own frame function. CountMissingReplaySkins has to run first, because the prompt takes
 * its total and its queue from the shared list that call fills. A button, the Y key or option 2
 * leads through Agree to PROMPT_STARTING; the next PromptFrame call queues the names, and from
 * then on each frame follows the running download or starts another. Setting done closes the
 * screen one frame later, and a later call that finds the prompt no longer alive deletes it.
 */
#include "ui/replay_skin_prompt.h"

#include "core/colours.h"
#include "core/keys.h"
#include "core/main_window.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "links/downloads/skin_downloads.h"
#include "platform/files.h"
#include "scene/skin_files.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/options_menu.h"
#include "ui/screen_defaults.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace qv {

// The total is read from here when the prompt is created and the names when they are queued, so a
// recount in between would make the two disagree.
MissingReplaySkins g_missingReplaySkins;

namespace {

constexpr std::string_view kHelmetPrefix = "HEL";
constexpr char kBuiltInSkin[] = "DEFAULT"; // never downloaded
constexpr size_t kSkinPrefixLength = 3;
constexpr int32_t kPromptRowLayout = 5;

enum PromptState : int32_t {
    PROMPT_ASKING = 0,
    // Lasts until the next PromptFrame call, so the queueing happens there and not inside the key
    // or button handler.
    PROMPT_STARTING = 1,
    PROMPT_DOWNLOADING = 2,
};

// Carried as each button's value. PROMPT_NO has no case in PromptButtonPressed and lands in its
// default, which closes the prompt.
enum PromptButton : int32_t {
    PROMPT_NO = 0,
    PROMPT_YES = 1,
    PROMPT_NEVER = 2,
    PROMPT_ALWAYS = 3,
};

const char* const* const kPromptNoYes[] = {&msg::SmallNo, &msg::SmallYes};

struct ReplaySkinPrompt : Screen {
    int32_t state = PROMPT_ASKING;
    bool done = false;
    // Set when Agree itself asked for the window; a user who was windowed already is not sent to
    // full screen at the end.
    bool switchedToWindow = false;
    int32_t fullScreenMode = 0; // the mode to go back to after the downloads
    int32_t total = 0;
    char progress[64] = {};
};

// A texture name "<prefix>_<skin>" cut at its underscore.
struct SkinParts {
    // Both views point into the array given to SplitSkinName, so they hold only as long as that
    // name does.
    std::string_view prefix;
    std::string_view skin;
};
SkinParts SplitSkinName(const std::array<char, 20>& name) {
    const std::string_view text(name.data(), strnlen(name.data(), name.size()));
    // "HEL_ABC" gives "HEL" and "ABC". "HELM_X" has an M at index 3 and gives two empty views, as
    // does a name of three characters or fewer.
    if (text.size() <= kSkinPrefixLength || text[kSkinPrefixLength] != '_') return {};
    return {text.substr(0, kSkinPrefixLength), text.substr(kSkinPrefixLength + 1)};
}

int32_t DownloadOptionFor(std::string_view prefix) {
    return prefix == kHelmetPrefix ? g_settings.helmetSkins : g_settings.autoGetSkins;
}

// Car and helmet downloads are allowed for the moment, whatever their options.
void QueueMissingSkins(ReplaySkinPrompt& prompt) {
    const int32_t carOption = g_settings.autoGetSkins, helmetOption = g_settings.helmetSkins;
    // Only 0 is raised, and to 1, so the comparison with 2 below gives the same answer as it did
    // in CountMissingReplaySkins.
    if (g_settings.autoGetSkins == 0) g_settings.autoGetSkins = 1;
    if (g_settings.helmetSkins == 0) g_settings.helmetSkins = 1;
    for (int32_t i = 0; i < g_missingReplaySkins.count; ++i) {
        const SkinParts parts = SplitSkinName(g_missingReplaySkins.names[static_cast<size_t>(i)]);
        QueueSkinDownload(parts.prefix, parts.skin, false, DownloadOptionFor(parts.prefix) == 2, false);
    }
    // Put back after the loop, since DownloadOptionFor reads the raised values inside it.
    g_settings.autoGetSkins = carOption;
    g_settings.helmetSkins = helmetOption;
    TakeSkinServerUnreachable(); // a failure before these downloads is not theirs
    prompt.state = PROMPT_DOWNLOADING;
}

// With a total of 5, a queue count of 5 shows number 1 and a count of 1 shows number 5.
void ShowProgress(ReplaySkinPrompt& prompt) {
    FormatSkinDownloadProgress(prompt.progress, sizeof prompt.progress, prompt.total - QueuedSkinCount() + 1,
                               prompt.total);
}

// One download at a time; an empty queue or an unreachable server ends the prompt.
void FollowDownloads(ReplaySkinPrompt& prompt) {
    // The rest runs between downloads: before the first one and after each one has ended.
    if (SkinDownloadRunning()) return ShowProgress(prompt);
    ShowDownloadMessage(kColourError);
    TakeSkinMissingMark();
    if (TakeSkinServerUnreachable()) {
        DropWaitingSkinDownloads(); // each would fail alike
        prompt.done = true;
    } else if (QueuedSkinCount() == 0) {
        prompt.done = true;
    } else {
        // If nothing is running after this, the next frame comes back here and looks at the queue
        // again.
        StartNextSkinDownload();
        if (SkinDownloadRunning()) ShowProgress(prompt); // shown from its start, however short it is
    }
}

void Agree(ReplaySkinPrompt& prompt) {
    if (g_settings.windowedLink != 0 && !MainWindowIsWindowed()) {
        // Kept for FreePrompt, which asks for this mode again once the prompt closes.
        prompt.fullScreenMode = g_fullScreenModeIndex;
        g_mainWindow.windowRequest = 1;
        prompt.switchedToWindow = true;
    }
    prompt.state = PROMPT_STARTING;
}

void PromptButtonPressed(Screen* screen, const ControlWord&, const ControlWord& button) {
    auto& prompt = *static_cast<ReplaySkinPrompt*>(screen);
    // A second press after agreeing would run Agree again and queue every skin twice.
    if (prompt.state != PROMPT_ASKING) return;
    switch (button.As<int32_t>()) {
    case PROMPT_ALWAYS:
        // Stored first, then handled like Yes, so the skins of this replay are fetched as well.
        g_settings.replaySkins = 2;
        [[fallthrough]];
    case PROMPT_YES:
        Agree(prompt);
        break;
    case PROMPT_NEVER:
        g_settings.replaySkins = 0;
        [[fallthrough]];
    default:
        CloseScreen(&prompt);
        break;
    }
}

void AddPromptButton(ReplaySkinPrompt& prompt, float x0, float y0, float x1, float y1, PromptButton button,
                     const char* text, RgbColour* style) {
    AddControl(&prompt, x0, y0, x1, y1, button, text, {}, {}, CTL_SOLID_BUTTON, style, PromptButtonPressed);
}

void DrawQuestion(ReplaySkinPrompt& prompt) {
    BeginOptionPage(msg::ReplaySkinsTitle, kPromptRowLayout);
    const OptionRowLayout& l = CurrentRowLayout();
    const bool one = prompt.total == 1;
    float y = -0.66f;
    for (const char* text : {one ? msg::ReplaySkinOneMissing : msg::ReplaySkinsSomeMissing,
                             one ? msg::ReplaySkinAskOne : msg::ReplaySkinsAskSome}) {
        AddControl(nullptr, -1, y, 1, y + l.height, {}, text, {}, {}, CTL_TEXT_NO_BOX, InfoTextStyle(), nullptr);
        y += l.height;
    }
    // The row edits the setting itself, and Agree reads it afterwards, so a change made here
    // already counts for these downloads.
    AddOptionCycleRow(&prompt, msg::WindowWhileConnecting, y + l.height, &g_settings.windowedLink, 2, kPromptNoYes,
                      nullptr, "con_wind");
    AddControl(nullptr, -0.65f, 0.85f, 0.65f, 0.95f, {}, msg::ScreenF4Toggles, {}, {}, CTL_TEXT_NO_BOX,
               InfoTextStyle(), nullptr);
    InterfaceColours& c = g_interfaceColours;
    AddPromptButton(prompt, -1, 0.85f, -0.7f, 1, PROMPT_NO, msg::ButtonNo, &c.buttonRed);
    AddPromptButton(prompt, -1, 0.675f, -0.7f, 0.825f, PROMPT_NEVER, msg::MiscNever, &c.buttonRed);
    AddPromptButton(prompt, 0.7f, 0.85f, 1, 1, PROMPT_YES, msg::ButtonYes, &c.buttonGreen);
    AddPromptButton(prompt, 0.7f, 0.675f, 1, 0.825f, PROMPT_ALWAYS, msg::MiscAlways, &c.buttonGreen);
}

// Full screen is requested only if the prompt left it and the window is still in use; a user who
// has switched back meanwhile is left alone. The null result tells the caller that the screen is
// gone.
Screen* FreePrompt(ReplaySkinPrompt* prompt) {
    if (prompt->switchedToWindow && MainWindowIsWindowed()) RequestFullScreenMode(prompt->fullScreenMode);
    delete prompt;
    return nullptr;
}

Screen* PromptFrame(Screen* screen) {
    auto* prompt = static_cast<ReplaySkinPrompt*>(screen);
    if (!prompt->alive) return FreePrompt(prompt);
    if (prompt->done) {
        CloseScreen(prompt);
        return prompt;
    }
    RunSubScreen(prompt);
    // The downloads go on while nothing is drawn.
    if (prompt->state == PROMPT_STARTING) QueueMissingSkins(*prompt);
    // Not an else: QueueMissingSkins has just set this state, so the first download can start in
    // the same frame.
    if (prompt->state == PROMPT_DOWNLOADING) FollowDownloads(*prompt);
    if (ScreenIsBlocked(prompt)) return prompt;
    if (prompt->state == PROMPT_ASKING) {
        DrawQuestion(*prompt);
    } else if (prompt->progress[0] != '\0') {
        AddControl(nullptr, -1, -0.05f, 1, 0.05f, {}, prompt->progress, {}, {}, CTL_TEXT_NO_BOX, InfoTextStyle(),
                   nullptr);
    }
    return prompt;
}

void PromptKey(Screen* screen, int32_t key) {
    auto& prompt = *static_cast<ReplaySkinPrompt*>(screen);
    // Once the downloads are agreed to, keys do nothing here, so Esc does not break them off.
    if (prompt.state != PROMPT_ASKING) return;
    if (key == 'Y') Agree(prompt);
    if (key == kVkEscape || key == 'N' || key == 'Q' || key == 'X') CloseScreen(&prompt);
}

} // namespace

int32_t CountMissingReplaySkins(std::span<const std::array<char, 20>> replaySkins) {
    MissingReplaySkins& missing = g_missingReplaySkins;
    missing = {};
    for (const std::array<char, 20>& name : replaySkins) {
        // Names past the limit stay unlisted and are not offered.
        if (missing.count >= kMissingReplaySkinLimit) break;
        const SkinParts parts = SplitSkinName(name);
        if (EqualsNoCase(parts.skin, kBuiltInSkin) || !IsSkinNameAllowed(parts.prefix, parts.skin) ||
            SkinExists(parts.prefix, parts.skin))
            continue;
        // An empty path counts as not downloaded, so the name is still listed.
        const std::string downloaded =
            DownloadedSkinPath(FormatSkinName(parts.prefix, parts.skin), DownloadOptionFor(parts.prefix) == 2);
        if (!downloaded.empty() && platform::IsFile(downloaded)) continue;
        missing.names[static_cast<size_t>(missing.count++)] = name;
    }
    return missing.count;
}

// Any decider other than the two fixed ones, unknown values included, follows the user's setting.
int32_t ReplaySkinOptionForStart(int32_t decider) {
    switch (decider) {
    case REPLAY_SKINS_PROGRAM_NO:
        return 0;
    case REPLAY_SKINS_PROGRAM_YES:
        return 2;
    default:
        return g_settings.replaySkins;
    }
}

Screen* CreateReplaySkinPrompt(Screen* parent, int32_t option) {
    auto* prompt = new ReplaySkinPrompt;
    InitScreen(prompt, parent, PromptFrame, PromptKey, DefaultScreenMouse, nullptr, true);
    prompt->total = g_missingReplaySkins.count;
    // The state is then PROMPT_STARTING before the first frame, so the question is never drawn.
    // Any other option asks, even 0, so the caller has to keep 0 away from here.
    if (option == 2) Agree(*prompt);
    SetCurrentScreen(prompt);
    return OpenSubScreen(parent, prompt);
}

} // namespace qv
