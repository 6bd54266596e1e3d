/*
 * Lays out a multiplayer host's options from g_settings and handles the clicks on them. Both host
 * screens call AddHostOptionRows in their frames, and it notes whether the host is running so that
 * the click handlers can tell later. Before the start, a stepper click changes g_settings directly
 * within limits; on a running host the steppers, race flags and allowed cars go out as admin
 * command lines instead. ComputeUploadNeed works out whether the connection can carry the position
 * packets, and its verdict travels back through AddUploadCalculator and AddHostOptionRows to the
 * calling screen.
 */
#include "ui/host_option_rows.h"

#include "core/car_catalogue.h"
#include "core/command_origin.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "net/admin_commands.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "race/race_state.h"
#include "ui/car_select_screen.h"
#include "ui/control_list.h"
#include "ui/interface_colours.h"
#include "ui/messages.h"
#include "ui/option_rows.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv {

namespace {

constexpr int32_t kLeastSmoothness = 3;
constexpr int32_t kListedHostSmoothness = 6; // a master server takes fewer packets
constexpr int32_t kLocalHostSmoothness = 12;
constexpr int32_t kMaxAdminSlots = 8;
constexpr float kBytesPerCarPacket = 96;
constexpr float kLeastCustomUpload = 16;
constexpr float kMostCustomUpload = 8192;
// The last index of kConnectionTexts and one past the end of kFixedUploadTexts, so code must rule
// this type out before it looks up a fixed upload.
constexpr int32_t kCustomConnection = 3;
// "Modem Type " keeps the connection type plus 3.
constexpr int32_t kModemTypeBase = 3;

// Holds the addresses of the message variables, so each text is read when a row is drawn and not
// when the table is built.
const char* const* const kConnectionTexts[] = {&msg::HostConnectionModem, &msg::HostConnectionCable512,
                                               &msg::HostConnectionCable1m, &msg::HostConnectionCustom};
// In kbit/s, indexed by connection type. The same strings are shown to the user and parsed by
// ComputeUploadNeed, so each must stay a plain number.
constexpr std::array<const char*, 3> kFixedUploadTexts = {"33.6", "128", "256"};
const char* const* const kHostNoYes[] = {&msg::SmallNo, &msg::SmallYes};

struct RaceFlagRow {
    const char* const* label;
    uint32_t bit;
    const char* word; // the admin command that sets it
};
// The bits are those of both g_settings.mpFlags and g_multiplayer.raceFlags. 4, 8 and 16 have no
// row, so RaceFlagChanged neither compares nor sends them.
constexpr std::array<RaceFlagRow, 7> kRaceFlagRows{{{&msg::HostFlagVote, 1, "vote"},
                                                    {&msg::HostFlagSelect, 2, "select"},
                                                    {&msg::HostFlagMidRace, 32, "midrace"},
                                                    {&msg::SetupPitStopRequired, 64, "mustpit"},
                                                    {&msg::SetupAllowCarReset, 128, "canreset"},
                                                    {&msg::HostFlagCockpit, 256, "fcv"},
                                                    {&msg::HostFlagCruise, 512, "cruise"}}};

// The values are even because the lowest bit carries the direction of the click: 4 lowers the cars
// in a race, 5 raises them. A new row needs the next free even number.
enum StepperValue : int32_t {
    STEP_MAX_GUESTS = 0,
    STEP_ADMIN_SLOTS = 2,
    STEP_MAX_CARS = 4,
    STEP_GUEST_CARS = 6,
    STEP_HOST_CARS = 8,
    STEP_SMOOTHNESS = 10,
};

// The rows were last drawn for a running host (the host options screen):
// their clicks, handled between frames, act on the session.
bool g_rowsRunning = false;

int32_t ConnectionType() {
    return std::clamp(g_settings.modemType - kModemTypeBase, 0, kCustomConnection);
}

// A running host changes its options as its admin command does: the same
// store packet, the same limits sent to the guests, the same status file.
void RunHostCommand(const char* word, const std::string& argument) {
    // The word "carsmax" with the argument "12" gives the line "/carsmax=12". The argument is not
    // limited here.
    const std::string line = std::string("/") + word + "=" + argument;
    RunAdminCommand(line.c_str(), 0, ORIGIN_TYPED);
}

// Stops at both ends instead of wrapping round. It starts from the clamped type, so a stored value
// outside the range is back inside it after one click: 9 reads as type 3, and the left arrow
// stores 5.
void ChangeConnectionType(Screen*, const ControlWord&, const ControlWord& step) {
    const int32_t type = std::clamp(ConnectionType() + (step.As<int32_t>() == 0 ? -1 : 1), 0, kCustomConnection);
    g_settings.modemType = type + kModemTypeBase;
}

void StepperChanged(Screen*, const ControlWord&, const ControlWord& button) {
    ConfigSettings& s = g_settings;
    const int32_t value = button.As<int32_t>();
    // Undoes the packing of StepperValue: 11 splits into step +1 and row 10, the smoothness.
    const int32_t step = (value & 1) != 0 ? 1 : -1;
    const int32_t row = value & ~1;
    // The settings are left alone here; the command gets the wanted new value, which may lie one
    // step outside the limits used further down.
    if (g_rowsRunning) {
        switch (row) {
        // maxConns counts the host as well, while the command takes guests. With maxConns 9, a
        // step up sends 9 - 1 + 1 = 9 guests.
        case STEP_MAX_GUESTS: return RunHostCommand("maxguests", std::to_string(s.maxConns - 1 + step));
        case STEP_ADMIN_SLOTS: return RunHostCommand("adminslots", std::to_string(s.adminSlots + step));
        case STEP_MAX_CARS: return RunHostCommand("carsmax", std::to_string(s.carsInRace + step));
        case STEP_GUEST_CARS: return RunHostCommand("carsguest", std::to_string(s.carsPerGuest + step));
        case STEP_HOST_CARS: return RunHostCommand("carshost", std::to_string(s.carsPerHost + step));
        case STEP_SMOOTHNESS: return RunHostCommand("pps", std::to_string(s.packsPerSec + step));
        default: return;
        }
    }
    switch (row) {
    case STEP_MAX_GUESTS:
        // At least 2 connections: the host and one guest.
        s.maxConns = std::clamp(s.maxConns + step, 2, kMaxConnections);
        // Admin slots must leave one guest place open to others, so a lower guest limit pulls them
        // down too. With maxConns 5 there are 4 guests and at most 3 admin slots.
        s.adminSlots = std::min(s.adminSlots, s.maxConns - 2);
        return;
    case STEP_ADMIN_SLOTS:
        s.adminSlots = std::clamp(s.adminSlots + step, 0, std::min(s.maxConns - 2, kMaxAdminSlots));
        return;
    case STEP_MAX_CARS: s.carsInRace = std::clamp(s.carsInRace + step, 1, kMaxRacePlayers); return;
    // Zero is allowed here and for the host's own cars; StartHostCheck in the setup screen refuses
    // the combination in which nobody could drive.
    case STEP_GUEST_CARS: s.carsPerGuest = std::clamp(s.carsPerGuest + step, 0, kMaxLocalPlayersPerConn); return;
    case STEP_HOST_CARS: s.carsPerHost = std::clamp(s.carsPerHost + step, 0, kMaxLocalPlayersPerConn); return;
    case STEP_SMOOTHNESS:
        // The step may leave the range for a moment: from 3 down to 2, which CapSmoothness turns
        // back into 3.
        s.packsPerSec += step;
        CapSmoothness();
        return;
    default: return;
    }
}

void RaceFlagChanged(Screen*, const ControlWord&, const ControlWord&) {
    // The flag button toggled the setting's bit; the command sets the
    // session's flags alike and tells the guests.
    const auto wanted = static_cast<uint32_t>(g_settings.mpFlags);
    // Sends a command for each bit in which the setting and the session differ, not just for the
    // clicked one. With 65 wanted and 1 in the session, 64 differs and "/mustpit=yes" is run.
    for (const RaceFlagRow& row : kRaceFlagRows)
        if (((wanted ^ g_multiplayer.raceFlags) & row.bit) != 0)
            RunHostCommand(row.word, (wanted & row.bit) != 0 ? "yes" : "no");
}

// The command takes the whole list of cars, not a single change, so the codes of all allowed cars
// are joined with '+'. Mask 5 gives the codes of cars 0 and 2.
void AllowedCarsChanged(Screen*, const ControlWord&, const ControlWord&) {
    auto mask = static_cast<uint32_t>(g_settings.mpRules) & kCarMaskAll;
    if (mask == 0) mask = 1; // car 0 stays allowed
    std::string codes;
    for (int32_t car = 0; car < kCarCount; ++car) {
        if ((mask & (1u << car)) == 0) continue;
        if (!codes.empty()) codes += '+';
        codes += CarCatalogue()[static_cast<size_t>(car)].code;
    }
    RunHostCommand("cars", codes);
}

void AddUploadText(float y, const char* format, float value, RgbColour* style) {
    AddControl(nullptr, 0.3f, y, 0.95f, y + CurrentRowLayout().height, value, format, {}, {}, CTL_FLOAT_TEXT_LEFT,
               style, nullptr);
}

// The calculator's column at x 0.3 from y -0.35; true when the upload is enough.
bool AddUploadCalculator() {
    const float h = CurrentRowLayout().height;
    const UploadNeed need = ComputeUploadNeed(g_settings, HostDrivesNoCars());
    RgbColour* text = &g_interfaceColours.textUnselected;
    float y = -0.35f;
    // ComputeUploadNeed stops early for such an upload and leaves its other figures at zero, so
    // the reason is shown in their place.
    if (need.customOutOfRange) {
        AddUploadText(y, need.customTooLow ? msg::HostUploadAtLeast16 : msg::HostUploadAtMost8192, 0,
                      &g_interfaceColours.buttonRed);
        return false;
    }
    // The total is shown in units of 1024 bytes per second, but the figure per car in plain bytes:
    // 256 kbit/s shows as 32.
    AddUploadText(y, msg::HostUploadAvailable, need.available / 1024, text);
    AddUploadText(y += h, msg::HostUploadPerCar, need.perCar, text);
    AddUploadText(y += h, msg::HostUploadCarCount, need.cars, text);
    AddUploadText(y += h, msg::HostUploadRequired, need.required / 1024, text);
    AddUploadText(y += h, need.enough ? msg::HostUploadOk : msg::HostUploadExceeded, 0,
                  need.enough ? &g_interfaceColours.buttonGreen : &g_interfaceColours.buttonRed);
    return need.enough;
}

// Four rows of five cars in the car grid's order; each code over a flag button.
void AddAllowedCarsGrid(Screen* screen, bool running) {
    const float h = CurrentRowLayout().height;
    for (size_t cell = 0; cell < kCarGridOrder.size(); ++cell) {
        const int32_t car = kCarGridOrder[cell];
        // Cell 7 is column 2 of row 1, so x is 0.3 + 2 * 0.0925 = 0.485. The grid starts 6 rows
        // below -0.35 because the calculator fills up to 5, which leaves one empty.
        const float x = 0.3f + 0.0925f * static_cast<float>(cell % 5);
        const float y = 6 * h - 0.35f + 0.125f * static_cast<float>(cell / 5);
        const bool allowed = (g_settings.mpRules & (1 << car)) != 0;
        RgbColour* style = allowed ? &g_interfaceColours.textSelected : &g_interfaceColours.textUnselected;
        AddPlainControl(nullptr, x, y, x + 0.08f, y + h, {}, CarCatalogue()[static_cast<size_t>(car)].code, -1, {},
                        CTL_STRIP_TEXT, style, nullptr);
        // The button changes the bit in g_settings.mpRules in both modes; the extra handler is
        // passed only for a running host, where the session has to follow. Before the start the
        // mask may become empty, which StartHostCheck refuses.
        AddControl(screen, x, y + h, x + 0.08f, y + 2 * h, &g_settings.mpRules, kHostNoYes, 1 << car,
                   running ? ControlWord(AllowedCarsChanged) : ControlWord(), CTL_FLAG_BUTTON, style,
                   ToggleMaskCallback);
    }
}

} // namespace

// The setting counts as well as the level, because the setup screen must show the effect of
// "dedicated" before OpenHost raises g_hostLevel.
bool HostDrivesNoCars() {
    return g_settings.dedicatedHost != 0 || g_hostLevel != HOST_LEVEL_ORDINARY;
}

UploadNeed ComputeUploadNeed(const ConfigSettings& s, bool noHostCars) {
    UploadNeed need;
    const int32_t type = std::clamp(s.modemType - kModemTypeBase, 0, kCustomConnection);
    float kbits = 0;
    if (type == kCustomConnection) {
        // Text that does not start with a number parses as 0 and so counts as too low. The limits
        // themselves, 16 and 8192, are accepted.
        kbits = std::strtof(s.uploadBandwidth, nullptr);
        need.customTooLow = kbits < kLeastCustomUpload;
        need.customOutOfRange = need.customTooLow || kbits > kMostCustomUpload;
        if (need.customOutOfRange) return need;
    } else {
        kbits = std::strtof(kFixedUploadTexts[static_cast<size_t>(type)], nullptr);
    }
    // 1024 bits per kbit over 8 bits per byte makes 128, so 128 kbit/s gives 16384 bytes per
    // second.
    need.available = kbits * 128;
    need.perCar = static_cast<float>(s.packsPerSec) * kBytesPerCarPacket;
    // Counts connections including the host, so the real number of guests is one less.
    const int32_t guests = s.maxConns;
    const int32_t hostCars = noHostCars ? 0 : s.carsPerHost;
    // The host's cars take their places in the race first; guests' cars share what is left.
    const int32_t onHost = std::min(s.carsInRace, hostCars);
    const int32_t total = std::min(s.carsInRace, hostCars + (guests - 1) * s.carsPerGuest);
    // A host's car is sent to every guest, a guest's car to every guest but its owner. With
    // maxConns 5, one car each and 4 cars in the race, 1 * 4 + 3 * 3 = 13 updates; at smoothness 6
    // that needs 13 * 576 = 7488 bytes per second.
    need.cars = static_cast<float>(onHost * (guests - 1) + (total - onHost) * (guests - 2));
    need.required = need.cars * need.perCar;
    need.enough = need.available >= need.required;
    return need;
}

void CapSmoothness() {
    int32_t& pps = g_settings.packsPerSec;
    // Goes by the visibility setting, not by a live registration, and any value but 0 brings the
    // lower cap. A smoothness of 10 becomes 6 with it and stays 10 without; 0 becomes 3.
    pps = pps > 2 ? std::min(pps, g_settings.connToMaster != 0 ? kListedHostSmoothness : kLocalHostSmoothness)
                  : kLeastSmoothness;
}

float AddHostNameRows(Screen* screen, float y) {
    const float h = CurrentRowLayout().height;
    ConfigSettings& s = g_settings;
    AddOptionTextRow(screen, msg::HostNameLabel, y, s.gameName, sizeof s.gameName, "game_nm");
    AddOptionPasswordRow(screen, msg::HostPasswordLabel, y + h, s.gamePass, sizeof s.gamePass, "game_pw");
    AddOptionPasswordRow(screen, msg::HostAdminPasswordLabel, y + 2 * h, s.gameAdmin, sizeof s.gameAdmin,
                         "admin_pass");
    return 3 * h;
}

bool AddHostOptionRows(Screen* screen, bool running) {
    // Set before any row is added, since StepperChanged gets no other sign of which screen it was
    // clicked on.
    g_rowsRunning = running;
    const OptionRowLayout& l = CurrentRowLayout();
    const float h = l.height;
    ConfigSettings& s = g_settings;
    float y = -0.35f;
    // The connection: arrows step its type; custom asks for the upload.
    AddControl(nullptr, l.labelX0, y, l.labelX1, y + h, {}, msg::HostConnectionLabel, {}, {}, CTL_TEXT,
               &g_interfaceColours.textUnselected, nullptr);
    AddPlainControl(screen, l.valueX0, y, l.valueX0 + 0.05f, y + h, 0, "<", {}, {}, CTL_BUTTON,
                    &g_interfaceColours.textUnselected, ChangeConnectionType);
    AddControl(nullptr, l.valueX0 + 0.05f, y, l.valueX1 - 0.05f, y + h, {}, *kConnectionTexts[ConnectionType()], {},
               {}, CTL_TEXT, &g_interfaceColours.textSelected, nullptr);
    AddPlainControl(screen, l.valueX1 - 0.05f, y, l.valueX1, y + h, 1, ">", {}, {}, CTL_BUTTON,
                    &g_interfaceColours.textUnselected, ChangeConnectionType);
    AddControl(screen, l.helpX0, y, l.helpX1, y + h, msg::HostConnectionLabel, "?", "modem_type", {},
               CTL_HELP_BUTTON, &g_interfaceColours.textUnselected, OpenHelpTopicCallback);
    y += h;
    if (ConnectionType() == kCustomConnection) {
        AddOptionPlainTextRow(screen, msg::HostMaxUploadLabel, y, s.uploadBandwidth, sizeof s.uploadBandwidth,
                              "upload_bw");
    } else {
        // Static, so the pointer given to the control stays valid after this function returns.
        static char uploadText[48];
        std::snprintf(uploadText, sizeof uploadText, msg::HostUploadText,
                      kFixedUploadTexts[static_cast<size_t>(ConnectionType())]);
        AddControl(nullptr, l.labelX0, y, l.valueX1, y + h, {}, uploadText, {}, {}, CTL_TEXT_NO_BOX,
                   &g_interfaceColours.textUnselected, nullptr);
    }
    y += 2 * h;

    AddOptionStepperRow(screen, msg::HostMaxGuests, "%d", y, STEP_MAX_GUESTS, s.maxConns - 1, StepperChanged,
                        "max_guests");
    AddOptionStepperRow(screen, msg::HostAdminSlots, "%d", y += h, STEP_ADMIN_SLOTS, s.adminSlots, StepperChanged,
                        "admin_slots");
    AddOptionStepperRow(screen, msg::HostMaxCarsInRace, "%d", y += h, STEP_MAX_CARS, s.carsInRace, StepperChanged,
                        "max_cars");
    AddOptionStepperRow(screen, msg::HostMaxCarsPerGuest, "%d", y += h, STEP_GUEST_CARS, s.carsPerGuest,
                        StepperChanged, "guest_cars");
    y += h;
    // The notice takes the same row as the stepper, so the rows below stay in place when
    // "dedicated" is switched.
    if (HostDrivesNoCars())
        AddControl(nullptr, l.labelX0, y, l.valueX1, y + h, {}, msg::HostDedicatedNoCars, {}, {}, CTL_TEXT_NO_BOX,
                   &g_interfaceColours.textUnselected, nullptr);
    else
        AddOptionStepperRow(screen, msg::HostMaxCarsOnHost, "%d", y, STEP_HOST_CARS, s.carsPerHost, StepperChanged,
                            "host_cars");
    AddOptionStepperRow(screen, msg::HostSmoothness, "%d", y += h, STEP_SMOOTHNESS, s.packsPerSec, StepperChanged,
                        "max_packs");

    const bool uploadOk = AddUploadCalculator();

    y += 2 * h;
    // Display only on a running host, because the setting is turned into a host level once, as the
    // host opens.
    if (running)
        AddOptionInfoRow(screen, msg::HostDedicated, y, s.dedicatedHost != 0 ? msg::SmallYes : msg::SmallNo,
                         "ded_host");
    else
        AddOptionCycleRow(screen, msg::HostDedicated, y, &s.dedicatedHost, 2, kHostNoYes, nullptr, "ded_host");
    for (const RaceFlagRow& row : kRaceFlagRows)
        AddOptionFlagRow(screen, *row.label, y += h, &s.mpFlags, static_cast<int32_t>(row.bit), kHostNoYes,
                         running ? RaceFlagChanged : nullptr);

    AddAllowedCarsGrid(screen, running);
    // The setup screen uses this to decide whether to ask before starting; the options screen
    // ignores it.
    return uploadOk;
}

} // namespace qv
