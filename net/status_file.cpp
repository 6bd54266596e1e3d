/*
 * Builds the status text afresh from the session, settings and connection globals each time it is
 * asked for, and writes it to a file named after this copy's role. g_writtenText remembers the
 * last text written, so a caller can compare by StatusFileOutOfDate and call WriteStatusFile only
 * on a change. While a replay plays, nothing is written, deleted or reported as out of date.
 */
#include "net/status_file.h"

#include "core/car_catalogue.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "net/connections.h"
#include "net/multiplayer_state.h"
#include "net/net_session.h"
#include "net/track_choice.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "race/race_setup_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

constexpr const char* kUseMasterWords[] = {"no", "yes", "hidden"};

std::string g_writtenText; // what the file holds

// One "name=value" line. Names that peers chose cannot break a line.
void AddLine(std::string& text, const std::string& name, std::string value) {
    // Compared as unsigned, since a plain char may be signed and letters from 128 up would then
    // count as below 32 and be lost. "A\nB" becomes "AB", which keeps one item on one line.
    std::erase_if(value, [](char c) { return static_cast<unsigned char>(c) < 32; });
    text += name + "=" + value + "\n";
}

const char* SessionStatus() {
    return GameSessionRunning() ? "ingame" : "online";
}

} // namespace

std::string StatusFileName() {
    if (!g_multiplayer.hosting) return "guest.txt";
    // The port the host is bound to (the system's pick for port 0).
    if (HostPort() != 0) return "host" + std::to_string(HostPort()) + ".txt";
    // Named by the port's number, so the port text can never name another folder.
    const char* port = g_settings.gamePort;
    // The digits are tested apart from the number, so "80x" or an empty text gives no name at all,
    // and callers then leave the files alone. "70000" passes this test but fails the range below.
    const bool digitsOnly = port[0] != '\0' && std::all_of(port, port + std::strlen(port),
                                                           [](char c) { return c >= '0' && c <= '9'; });
    const int32_t number = ParseInt(port);
    if (!digitsOnly || number < 0 || number > 65535) return {};
    return "host" + std::to_string(number) + ".txt";
}

std::string StatusFileText() {
    std::string text;
    AddLine(text, "qvr", VersionText());
    if (!g_multiplayer.hosting) {
        AddLine(text, "status", SessionStatus());
        AddLine(text, "joined", g_multiplayer.joinedHostName);
        return text;
    }
    if (!g_multiplayer.gameActive) {
        AddLine(text, "status", "offline");
        return text;
    }
    AddLine(text, "status", SessionStatus());
    // The count includes the host's own connection: 3 connections are 2 guests. The limit below is
    // lowered the same way.
    AddLine(text, "guests", std::to_string(g_connections.count - 1));
    AddLine(text, "maxguests", std::to_string(g_settings.maxConns - 1));
    AddLine(text, "host", g_settings.gameName);
    AddLine(text, "pass", g_settings.gamePass[0] != '\0' ? "yes" : "no");
    AddLine(text, "usemaster", kUseMasterWords[std::clamp(g_settings.connToMaster, 0, 2)]);
    char trackCode[16];
    FormatCurrentTrackCode(trackCode, sizeof trackCode);
    AddLine(text, "trackcfg", trackCode);
    std::string cars;
    // Car n is character n, taken from bit n, lowest first: a value of 5 starts with "101" and
    // goes on with zeros.
    for (int car = 0; car < kCarCount; ++car) cars += (g_settings.mpRules >> car) & 1 ? '1' : '0';
    AddLine(text, "cars", cars);
    AddLine(text, "qual", std::to_string(g_raceSetup.qualifyingMinutes));
    if (g_raceSetup.raceLength > kRaceLengthHoursBase) {
        AddLine(text, "hours", std::to_string(HoursFromLengthCode(g_raceSetup.raceLength)));
    } else {
        AddLine(text, "laps", std::to_string(LapsFromLengthCode(g_raceSetup.raceLength)));
    }
    const int32_t count = std::clamp(g_connections.count, 0, kMaxConnections);
    for (int32_t i = 0; i < count; ++i) AddLine(text, "conn", g_connections.connections[i].playerName);
    return text;
}

void WriteStatusFile() {
    if (g_multiplayer.replayPlaying) return;
    const std::string name = StatusFileName();
    if (name.empty()) return;
    std::FILE* file = platform::OpenFile(name, "wt");
    if (!file) return;
    // Replaced only once the file is open. After a failed open the old text stays, so
    // StatusFileOutOfDate still sees the difference and the write can be tried again.
    g_writtenText = StatusFileText();
    std::fwrite(g_writtenText.data(), 1, g_writtenText.size(), file);
    std::fclose(file);
}

bool StatusFileOutOfDate() {
    return !g_multiplayer.replayPlaying && StatusFileText() != g_writtenText;
}

void DeleteStatusFile() {
    if (g_multiplayer.replayPlaying) return;
    // The name is worked out anew from the hosting flag and the port, so the file must be deleted
    // before either changes, or another name is looked for.
    const std::string name = StatusFileName();
    if (!name.empty()) platform::DeleteFile(name);
    g_writtenText.clear();
}

} // namespace qv
