/*
 * Lets one copy of the program listen for files that other copies pass on, and answers every
 * message with a number. The main loop polls the server, each message is judged by
 * HandleFileFromOtherInstance, and an accepted replay is left in g_pendingReplay.
 */
#include "app/instance_hand_over.h"

#include "app/command_line.h"
#include "app/shell_file.h"
#include "core/file_names.h"
#include "core/string_helpers.h"
#include "platform/single_instance.h"
#include "ui/entry_screen.h"
#include "ui/garage_lists.h"

#include <string>

namespace qv {

namespace {

platform::InstanceServer g_instanceServer;

// The kind a message names, even when the rest of it cannot be read.
int32_t KindNamed(std::string_view message) {
    // The kind is the single digit after the prefix: "file 2" gives 2, while a bare "file " or a
    // non-digit gives 0.
    constexpr std::string_view kPrefix = "file ";
    if (message.size() <= kPrefix.size() || message.substr(0, kPrefix.size()) != kPrefix) return 0;
    const char digit = message[kPrefix.size()];
    return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

} // namespace

bool StartInstanceServer() {
    switch (g_instanceServer.Start()) {
    case platform::InstanceStart::Listening:
        return false;
    case platform::InstanceStart::AlreadyRunning:
        return true;
    case platform::InstanceStart::Failed:
        break;
    }
    // The server could not start, so a search for a running copy decides the answer. If none is
    // found, this copy runs on without listening.
    return platform::FindRunningInstance();
}

bool InstanceServerListening() {
    return g_instanceServer.IsListening();
}

void StopInstanceServer() {
    g_instanceServer.Stop();
}

void PollInstanceServer() {
    std::string message;
    // Several messages waiting are all answered in one pass, each before the next is fetched.
    while (g_instanceServer.IsListening() && g_instanceServer.Poll(message))
        g_instanceServer.Reply(std::to_string(HandleFileFromOtherInstance(message)));
}

int32_t HandleFileFromOtherInstance(std::string_view message) {
    int32_t kind = 0;
    std::string name;
    const bool readable = ParseHandOverMessage(message, kind, name);
    if (!readable) kind = KindNamed(message);
    // A setup handed over lands in data\setups: an open garage lists it.
    if (kind == PENDING_SETUP) RefreshGarageFileLists();
    if (kind != PENDING_SINGLE_REPLAY && kind != PENDING_MULTI_REPLAY) return HANDOVER_IGNORED;
    // Being busy is tested before the name, so an unreadable replay message also gets the busy
    // answer while no replay can start.
    if (!CanStartReplay()) return HANDOVER_BUSY;
    if (!readable || !IsPlainFileName(name, sizeof g_pendingReplay.name)) return HANDOVER_NAME_UNREADABLE;
    CopyStringPadded(g_pendingReplay.name, name.c_str(), sizeof g_pendingReplay.name);
    g_pendingReplay.kind = kind;
    return HANDOVER_PLAYING;
}

} // namespace qv
