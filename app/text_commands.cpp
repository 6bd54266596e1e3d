/*
 * Carries out the text commands that a typed line, a script or a RaceLink program gives, by
 * pairing each command word with a function in kTextCommands. ProgramTextCommands hands that table
 * to its caller, and each function receives a CommandCall with the argument text, the origin and
 * whether a script gave it. The functions act on shared state such as g_settings, g_driverProfile
 * and g_raceState, or pass a request to the session, and many refuse with a reply before they
 * change anything. A line the table does not know enters at RunOtherCommand and reaches
 * RunUnknownCommand, which sends it to the host, runs it as an admin command or sends it as chat.
 * The words ai, join and spec take that same way when they are not meant for the local driver.
 */
#include "app/text_commands.h"

#include "app/instance_hand_over.h"
#include "app/key_dispatch.h"
#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/function_key_texts.h"
#include "core/leave_request.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "links/racelink/race_link.h"
#include "net/admin_commands.h"
#include "net/join_handshake.h"
#include "net/multiplayer_session.h"
#include "net/multiplayer_state.h"
#include "net/race_link_prefix.h"
#include "net/session_links.h"
#include "net/store_packets.h"
#include "net/store_ring.h"
#include "net/store_send.h"
#include "net/typed_line_checks.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/process.h"
#include "race/driver_profile.h"
#include "race/game_session.h"
#include "race/lessons/lesson_state.h"
#include "race/messages.h"
#include "race/ai_names.h"
#include "race/race_control.h"
#include "race/race_setup_actions.h"
#include "race/race_state.h"
#include "scene/custom_views.h"
#include "scene/view_layout.h"
#include "scene/view_modes.h"
#include "sound/engine_sound_editor.h"
#include "ui/entry_screen.h"
#include "ui/garage_lists.h"
#include "ui/hud_text_mode.h"
#include "ui/in_race_display.h"
#include "vehicle/controls/driving_controls.h"
#include "vehicle/controls/steering_presets.h"
#include "vehicle/messages.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

namespace {

// The connection index given to the admin commands and the chat display for a line that is handled
// on this machine.
constexpr int32_t kOwnConnection = 0;

// Replies in this way carry fromScript along, so that ReplyToCommand can treat a script's command
// differently from a typed one.
void Reply(const CommandCall& call, const char* text) {
    ReplyToCommand(text, call.fromScript);
}

void ReplyNumbered(const CommandCall& call, int32_t message) {
    Reply(call, GetNumberedText(message));
}

// Programs and files of the command's choosing are for the person at this machine.
bool RefusedFromRemote(const CommandCall& call) {
    // A true result means the reply has already been given, so a caller must return at once
    // without a reply of its own.
    if (IsLocalOrigin(call.origin)) return false;
    Reply(call, msg::CommandForLocalUseOnly);
    return true;
}

// Skips spaces but not tabs, and returns a pointer into the same text. At the end of the text it
// stops on the terminator, so the result may be an empty string but is never null for a text that
// is not null.
const char* SkipBlanks(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

// "yes" 1, "no" 0, anything else -1.
int32_t YesNo(const char* word) {
    if (EqualsNoCase(word, "yes")) return 1;
    if (EqualsNoCase(word, "no")) return 0;
    return -1;
}

// A number outside the range is moved to the nearest limit without a reply: ff with 250 stores
// 200, and with -5 it stores 0.
void SetClamped(float& setting, const char* argument, float low, float high) {
    setting = std::clamp(ParseFloat(argument), low, high);
}

// Keyboard steering uses the keyboard's speed reduction settings.
bool SteeringByKeyboard() {
    return g_settings.controlType == 0 && g_settings.steerKb != 0;
}

void RunCommand(const CommandCall& call) {
    // The size counts the terminator, so the longest name accepted is one character shorter than
    // kCommandFileNameSize.
    if (std::strlen(call.argument) >= kCommandFileNameSize) return Reply(call, msg::CommandNameTooLong);
    const std::string path = ScriptFilePath(call.argument);
    if (path.empty()) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    if (!FileExists(path.c_str())) {
        // A typed command reports the full path through ReportLoadFailed; a script gets a one-line
        // reply with the name it gave.
        if (!call.fromScript) return ReportLoadFailed(path.c_str());
        char reply[kCommandReplySize];
        std::snprintf(reply, sizeof reply, msg::CantOpenScript, call.argument);
        return Reply(call, reply);
    }
    // The caller's origin goes along with the file, so that the script's own commands can still be
    // judged by who started it.
    RunScriptFile(call.argument, call.origin);
}

void LogCommand(const CommandCall& call) {
    if (RefusedFromRemote(call)) return;
    const char* name = call.argument;
    // No name is not an error here: it sets the log file name to empty, and the checks below are
    // not reached.
    if (!name[0]) return SetLogFileName("");
    if (std::strlen(name) >= kCommandFileNameSize) return ReplyNumbered(call, MSGNUM_PARAMETER_TOO_LONG);
    // A plain name: the log is a file of the game folder.
    if (!IsPlainFileName(name, kCommandFileNameSize)) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    // Tested before StartNamedLog, so that a file that cannot be written is refused while the
    // present log is still in use.
    if (!FileIsWritable(name)) return ReplyNumbered(call, MSGNUM_UNKNOWN_ERROR);
    StartNamedLog(name);
}

// "program argument": the first word is the program, the rest its one argument.
void StartProgramCommand(const CommandCall& call, bool wait) {
    if (RefusedFromRemote(call)) return;
    const std::string_view line = call.argument;
    if (line.size() >= kProgramLineSize) return ReplyNumbered(call, MSGNUM_PARAMETER_TOO_LONG);
    // Without a blank, find returns npos and min turns it into the line's length, so the whole
    // line is the program. For "tool a b" the blank is at 4: the program is "tool" and the
    // argument is "a b", passed on as one piece with its inner blank.
    const size_t blank = std::min(line.find(' '), line.size());
    const std::string_view program = line.substr(0, blank);
    // When there is no blank this points at the terminator, which gives an empty argument.
    const std::string_view argument = SkipBlanks(call.argument + blank);
    if (!platform::StartProgram(program, argument, wait)) ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
}

void ExecCommand(const CommandCall& call) {
    StartProgramCommand(call, false);
}

void WaitCommand(const CommandCall& call) {
    StartProgramCommand(call, true);
}

void SayCommand(const CommandCall& call) {
    // The argument is run as a line of its own under the same origin, so a command inside it gains
    // no rights over the say that carried it.
    RunTextCommand(call.argument, call.origin, true);
}

void EchoCommand(const CommandCall& call) {
    AddSystemLine(call.argument, kColourInfo);
}

// The exit and entry commands make the same leave request and differ only in its value, 0 here and
// 1 for entry.
void ExitCommand(const CommandCall&) {
    RequestLeave(0);
}

void EntryCommand(const CommandCall&) {
    RequestLeave(1);
}

void ForceFeedbackCommand(const CommandCall& call) {
    SetClamped(g_settings.ffStrength, call.argument, 0, 200);
}

void HeadTiltCommand(const CommandCall& call) {
    SetClamped(g_settings.tiltDpg, call.argument, 0, 2);
}

void ViewCommand(const CommandCall& call) {
    const int32_t mode = ViewModeOfWord(call.argument);
    // A word that names no view gives a negative mode and is ignored without a reply.
    if (mode >= 0) RequestViewMode(mode);
}

void FovCommand(const CommandCall& call) {
    float least = 0, most = 0;
    // The call gives back a reference to the field of view itself and fills in its limits, so the
    // value written next is the one those limits belong to.
    float& fov = ClampFieldOfView(&least, &most);
    fov = std::clamp(ParseFloat(call.argument), least, most);
    // The layout is computed after the new value is stored, because it would otherwise still be
    // that of the old field of view.
    ComputeViewLayout();
    // Only the custom view keeps a mark that it was changed.
    if (CurrentViewMode() == VIEW_CUSTOM) g_customViews.changed = true;
}

// The lateral, forward and vertical shifts share the range 0 to 0.1, so 0.5 is stored as 0.1.
void LateralShiftCommand(const CommandCall& call) {
    SetClamped(g_settings.lspg, call.argument, 0, 0.1f);
}

void ForwardShiftCommand(const CommandCall& call) {
    SetClamped(g_settings.fspg, call.argument, 0, 0.1f);
}

void VerticalShiftCommand(const CommandCall& call) {
    SetClamped(g_settings.vspg, call.argument, 0, 0.1f);
}

void WheelTurnCommand(const CommandCall& call) {
    SetClamped(g_drivingControls.wheelTurn, call.argument, kMinWheelTurn, kMaxWheelTurn);
}

// "<number> <axis function>": the function and the number, or false after the reply.
bool ParseAxisCommand(const CommandCall& call, int32_t& number, int32_t& function) {
    char name[16];
    // A result other than zero is itself the number of the message to show, which is why it goes
    // straight to ReplyNumbered.
    if (const int32_t error = ParseNumberAndName(call.argument, number, name, sizeof name)) {
        ReplyNumbered(call, error);
        return false;
    }
    function = FindAxisFunction(name);
    if (function < 0) Reply(call, msg::UnknownAxisFunction);
    // On false the function may be negative and must not be used as an index, so callers act only
    // when the result is true.
    return function >= 0;
}

void AxisCommand(const CommandCall& call) {
    int32_t axis = 0;
    int32_t function = 0;
    // A number below kNoInput is stored as kNoInput and one above the last axis as kMaxInputAxis;
    // neither is refused. The braces give std::clamp one type for all three arguments, which it
    // needs to compile.
    if (ParseAxisCommand(call, axis, function))
        AssignAxis(function, std::clamp(axis, int32_t{kNoInput}, kMaxInputAxis));
}

void InvertCommand(const CommandCall& call) {
    int32_t invert = 0;
    int32_t function = 0;
    // The cast to size_t relies on ParseAxisCommand returning true only for a function of 0 or
    // more. Any positive number inverts the axis; 0 and negative numbers set it straight.
    if (ParseAxisCommand(call, invert, function))
        g_drivingControls.axes[static_cast<size_t>(function)].invert = invert > 0 ? 1 : 0;
}

void ButtonCommand(const CommandCall& call) {
    int32_t button = 0;
    char name[16];
    if (const int32_t error = ParseNumberAndName(call.argument, button, name, sizeof name))
        return ReplyNumbered(call, error);
    const int32_t control = FindDrivingControl(name);
    if (control < 0) return Reply(call, msg::UnknownButtonFunction);
    // Clamped like the axis command's number, so a button number out of range ends at the nearest
    // limit and is not refused.
    AssignButton(control, std::clamp(button, int32_t{kNoInput}, kMaxControllerButton));
}

void KeyCommand(const CommandCall& call) {
    int32_t key = 0;
    char name[16];
    if (const int32_t error = ParseKeyAndName(call.argument, key, name)) return ReplyNumbered(call, error);
    // The count narrows the search to the controls that may have a key, so a name the button
    // command knows can be unknown here.
    const int32_t control = FindDrivingControl(name, kKeyableControlCount);
    if (control < 0) return Reply(call, msg::UnknownKeyFunction);
    // Clamped before the reserved-key test, so that the key tested is exactly the one that would
    // be assigned. In the other order a number out of range could pass the test and then be
    // clamped onto a reserved key.
    key = std::clamp(key, int32_t{kNoInput}, kMaxControllerButton);
    if (const char* reserved = ReservedKeyMessage(key)) return Reply(call, reserved);
    AssignKey(control, key);
}

void ShifterCommand(const CommandCall& call) {
    constexpr const char* kWords[] = {"auto", "sequential", "shifter"};
    const auto word = std::find_if(std::begin(kWords), std::end(kWords),
                                   [&](const char* w) { return EqualsNoCase(call.argument, w); });
    if (word == std::end(kWords)) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    // The place of the word in kWords is the stored mode: auto 0, sequential 1, shifter 2.
    // Reordering the words would change what is stored.
    const auto mode = static_cast<uint8_t>(word - std::begin(kWords));
    // With control type 1 all three modes are kept. Otherwise only automatic or not is stored, so
    // "sequential" and "shifter" both set autoGearShift to 0.
    if (g_settings.controlType == 1)
        g_driverProfile.gearShiftMode = mode;
    else
        g_driverProfile.autoGearShift = mode == 0 ? 1 : 0;
    // Sent after the change in either branch, so that the flags carry the new gear shift setting.
    SendLocalCarFlags();
}

void AutoClutchCommand(const CommandCall& call) {
    // A gearbox without a clutch aid setting gives null; then nothing is stored, but the flags are
    // still sent.
    if (uint8_t* clutch = ClutchAidSetting(CarGearboxKind(g_settings.selectedCar)))
        *clutch = ParseInt(call.argument) != 0 ? 1 : 0;
    SendLocalCarFlags();
}

// A key as if typed: one character is its upper-case key code, a longer word a key word.
void PressKey(const CommandCall& call, int32_t ctrl, int32_t shift, int32_t alt) {
    const char* word = call.argument;
    const int32_t key = word[1] ? KeyCodeFromName(word) : std::toupper(static_cast<unsigned char>(word[0]));
    if (key == 0) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    // The key may run a function-key text that presses keys in turn.
    if (!EnterCommandNesting()) return;
    // No return may be added between here and LeaveCommandNesting. The nesting count would stay
    // raised, and later key presses would reach the limit too early. When EnterCommandNesting
    // refuses, nothing was entered and so nothing is left.
    PressKeyWithModifiers(ctrl, shift, alt, key, call.origin);
    LeaveCommandNesting();
}

void PressCommand(const CommandCall& call) {
    PressKey(call, 0, 0, 0);
}

void CtrlCommand(const CommandCall& call) {
    PressKey(call, 1, 0, 0);
}

void ShiftCommand(const CommandCall& call) {
    PressKey(call, 0, 1, 0);
}

void AltCommand(const CommandCall& call) {
    PressKey(call, 0, 0, 1);
}

void HideTextCommand(const CommandCall& call) {
    switch (YesNo(call.argument)) {
    case 1:
        SetHudTextMode(HUD_TEXT_HIDDEN);
        // Hiding the texts also closes the message history; showing them again does not reopen it.
        g_messageArea.showHistory = 0;
        break;
    case 0:
        SetHudTextMode(HUD_TEXT_SHOWN);
        break;
    default:
        ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    }
}

void ShowMouseCommand(const CommandCall& call) {
    const int32_t yes = YesNo(call.argument);
    if (yes < 0) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    g_settings.showMouse = yes;
}

// "<1..12> <text>" for Ctrl+F<n> or Alt+F<n>. The text keeps a remote origin.
void SetFunctionKeyCommand(const CommandCall& call, int32_t firstText) {
    int32_t number = 0;
    char text[kFunctionKeyTextSize];
    if (const int32_t error = ParseNumberAndName(call.argument, number, text, sizeof text))
        return ReplyNumbered(call, error);
    // The number becomes an offset into the function-key texts, so 0 or 13 would fall outside this
    // group of twelve.
    if (number < 1 || number > 12) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    // Number 3 is stored at firstText + 2. Because the origin is combined with the caller's, a
    // text set from another machine does not become a local command when the person here presses
    // the key.
    SetFunctionKeyText(firstText + number - 1, text, CombineOrigins(ORIGIN_FUNCTION_KEY, call.origin));
}

void CtrlFCommand(const CommandCall& call) {
    SetFunctionKeyCommand(call, kFirstCtrlFunctionKeyText);
}

void AltFCommand(const CommandCall& call) {
    SetFunctionKeyCommand(call, kFirstAltFunctionKeyText);
}

void SpeedReduceCommand(const CommandCall& call) {
    // A reference, so that the lines below change and show the setting of the steering in use,
    // keyboard or otherwise.
    float& value = SteeringByKeyboard() ? g_settings.speedSteerReductionKb : g_settings.speedSteerReductionWm;
    // Without an argument the value is only shown. With one, the line below shows what was stored
    // and not what was typed: 3 is shown as 1.
    if (call.argument[0]) SetClamped(value, call.argument, 0, 1);
    AddSystemLineFloat(msg::SpeedReduceValue, value, kColourInfo);
}

void ReduceHalfCommand(const CommandCall& call) {
    float& value = SteeringByKeyboard() ? g_settings.halfReduceSpeedKb : g_settings.halfReduceSpeedWm;
    // The limits here are 10 and 200, so 5 is stored and shown as 10.
    if (call.argument[0]) SetClamped(value, call.argument, 10, 200);
    AddSystemLineFloat(msg::ReduceHalfValue, value, kColourInfo);
}

void LoadSteeringPresetCommand(const CommandCall& call) {
    // The path is built only to test the name, so that a bad name gets a different reply from a
    // preset that fails to load. The save command does the same.
    if (SteeringPresetPath(call.argument).empty()) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    if (!LoadSteeringPreset(call.argument)) ReplyNumbered(call, MSGNUM_COULD_NOT_LOAD);
}

void SaveSteeringPresetCommand(const CommandCall& call) {
    if (SteeringPresetPath(call.argument).empty()) return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    if (!SaveSteeringPreset(call.argument)) ReplyNumbered(call, MSGNUM_COULD_NOT_SAVE);
}

// Does nothing, but its place in the table keeps the word from going on to RunUnknownCommand,
// where it could be sent to the host or as chat.
void OutCommand(const CommandCall&) {}

// Changes the driver: the current profile is saved, the named one loaded.
void PlayerCommand(const CommandCall& call) {
    const std::string path = DriverProfilePath(call.argument);
    // The length is checked against the setting's own size, because a name cut short by the copy
    // below would no longer match its profile file.
    if (path.empty() || std::strlen(call.argument) >= sizeof g_settings.plyName ||
        !FileExists(path.c_str())) {
        Reply(call, msg::DriverNotFound);
        return;
    }
    if (g_netFrames.guestConnecting) {
        Reply(call, msg::WaitGuestConnecting);
        return;
    }
    // Must come before the name changes, while g_settings.plyName and g_driverProfile still belong
    // to the same driver.
    SaveDriverProfile();
    // The old name, identity and helmet are copied now, because the load below replaces them. The
    // name is needed to go back, the other two to find out what to send.
    char previous[sizeof g_settings.plyName];
    std::memcpy(previous, g_settings.plyName, sizeof previous);
    const DriverIdentity before = DriverIdentity::Current();
    const auto helmet = g_driverProfile.helmet;
    CopyStringPadded(g_settings.plyName, call.argument, sizeof g_settings.plyName);
    if (LoadDriverProfile(false)) {
        // The other machines see the new driver; a name another driver has is taken back.
        if (SendDriverChanges(nullptr, before, g_driverProfile.helmet != helmet, false)) return;
    } else {
        char line[128];
        std::snprintf(line, sizeof line, msg::CantOpenScript, call.argument);
        Reply(call, line);
    }
    // Reached when the profile could not be loaded and also when SendDriverChanges did not accept
    // the new driver. The old name is put back first and its profile then loaded again, so that
    // the name and the profile agree.
    std::memcpy(g_settings.plyName, previous, sizeof previous);
    LoadDriverProfile(true);
}

// A direct join of a host on the local network: "mp <address> <port>".
void MpCommand(const CommandCall& call) {
    char address[32] = {};
    const char* rest = call.argument;
    // Counts the characters stored, at most 31, so the zeros that address starts with still end
    // it. A longer word is read to its end but cut, and the length test below then refuses it.
    size_t length = 0;
    for (; *rest && *rest != ' '; ++rest)
        if (length + 1 < sizeof address) address[length++] = *rest;
    while (*rest == ' ') ++rest;
    uint32_t host = 0;
    if (length < 7 || length > 15 || !platform::ParseDottedAddress(address, host) || !IsLanAddress(host))
        return Reply(call, GetNumberedText(MSGNUM_PARAMETER_INVALID));
    if (!*rest) return Reply(call, GetNumberedText(MSGNUM_NOT_ENOUGH_PARAMETERS));
    // Five characters hold the highest port number, 65535.
    if (std::strlen(rest) > 5) return Reply(call, GetNumberedText(MSGNUM_PARAMETER_INVALID));
    if (CurrentSessionRole() != SESSION_ROLE_NONE) return Reply(call, msg::CommandForEntryScreen);
    StartGuestJoin(address, rest);
}

void LeaveCommand(const CommandCall& call) {
    // Tested before the general host case, which would also match a dedicated host and give it the
    // reply meant for ordinary hosts.
    if (g_hostLevel != HOST_LEVEL_ORDINARY && CurrentSessionRole() == SESSION_ROLE_HOST)
        return Reply(call, msg::CommandNotForDedicated);
    if (CurrentSessionRole() == SESSION_ROLE_HOST) return Reply(call, msg::CommandForGuests);
    LeaveHost();
}

// Declared ahead of its definition because ContinueDownTheTable calls it.
void RunUnknownCommand(const char* line, const CommandCall& call);

bool OnDedicatedHost() {
    // Both parts are needed: a host level other than ordinary counts only while this machine is
    // the host of a session.
    return g_hostLevel != HOST_LEVEL_ORDINARY && CurrentSessionRole() == SESSION_ROLE_HOST;
}

// Passes the line on as a word the table does not know (the admin commands).
void ContinueDownTheTable(const char* word, const CommandCall& call) {
    // The line is put together again with its slash, as "/spec name". An empty argument leaves a
    // blank after the word, and a line too long for the buffer is cut.
    char line[kScriptLineSize + kCommandWordSize];
    std::snprintf(line, sizeof line, "/%s %s", word, call.argument);
    // Goes past the table on purpose: the word is in the table, and looking it up again would come
    // back to the same command without end.
    RunUnknownCommand(line, call);
}

// The selected car by its code: the driver's next car on the grid.
void CarCommand(const CommandCall& call) {
    if (LocalHumanDriving()) return Reply(call, msg::DriverAlreadyInRace);
    if (!RequireParameter(call.argument, call.fromScript)) return;
    const int32_t index = CarIndexForCode(call.argument);
    if (index < 0) return ReplyNumbered(call, MSGNUM_UNKNOWN_CAR);
    // Choosing the car that is already selected ends here without a reply, and nothing is selected
    // or sent again.
    if (index == CarIndexForName(g_settings.selectedCar)) return;
    if (SelectCarForRace(index)) return;
    char line[kMessageLineSize];
    // A script gets the refusal as the reply to its command; a typed command shows it as an error
    // line.
    if (call.fromScript) {
        std::snprintf(line, sizeof line, msg::CarNotAllowed, call.argument);
        return Reply(call, line);
    }
    std::snprintf(line, sizeof line, msg::HostDoesNotAllowCar, call.argument);
    AddSystemLine(line, kColourError);
}

// A personal setup or colour file of the selected car, by name: "" when the
// reply has been given (driving, no name, a name too long or not plain).
constexpr size_t kPersonalFileNameSize = 16;

std::string PersonalCarFile(const CommandCall& call, const char* folder, const char* extension) {
    if (LocalHumanDriving()) {
        Reply(call, msg::DriverAlreadyInRace);
        return {};
    }
    if (!RequireParameter(call.argument, call.fromScript)) return {};
    // The terminator counts, so a name may have up to 15 characters.
    if (std::strlen(call.argument) >= kPersonalFileNameSize) {
        Reply(call, msg::CommandNameTooLong);
        return {};
    }
    // The code is put in front of the name, so that each car has its own files: with the code ABC,
    // the name "fast" stands for ABC_fast. A selected car without a code gets the unknown-car
    // reply.
    const char* code = CarCodeForName(g_settings.selectedCar);
    if (code == nullptr) {
        ReplyNumbered(call, MSGNUM_UNKNOWN_CAR);
        return {};
    }
    // The name passes the central check as part of the file's name.
    std::string path = MakeDataPath(folder, std::string(code) + "_" + call.argument, extension);
    // An empty path goes back to the caller as the sign to stop, just as in the refusals above.
    if (path.empty()) ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    return path;
}

void SetupCommand(const CommandCall& call) {
    const std::string path = PersonalCarFile(call, "data\\setups", ".set");
    if (path.empty()) return;
    if (!FileExists(path.c_str())) return Reply(call, msg::SetupNotFound);
    // The index is cleared because the setup is now chosen by name and no longer by its place in a
    // list. Both fields must be set before the choice is sent again.
    g_settings.setupIndex = -1;
    CopyStringPadded(g_settings.setupName, call.argument, sizeof g_settings.setupName);
    ResendLocalCarChoice();
}

// A personal colour file of the selected car; an open garage takes the choice itself.
void ColourCommand(const CommandCall& call) {
    const std::string path = PersonalCarFile(call, "data\\colours", ".col");
    if (path.empty()) return;
    if (!FileExists(path.c_str())) return Reply(call, msg::ColourNotFound);
    // When the garage takes the choice, the settings and the car's profile entry are not written
    // here, and only the sending remains.
    if (SelectColourConfig(call.argument)) return ResendLocalCarChoice();
    g_settings.coloursIndex = -1;
    CopyStringPadded(g_settings.coloursName, call.argument, sizeof g_settings.coloursName);
    // The choice is stored a second time in the selected car's own entry, if it has one, in the
    // same form as in the settings: index -1 and the name.
    if (CarProfileEntry* entry = GetSelectedCarProfileEntry()) {
        entry->colourIndex = -1;
        CopyStringPadded(entry->colourName.data(), call.argument, entry->colourName.size());
    }
    ResendLocalCarChoice();
}

// A text for the RaceLink programs alone, from this machine's driver.
void RaceLinkOutCommand(const CommandCall& call) {
    if (!RequireParameter(call.argument, call.fromScript)) return;
    if (!RaceLinkActive()) return Reply(call, msg::RaceLinkNotOpen);
    // A local driver is not required. Without a race, a driver or a connection the ids are sent as
    // 0, and the text still reaches the programs.
    const RacePlayer* player = g_raceState != nullptr ? g_raceState->FindLocalHuman() : nullptr;
    const Conn* own = OwnConn();
    SendRaceLinkMessageOut(own ? own->id : 0, player ? player->join.playerId : 0, RACELINK_USER_OUT, 0,
                           call.argument);
}

// "racelink <port>" opens RaceLink on that port (1..65535), any other word
// closes it; then, and without a word, the status line.
void RaceLinkCommand(const CommandCall& call) {
    if (call.argument[0] != '\0') {
        char* end = nullptr;
        const long port = std::strtol(call.argument, &end, 10);
        // The whole word must be a number: end differs from the start only if digits were read,
        // and must stand on the terminator. So 30000 opens the port, while "off", "300x", 0 and
        // 70000 all close RaceLink. A number too large for long comes back from strtol as its
        // largest value and fails the range test too.
        if (end != call.argument && *end == '\0' && port >= 1 && port <= 65535)
            OpenRaceLink(static_cast<int32_t>(port));
        else
            CloseRaceLink();
    }
    ShowRaceLinkStatus();
}

// An AI driver for the grid: the next free name, or the one given.
void AiCommand(const CommandCall& call) {
    // A lesson's field is the lesson's own.
    if (InTrainingLesson()) return ContinueDownTheTable("ai", call);
    if (OnDedicatedHost()) return Reply(call, msg::CommandNotForDedicated);
    // Every use of g_raceState further down relies on this test.
    if (g_raceState == nullptr || g_raceState->IsRaceFull()) return ReplyNumbered(call, MSGNUM_RACE_FULL);
    if (g_settings.selectedCar[0] == '\0') return Reply(call, msg::NoCarSelected);
    if (RefuseWhileBusy(msg::ActionAddAi) || g_world == nullptr) return;
    if (const char* refusal = GetAiRefusal(false)) return Reply(call, refusal);
    int32_t index = -1;
    if (call.argument[0] == '\0') {
        index = PickFreeAiName();
        // With no free name left the command ends without a reply from here.
        if (index < 0) return;
    } else {
        index = FindAiNameIndex(call.argument);
        // The name found is compared with the one given, so that an index standing for another
        // name is not taken for a match. Upper and lower case do not matter.
        if (!EqualsNoCase(g_aiNames[static_cast<size_t>(index)].name, call.argument))
            return Reply(call, msg::UnknownAiDriver);
        // A driver of that name already in the race is refused, so this command does not put the
        // same AI name on the grid twice.
        if (g_raceState->FindPlayerByExactName(call.argument) != nullptr) return Reply(call, msg::DriverAlreadyInRace);
    }
    SendAddAiRequest(g_aiNames[static_cast<size_t>(index)].name, index);
}

void ReadyCommand(const CommandCall& call) {
    if (OnDedicatedHost()) return Reply(call, msg::CommandNotForDedicated);
    if (!IsRaceSetupIdle()) return Reply(call, msg::CommandForSetupScreen);
    SetReady();
}

void CancelCommand(const CommandCall& call) {
    if (OnDedicatedHost()) return Reply(call, msg::CommandNotForDedicated);
    if (!IsRaceSetupIdle()) return Reply(call, msg::CommandForSetupScreen);
    CancelReady();
}

// The grid emptied, on the race setup.
void ClearCommand(const CommandCall& call) {
    // There is no test for a dedicated host here, unlike in ready and cancel, so such a host can
    // empty its grid with this command.
    if (!IsRaceSetupIdle()) return Reply(call, msg::CommandForSetupScreen);
    ClearGrid();
}

// The single-player race setup over the entry screen.
void SinglePlayerCommand(const CommandCall& call) {
    if (!OpenSetupFromEntry()) Reply(call, msg::CommandForEntryScreen);
}

// spr <name>, mpr <name>: the replay is played where one may start now (the
// entry screen, the replay list, a replay watched), as a handed-over one is.
void PlayReplayCommand(const CommandCall& call, int32_t kind) {
    if (!CanStartReplay()) return Reply(call, msg::CommandForEntryScreen);
    // Checked against the size of the field it is copied to, so a name that passes is not cut
    // short.
    if (!IsPlainFileName(call.argument, sizeof g_pendingReplay.name))
        return ReplyNumbered(call, MSGNUM_PARAMETER_INVALID);
    // Nothing is played yet: the name and the kind are left in g_pendingReplay for the code that
    // starts waiting replays.
    CopyStringPadded(g_pendingReplay.name, call.argument, sizeof g_pendingReplay.name);
    g_pendingReplay.kind = kind;
}

void SprCommand(const CommandCall& call) {
    PlayReplayCommand(call, PENDING_SINGLE_REPLAY);
}

void MprCommand(const CommandCall& call) {
    PlayReplayCommand(call, PENDING_MULTI_REPLAY);
}

void JoinCommand(const CommandCall& call) {
    // With an argument, or in a lesson, the word is not a request to join the local driver and
    // goes on to the host or the admin commands.
    if (call.argument[0] != '\0' || InTrainingLesson()) return ContinueDownTheTable("join", call);
    if (OnDedicatedHost()) return Reply(call, msg::CommandNotForDedicated);
    // As in the ai command, a missing race state gets the same reply as a full race, and the later
    // uses of g_raceState rely on this test.
    if (g_raceState == nullptr || g_raceState->IsRaceFull()) return ReplyNumbered(call, MSGNUM_RACE_FULL);
    if (g_settings.selectedCar[0] == '\0') return Reply(call, msg::NoCarSelected);
    if (g_raceState->FindLocalHuman() != nullptr) return Reply(call, msg::DriverAlreadyInRace);
    // The busy test applies only on the race setup; elsewhere TryJoinRace is called directly.
    if (IsRaceSetupIdle() && RefuseWhileBusy(msg::ActionJoinRace)) return;
    TryJoinRace();
}

// The local driver, or a local driver by name, to the spectators; any other
// name is the host's race-control word.
void SpecCommand(const CommandCall& call) {
    // This test comes first because both branches below read g_raceState.
    if (g_raceState == nullptr || InTrainingLesson()) return ContinueDownTheTable("spec", call);
    if (call.argument[0] == '\0') {
        if (OnDedicatedHost()) return Reply(call, msg::CommandNotForDedicated);
        if (g_raceState->FindLocalHuman() == nullptr) return Reply(call, msg::DriverNotInRace);
        RequestSpectate();
        return;
    }
    // Only a driver whose connection is this machine's own is moved from here. A name not found,
    // or one from another machine, goes on: a guest's line to the host, a host's to its admin
    // commands.
    const RacePlayer* player = g_raceState->FindPlayerByExactName(call.argument);
    if (player == nullptr || player->join.connectionIndex != g_connections.ownIndex)
        return ContinueDownTheTable("spec", call);
    SendSpectate(player->join.playerId);
}

// The engine sound editor's panel opens over a race with the own car, and closes.
void EngineSoundCommand(const CommandCall& call) {
    // Closing is tested before any condition on the race, so an open panel can be closed even when
    // it could not be opened again.
    if (g_garagePanel == GARAGE_PANEL_ENGINE_SOUND) {
        g_garagePanel = GARAGE_PANEL_CLOSED;
        return;
    }
    const GameSession* session = g_gameSession;
    // The panel needs a normal game that is not a replay, with a screen and the player's own car,
    // because the editor takes its values from that car.
    if (session == nullptr || session->kind != GAME_SESSION_NORMAL || session->replayPlayback ||
        session->screen == nullptr || session->ownCar == nullptr)
        return Reply(call, msg::CommandForOwnCarRace);
    // The values are taken before the panel opens, so that it starts from the car's present sound.
    // g_garagePanel holds one panel at a time, so opening this one replaces another that is open.
    TakeEngineSoundValues(g_engineSoundEditor, *session->ownCar);
    g_garagePanel = GARAGE_PANEL_ENGINE_SOUND;
}

// The live suspension panel over a race shows the viewed car's axles, and closes.
void LiveSuspensionCommand(const CommandCall& call) {
    if (g_garagePanel == GARAGE_PANEL_LIVE_SUSPENSION) {
        g_garagePanel = GARAGE_PANEL_CLOSED;
        return;
    }
    const GameSession* session = g_gameSession;
    // Asks for less than the engine sound panel: any game with a screen will do, a replay
    // included, because the panel does not need an own car.
    if (session == nullptr || session->screen == nullptr) return Reply(call, msg::LiveSuspensionCommandForRace);
    g_garagePanel = GARAGE_PANEL_LIVE_SUSPENSION;
}

// In the order they are tried; the first one runs "//name". The commands of
// subsystems not built yet join the table with them; until then their words
// go to the admin commands.
constexpr TextCommand kTextCommands[] = {
    {"run", true, RunCommand},
    {"log", false, LogCommand},
    {"exec", true, ExecCommand},
    {"wait", true, WaitCommand},
    {"say", true, SayCommand},
    {"echo", true, EchoCommand},
    {"exit", false, ExitCommand},
    {"entry", false, EntryCommand},
    {"ff", true, ForceFeedbackCommand},
    {"head_tilt", true, HeadTiltCommand},
    {"view", true, ViewCommand},
    {"fov", true, FovCommand},
    {"lateral_shift", true, LateralShiftCommand},
    {"forward_shift", true, ForwardShiftCommand},
    {"vertical_shift", true, VerticalShiftCommand},
    {"wheel_turn", true, WheelTurnCommand},
    {"press", true, PressCommand},
    {"ctrl", true, CtrlCommand},
    {"shift", true, ShiftCommand},
    {"alt", true, AltCommand},
    {"axis", false, AxisCommand},
    {"invert", false, InvertCommand},
    {"button", false, ButtonCommand},
    {"key", false, KeyCommand},
    {"hidetext", true, HideTextCommand},
    {"showmouse", true, ShowMouseCommand},
    {"shifter", true, ShifterCommand},
    {"autoclutch", true, AutoClutchCommand},
    {"ctrlf", true, CtrlFCommand},
    {"altf", true, AltFCommand},
    {"speedreduce", false, SpeedReduceCommand},
    {"reducehalf", false, ReduceHalfCommand},
    {"loadkb", true, LoadSteeringPresetCommand},
    {"savekb", true, SaveSteeringPresetCommand},
    {"car", false, CarCommand},
    {"setup", false, SetupCommand},
    {"colour", false, ColourCommand},
    {"player", true, PlayerCommand},
    {"spec", false, SpecCommand},
    {"join", false, JoinCommand},
    {"leave", false, LeaveCommand},
    {"mp", true, MpCommand},
    {"ai", false, AiCommand},
    {"ready", false, ReadyCommand},
    {"cancel", false, CancelCommand},
    {"clear", false, ClearCommand},
    {"sp", false, SinglePlayerCommand},
    {"spr", true, SprCommand},
    {"mpr", true, MprCommand},
    {"out", false, OutCommand},
    {"o", false, RaceLinkOutCommand},
    {"racelink", false, RaceLinkCommand},
    {"engine_sound", false, EngineSoundCommand},
    {"live_suspension", false, LiveSuspensionCommand},
};

// In a session the line goes to the host, which shows it and passes it on
// (a host handles its own at once); alone it is only shown.
void SendChatLine(const char* text) {
    const ChatPacket packet = BuildChatPacket(text);
    // A host uses the same call as a guest, so its own lines take the same route as everyone
    // else's.
    if (CurrentSessionRole() == SESSION_ROLE_HOST || CurrentSessionRole() == SESSION_ROLE_GUEST)
        return SendImmediateToHost(packet.bytes.data(), static_cast<int32_t>(packet.size));
    AddChatLine(packet.bytes.data(), packet.size, kOwnConnection);
}

void SendTypedChat(const char* text) {
    // A line over the typing limit is dropped here, before the message filter is touched.
    if (!CheckGuestTypingFlood()) return;
    // A line for a RaceLink program stays on this machine.
    if (!IsRaceLinkPrefix(text[0])) g_messageArea.filter = MSGFILTER_ALL;
    // Lines with and without a RaceLink prefix both take this path; the test above decides only
    // whether the message filter goes back to showing all.
    SendChatLine(text);
}

void RunUnknownCommand(const char* line, const CommandCall& call) {
    // The three flags together mean a guest in a running game. A host, a machine outside a game
    // and one playing a replay go on to the admin commands here.
    const MultiplayerState& mp = g_multiplayer;
    // A guest sends the line on, so that its host interprets it.
    if (mp.gameActive && !mp.replayPlaying && !mp.hosting) return SendChatLine(line);
    switch (RunAdminCommand(line, kOwnConnection)) {
    case ADMIN_NOT_A_COMMAND:
        // The line goes out as chat just as it stands, with its slash, so a mistyped command shows
        // up among the messages.
        return SendChatLine(line);
    case ADMIN_DONE:
        return;
    case ADMIN_FAILED: {
        bool known = false;
        // Fills in known, which decides below how a typed command's error is shown: as a system
        // line when the text was recognised, else as a plain line. A script gets the text as its
        // reply in both cases.
        const char* reply = TranslateKnownText(AdminErrorText(), known);
        if (call.fromScript) return ReplyToCommand(reply, true);
        // The cast drops AddSystemLine's result, so that the call can stand in the return of a
        // void function.
        if (known) return static_cast<void>(AddSystemLine(reply, kColourError));
        AddPlainLine(reply, kColourError);
    }
    }
}

} // namespace

std::span<const TextCommand> ProgramTextCommands::Commands() {
    // The table lives as long as the program, so the span stays valid after the call.
    return kTextCommands;
}

void ProgramTextCommands::SendChat(const char* text) {
    // Plain chat passes the flood test and may reset the message filter on this way, which the
    // lines sent by RunUnknownCommand do not.
    SendTypedChat(text);
}

bool ProgramTextCommands::MayAct() {
    // The same test as for typed chat, so commands and chat lines are held to one limit.
    return CheckGuestTypingFlood();
}

void ProgramTextCommands::RunOtherCommand(const char* line, const CommandCall& call) {
    RunUnknownCommand(line, call);
}

} // namespace qv
