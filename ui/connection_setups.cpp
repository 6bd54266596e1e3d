/*
 * Offers the own setup by packet, and saves another driver's setup in two steps. The first step
 * copies setup and car name into a file-wide buffer and opens a name entry; the second runs when
 * the name is typed and writes that copy to disk. The connection id travels through the entry and
 * is looked up again afterwards, because the connection may have left meanwhile.
 */
#include "ui/connection_setups.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/message_lines.h"
#include "core/message_table.h"
#include "core/messages.h"
#include "core/screen.h"
#include "core/string_helpers.h"
#include "net/connections.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "platform/files.h"
#include "race/messages.h"
#include "race/race_state.h"
#include "ui/garage_lists.h"
#include "ui/messages.h"
#include "ui/text_entry_dialog.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"

#include <array>
#include <string>

namespace qv {

namespace {

constexpr int32_t kSetupNameLength = 16;

// The setup being saved, copied when the name was asked: the car may leave meanwhile.
struct ReceivedSetup {
    CarSetup setup{};
    std::array<char, 32> carName{};
};
// Holds one setup at a time: asking again before the name is typed replaces it.
ReceivedSetup g_receivedSetup;

} // namespace

void SendSetupToConn(int32_t connectionIndex) {
    if (connectionIndex < 0 || connectionIndex >= g_connections.count) return;
    const uint8_t packet[4] = {MPS_SETUP_SENT, static_cast<uint8_t>(connectionIndex), 0, 0};
    AddStorePacket(packet, sizeof packet);
    SendStoreFrame();
    AddSystemLine(msg::SetupSentInfo, kColourInfo);
}

void AskSaveDriverSetup(Screen* screen, uint8_t connectionId) {
    const int32_t index = FindConnIndexById(connectionId);
    const RacePlayer* player =
        index >= 0 ? FindConnectionPlayer(g_connections.connections[static_cast<size_t>(index)]) : nullptr;
    if (player == nullptr || player->car == nullptr || player->car->setup == nullptr) {
        // A player with no car and a car with no setup give the same message; only a missing
        // connection or player gives the other one.
        AddSystemLine(player == nullptr ? msg::DriverNotFound : msg::DriverCarNotFound, kColourInfo);
        return;
    }
    g_receivedSetup.setup = *player->car->setup;
    g_receivedSetup.carName = player->carChoice.carName;
    OpenTextEntry(screen, SaveDriverSetup, msg::SetupSaveNameTitle, kSetupNameLength, connectionId, "", 0,
                  ENTRY_FILE_NAME, nullptr);
}

void SaveDriverSetup(Screen* screen, const char* name, int32_t connectionId) {
    const char* code = CarCodeForName(g_receivedSetup.carName.data());
    // An unknown car or an empty name ends the save without a message.
    if (code == nullptr || name == nullptr || name[0] == '\0') return;
    const std::string path = SetupFilePath(code, name);
    if (path.empty()) return ShowScreenMessage(screen, msg::CommandNameTooLong);
    platform::CreateFolders("data\\setups"); // a fresh game folder has none yet
    bool nameUsed = false;
    const CarSetup setup = g_receivedSetup.setup;
    // The result alone does not tell a taken name from a failed write, so nameUsed separates them:
    // the first is shown over the screen, the second goes to the message lines.
    if (!WriteFileUnderFreeName(path, [&](const char* to) { return setup.SaveFile(to, nullptr); }, nameUsed)) {
        if (nameUsed)
            ShowScreenMessage(screen, GetNumberedText(MSGNUM_NAME_USED));
        else
            AddSystemLine(msg::SetupCouldNotSave, kColourError);
        return;
    }
    AddSystemLine(msg::GarageSavedSetup, kColourInfo);
    const int32_t index = FindConnIndexById(static_cast<uint8_t>(connectionId));
    // Clearing the flag turns the list's button for this connection back from taking to offering.
    // If the connection has left, the file stays saved and only this step is skipped.
    if (index >= 0) g_connections.connections[static_cast<size_t>(index)].sentSetup = 0;
}

} // namespace qv
