/*
 * Runs two screens, the options of a running host and the ban editor, each redrawn by its own
 * frame function. A frame first frees the screen if it was closed, then runs the sub-screen and
 * takes over what was typed, and only then stops if something blocks the screen. Typed names are
 * noticed by comparing g_settings with the copies kept in the screen. The master button sets state
 * 1, and the following frames poll WaitForMaster until the registration ends. The ban editor works
 * directly on the shared ban list and uses its changed flag to put off saving new lengths.
 */
#include "ui/host_options_screen.h"

#include "core/command_origin.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/admin_commands.h"
#include "net/join_handshake.h"
#include "net/master_host.h"
#include "ui/control_list.h"
#include "ui/host_option_rows.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"
#include "ui/screen_defaults.h"
#include "ui/text_entry_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

constexpr int32_t kHostOptionsLayout = 6;
constexpr platform::FileTime kTicksPerHour = 60 * platform::kFileTimeTicksPerMinute;
constexpr int64_t kMostDaysShown = 999;
// Rows in one column. Two columns must hold a full page, so twice this value has to equal
// BanEditor::kPageBans, 60.
constexpr int32_t kBanRows = 30;
constexpr float kBanRowHeight = 0.05f;
constexpr float kBanTop = -0.78f;
const char* const* const kVisibilityTexts[] = {&msg::HostVisibilityLocal, &msg::HostVisibilityInternet,
                                               &msg::HostVisibilityHidden};
constexpr char kShortenGlyph[] = "\x8B";
constexpr char kLengthenGlyph[] = "\x9B";

// Serves as the back button of both the options screen and the ban editor.
void CloseHostOptionsButton(Screen* screen, const ControlWord&, const ControlWord&) {
    CloseScreen(screen);
}

void EditBansButton(Screen* screen, const ControlWord&, const ControlWord&) {
    OpenSubScreen(screen, CreateBanEditor(screen));
}

// A name or password typed into the rows goes to the running session: the
// game password through the host's "pass" command, never logged.
void ApplyTypedNames(HostOptionsScreen* screen) {
    const ConfigSettings& s = g_settings;
    // Only the game password needs a command, and only when it differs from the copy last applied.
    // The admin password and the host name are written straight into g_joinHost.
    if (std::strcmp(screen->gamePass, s.gamePass) != 0) {
        const std::string line = std::string("/pass=") + s.gamePass;
        RunAdminCommand(line.c_str(), 0, ORIGIN_TYPED);
    }
    g_joinHost.adminPassword = s.gameAdmin;
    CopyStringPadded(g_joinHost.hostName, s.gameName, sizeof g_joinHost.hostName);
    // Ends the name even if it fills the whole buffer.
    g_joinHost.hostName[sizeof g_joinHost.hostName - 1] = 0;
    // Bringing the copies up to date is what makes NamesChanged false again; without it the names
    // would be applied again in each frame.
    CopyStringPadded(screen->hostName, s.gameName, sizeof screen->hostName);
    CopyStringPadded(screen->gamePass, s.gamePass, sizeof screen->gamePass);
    CopyStringPadded(screen->gameAdmin, s.gameAdmin, sizeof screen->gameAdmin);
}

// The rows edit g_settings in place and report nothing, so the change is found by comparison once
// a frame.
bool NamesChanged(const HostOptionsScreen* screen) {
    const ConfigSettings& s = g_settings;
    return std::strcmp(screen->hostName, s.gameName) != 0 || std::strcmp(screen->gamePass, s.gamePass) != 0 ||
           std::strcmp(screen->gameAdmin, s.gameAdmin) != 0;
}

void MasterButton(Screen* screen, const ControlWord&, const ControlWord&) {
    ToggleMasterConnection(static_cast<HostOptionsScreen*>(screen));
}

const char* MasterStatusText(bool onMaster) {
    // A pending reconnection is shown ahead of the other two states, whatever onMaster says.
    if (MasterReconnectPending()) return msg::HostAutoReconnecting;
    return onMaster ? msg::HostConnectedToMaster : msg::HostNotConnectedToMaster;
}

// Waiting for the registration (true while it runs): once the frame's
// duties took its outcome, a listed host goes back to its options, any other
// outcome is shown and the link closed.
bool WaitForMaster(HostOptionsScreen* screen) {
    if (MasterRegisterPending()) return true;
    // Reset before the outcome is looked at, so the options return after success and failure
    // alike.
    screen->state = 0;
    if (IsHostOnMaster()) return false;
    // Tells two failures apart: the link never reached the connected result, or it did but the
    // host is still not listed.
    if (g_masterLink.result.load() != MASTER_CONNECTED)
        ReportConnectToMasterError();
    else
        ShowMasterRegisterStatus();
    CloseMasterLink();
    return false;
}

Screen* HostOptionsFrame(Screen* base) {
    auto* screen = static_cast<HostOptionsScreen*>(base);
    // The screen frees itself here, and nullptr tells the caller that it is gone. Nothing may
    // touch the screen after this.
    if (!screen->alive) {
        delete screen;
        return nullptr;
    }
    AddPageBackdrop();
    RunSubScreen(screen);
    // Done before the blocked check, so a typed change reaches the session even while something
    // covers this screen.
    if (NamesChanged(screen)) ApplyTypedNames(screen);
    if (ScreenIsBlocked(screen)) return screen;
    ConfigSettings& s = g_settings;
    BeginOptionPage(s.gameName, kHostOptionsLayout);
    const OptionRowLayout& l = CurrentRowLayout();
    // WaitForMaster is called only in state 1. When it reports the end of the wait, the same frame
    // goes on to draw the normal options.
    if (screen->state == 1 && WaitForMaster(screen)) {
        AddControl(nullptr, l.labelX0, l.height - 0.75f, l.valueX1, l.height * 2 - 0.75f, {},
                   msg::HostConnectingToMaster, {}, {}, CTL_TEXT_NO_BOX, &g_interfaceColours.textUnselected,
                   nullptr);
        AddBackButton(screen, 0, CloseHostOptionsButton);
        return screen;
    }
    const float h = l.height;
    float y = h - 0.75f;
    const bool onMaster = IsHostOnMaster();
    // An open link and a listed host are different things: the button's text follows the link, the
    // status text the listing.
    const bool linkOpen = g_masterLink.open.load();
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + h, {}, MasterStatusText(onMaster), {}, {}, CTL_TEXT_NO_BOX,
               &g_interfaceColours.textUnselected, nullptr);
    if (s.connToMaster != 0 && MasterConfigured())
        AddControl(screen, l.valueX0, y, l.valueX1, y + h, 0,
                   linkOpen ? msg::HostDisconnectMaster : msg::HostConnectMaster, {}, {}, CTL_PARAM_BUTTON,
                   &g_interfaceColours.bigText, MasterButton);
    // The clamp keeps a stored value outside 0 to 2 from indexing past the three texts.
    AddOptionInfoRow(screen, msg::HostVisibility, y += h, *kVisibilityTexts[std::clamp(s.connToMaster, 0, 2)],
                     "use_master");
    y += h;
    // A listed host keeps the name and passwords it registered with.
    if (!onMaster) AddHostNameRows(screen, y);
    // The height of the name rows is added whether they were shown or not, so the rows below do
    // not jump when the host becomes listed.
    y += 3 * h;
    const int32_t bans = static_cast<int32_t>(Bans().size());
    static char banCount[32];
    std::snprintf(banCount, sizeof banCount, msg::HostBanCount, bans);
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + h, {}, bans > 0 ? banCount : msg::HostNoBans, {}, {},
               CTL_TEXT_NO_BOX, &g_interfaceColours.textUnselected, nullptr);
    AddControl(screen, l.valueX0, y, l.valueX1, y + h, 0, msg::HostEditBans, {}, {}, CTL_PARAM_BUTTON,
               &g_interfaceColours.bigText, EditBansButton);
    // The result is ignored, as the host already runs and there is no start to hold back.
    AddHostOptionRows(screen, true);
    AddBackButton(screen, 0, CloseHostOptionsButton);
    return screen;
}

// --- The ban editor --------------------------------------------------------------------

void ChangeBanLength(Screen* base, const ControlWord& click, const ControlWord& value) {
    auto* editor = static_cast<BanEditor*>(base);
    // The button's value is twice the ban's index, plus 1 to lengthen: 7 means ban 3, longer.
    const int32_t v = value.As<int32_t>();
    const int32_t hours = click.As<int32_t>() == 2 ? 1 : 24; // the right button: an hour
    ChangeBanHours(static_cast<size_t>(v / 2), (v & 1) != 0 ? hours : -hours);
    // Only marked here, so that a series of clicks does not save the list each time. The next
    // deletion, addition or the closing of the editor saves it.
    editor->changed = true;
}

void DeleteBan(Screen* base, const ControlWord&, const ControlWord& value) {
    auto* editor = static_cast<BanEditor*>(base);
    RemoveBanAt(static_cast<size_t>(value.As<int32_t>()));
    // Saves the whole list, including lengths changed earlier, so nothing is left to save
    // afterwards.
    SaveBans();
    editor->changed = false;
}

void BanPageButton(Screen* base, const ControlWord&, const ControlWord& forward) {
    auto* editor = static_cast<BanEditor*>(base);
    if (forward.As<int32_t>() != 0) {
        // Moves on only if the next page would have a ban: with 60 bans the first page stays, with
        // 61 the second starts at index 60.
        if (editor->pageStart + BanEditor::kPageBans < Bans().size()) editor->pageStart += BanEditor::kPageBans;
    } else {
        // Takes off no more than pageStart holds, since an unsigned value would wrap round below
        // zero.
        editor->pageStart -= std::min(editor->pageStart, BanEditor::kPageBans);
    }
}

void AddBanButton(Screen* base, const ControlWord&, const ControlWord&) {
    auto* editor = static_cast<BanEditor*>(base);
    // The name goes into typedName; BanEditorFrame adds the ban once it finds text there.
    OpenFieldEntry(editor, static_cast<int32_t>(sizeof editor->typedName), editor->typedName, msg::BanEnterName,
                   ENTRY_ANY_TEXT);
}

void AddBanRow(BanEditor* editor, size_t index, size_t shown, platform::FileTime now) {
    const BanRecord& ban = Bans()[index];
    // The index picks the ban in the list, while shown picks its place on the page. Place 34 is in
    // the right column at -0.78 + 4 * 0.05 = -0.58.
    const float x = shown < kBanRows ? -0.95f : 0.05f;
    const float y = kBanTop + kBanRowHeight * static_cast<float>(shown % kBanRows);
    const float y1 = y + kBanRowHeight;
    // Each place on the page has its own buffers in the editor, so the texts of all rows exist
    // side by side and outlast this call.
    char* name = editor->shownNames[shown];
    CopyStringPadded(name, ban.name, kBanNameSize);
    name[kBanNameSize - 1] = 0;
    // Works on the copy to be shown; the name in the ban record stays as it is, so saving does not
    // alter it.
    MakePeerTextPrintable(name, kBanNameSize);
    FormatBanTimeLeft(ban, now, editor->shownLeft[shown], sizeof editor->shownLeft[shown]);
    RgbColour* text = &g_interfaceColours.textUnselected;
    const auto v = static_cast<int32_t>(index);
    AddControl(nullptr, x, y, x + 0.35f, y1, {}, name, {}, {}, CTL_TEXT_NO_BOX, text, nullptr);
    AddPlainControl(editor, x + 0.35f, y, x + 0.4f, y1, 2 * v, kShortenGlyph, {}, {}, CTL_BUTTON, text,
                    ChangeBanLength);
    AddPlainControl(nullptr, x + 0.4f, y, x + 0.65f, y1, {}, editor->shownLeft[shown], {}, {}, CTL_TEXT_NO_BOX, text,
                    nullptr);
    AddPlainControl(editor, x + 0.65f, y, x + 0.7f, y1, 2 * v + 1, kLengthenGlyph, {}, {}, CTL_BUTTON, text,
                    ChangeBanLength);
    AddControl(editor, x + 0.72f, y, x + 0.82f, y1, v, msg::BanDelete, {}, {}, CTL_BUTTON, text, DeleteBan);
}

Screen* BanEditorFrame(Screen* base) {
    auto* editor = static_cast<BanEditor*>(base);
    if (!editor->alive) {
        // Lengths changed since the last save would otherwise be lost with the editor.
        if (editor->changed) SaveBans();
        delete editor;
        return nullptr;
    }
    AddPageBackdrop();
    RunSubScreen(editor);
    if (editor->typedName[0] != '\0') {
        AddBan(editor->typedName, 0); // saves the list, with any change made before
        editor->changed = false;
        // Emptied so that the next frame does not add the same ban again.
        editor->typedName[0] = '\0';
    }
    if (ScreenIsBlocked(editor)) return editor;
    BeginOptionPage(msg::BanEditorTitle, kHostOptionsLayout);
    // Counted after the typed name was added, so a new ban is already included in this frame's
    // page.
    const size_t count = Bans().size();
    // A page emptied by deletions steps back to the last one with bans.
    while (editor->pageStart > 0 && editor->pageStart >= count) editor->pageStart -= BanEditor::kPageBans;
    // Read once, so all rows measure their time left from the same moment.
    const platform::FileTime now = platform::CurrentFileTime();
    for (size_t i = editor->pageStart, shown = 0; i < count && shown < BanEditor::kPageBans; ++i, ++shown)
        AddBanRow(editor, i, shown, now);
    if (count > BanEditor::kPageBans) AddPageButtons(editor, BanPageButton);
    AddLowerRightButton(editor, 0, AddBanButton, msg::BanAdd, &g_interfaceColours.buttonGreen);
    AddBackButton(editor, 0, CloseHostOptionsButton);
    return editor;
}

} // namespace

void ToggleMasterConnection(HostOptionsScreen* screen) {
    if (g_masterLink.open.load()) return DisconnectMasterByUser();
    // State 1 is entered only if the attempt could be started; otherwise the options stay and the
    // error is shown.
    if (ConnectMasterByUser())
        screen->state = 1;
    else
        ShowErrorMessage(msg::HostMasterThreadFailed);
}

Screen* CreateHostOptionsScreen(Screen* parent) {
    auto* screen = new HostOptionsScreen;
    InitScreen(screen, parent, HostOptionsFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    // The copies in a new screen are empty, so this fills them before the first frame. A game
    // password that is set is therefore sent to the session once on opening.
    ApplyTypedNames(screen);
    SetCurrentScreen(screen);
    return screen;
}

Screen* CreateBanEditor(Screen* parent) {
    auto* editor = new BanEditor;
    InitScreen(editor, parent, BanEditorFrame, DefaultScreenKeys, DefaultScreenMouse, nullptr, true);
    // Loaded on each opening, before the first frame reads the list.
    LoadBans();
    SetCurrentScreen(editor);
    return editor;
}

void FormatBanTimeLeft(const BanRecord& ban, platform::FileTime now, char* out, size_t size) {
    const platform::FileTime end = ban.start + static_cast<platform::FileTime>(ban.hours) * kTicksPerHour;
    // An expired ban shows zero instead of a negative time.
    const platform::FileTime left = end > now ? end - now : 0;
    // The limit applies to the days alone; hours and minutes still come from the real remainder.
    // 49 and a half hours give 2 days 1:30, and a started minute is dropped.
    const int64_t days = std::min<int64_t>(static_cast<int64_t>(left / (24 * kTicksPerHour)), kMostDaysShown);
    const auto hours = static_cast<int32_t>(left % (24 * kTicksPerHour) / kTicksPerHour);
    const auto minutes = static_cast<int32_t>(left % kTicksPerHour / platform::kFileTimeTicksPerMinute);
    if (days == 0)
        std::snprintf(out, size, msg::BanLeftHours, hours, minutes);
    else if (days == 1)
        std::snprintf(out, size, msg::BanLeftOneDay, hours, minutes);
    else
        std::snprintf(out, size, msg::BanLeftDays, static_cast<int32_t>(days), hours, minutes);
}

} // namespace qv
