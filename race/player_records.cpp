// The player records: filling a player, the car-change packet with its
// enciphered setup, and the records of grid and replay files.
#include "core/car_catalogue.h"
#include "core/crc32.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "core/tea.h"
#include "net/connections.h"
#include "net/store_packets.h"
#include "net/store_send.h"
#include "race/ai/ai_driver.h"
#include "race/ai/ai_knowledge.h"
#include "race/ai_names.h"
#include "race/driver_profile.h"
#include "race/race_state.h"
#include "vehicle/car_choice.h"
#include "vehicle/car_loading.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <cstring>
#include <string>

namespace qv {

namespace {

constexpr uint32_t kSetupBlocks = sizeof(CarSetup) / kTeaBlockSize;
// The cipher handles whole blocks, so a setup size with a remainder would leave its last bytes
// unenciphered; the build stops instead.
static_assert(sizeof(CarSetup) % kTeaBlockSize == 0);

// The setup cipher's key (docs/store-packets.md): obfuscation only, formed
// alike by sender and receiver from the player's record and the check word.
TeaKey CarInfoKey(const PlayerJoinInfo& join, uint32_t check) {
    // The checksum runs over the whole name field, bytes after the terminator included, so both
    // sides must hold the same padding and not just the same text.
    const uint32_t nameCrc = CrcOfBlock(join.name.data(), join.name.size());
    // Flags fill bits 0 to 15, the player id bits 16 to 23 and the body bits 24 to 31: flags
    // 0x0102, id 3 and body 1 give 0x01030102. A change to one of them between enciphering and
    // deciphering gives another key and a garbled setup.
    const uint32_t identity = static_cast<uint32_t>(join.flags) |
                              (static_cast<uint32_t>(join.playerId) << 16) |
                              (static_cast<uint32_t>(join.body) << 24);
    return {nameCrc, identity, check, nameCrc ^ identity ^ check ^ 0x9E3779B9u};
}

// Works in place, each block by itself with the same key, so a second call with `encipher` false
// restores the bytes. The buffer must hold a full CarSetup.
void CipherSetup(uint8_t* bytes, const TeaKey& key, bool encipher) {
    for (uint32_t i = 0; i < kSetupBlocks; ++i) {
        uint8_t* block = bytes + i * kTeaBlockSize;
        if (encipher)
            TeaEncipherBlock(block, block, key);
        else
            TeaDecipherBlock(block, block, key);
    }
}

// The car by its full name with its built-in setup and colour configuration
// of those numbers: a setup number outside the car's is its first, a colour
// number past its count wraps. False without a built-in definition.
bool FillNumbered(PlayerCarChoice& choice, const char* name, int32_t setupIndex, int32_t colourIndex) {
    // The name may be this choice's own (a slot that keeps its car).
    std::array<char, sizeof choice.carName> chosen{};
    CopyStringPadded(chosen.data(), name, chosen.size());
    choice = PlayerCarChoice{};
    // The raw clear covers any padding too, since the setup is later copied, enciphered and
    // written as plain bytes.
    std::memset(static_cast<void*>(&choice.setup), 0, sizeof choice.setup);
    choice.carName = chosen;
    choice.skinPresent = 1; // "DEFAULT"
    const int32_t index = CarIndexForName(choice.carName.data());
    CarDefinition definition;
    // On this return the choice keeps its name, with a zeroed setup and the default colours.
    if (index < 0 || !ReadBuiltInDefinition(index, definition)) return false;
    const auto setups = static_cast<int32_t>(definition.setups.size());
    if (setups > 0) {
        // With 3 setups, index 2 is taken as it is, while 5 and -1 both give setup 0.
        const int32_t chosenSetup = setupIndex >= 0 && setupIndex < setups ? setupIndex : 0;
        choice.setup = definition.setups[static_cast<size_t>(chosenSetup)].setup;
    }
    const auto colours = static_cast<int32_t>(definition.colours.size());
    // With 4 colour configurations, index 6 wraps to 2; a negative index gives the first.
    if (colours > 0) choice.colour = definition.colours[static_cast<size_t>(colourIndex >= 0 ? colourIndex % colours : 0)];
    return true;
}

} // namespace

// Run on records that come from a join request or a file, before their texts are used as C
// strings.
void PlayerJoinInfo::TerminateTexts() {
    name.back() = '\0';
    KeepPlainNameField(helmet.data(), helmet.size(), "helmet");
}

// Builds the record from the settings and the driver profile. The reset leaves the player id at
// its default: the host allocates one for a new join, and SendLocalPlayerChange puts the current
// one back.
void PlayerJoinInfo::FillLocal() {
    *this = PlayerJoinInfo{};
    CopyStringPadded(name.data(), g_settings.plyName, name.size());
    std::memcpy(plate.data(), g_driverProfile.plate.data(), plate.size());
    connectionIndex = static_cast<uint8_t>(g_connections.ownIndex);
    kind = PLAYER_LOCAL_HUMAN;
    flags = ComputePlayerFlags(CarGearboxKind(g_settings.selectedCar));
    if (g_driverProfile.driverPosition != 0) flags |= kPlayerFlagSwapSide;
    body = static_cast<uint8_t>(g_driverProfile.profileValue);
    strategy = {g_settings.fuelStart, g_settings.fuelPit, g_settings.tyreLimit, g_settings.strategy};
    helmet = g_driverProfile.helmet;
    helmet.back() = '\0';
    helmetPresent = helmet[0] != '\0' ? 1 : 0;
}

// An AI gets no plate or helmet of its own, so those fields stay as the reset leaves them. A null
// car name means the selected car, both here and for the strategy lookup.
void PlayerJoinInfo::FillAi(const char* aiName, int32_t number, const char* carName) {
    *this = PlayerJoinInfo{};
    CopyStringPadded(name.data(), aiName, name.size());
    connectionIndex = static_cast<uint8_t>(g_connections.ownIndex);
    kind = PLAYER_LOCAL_AI;
    flags = kPlayerFlagAi;
    body = AiDriverBody(number);
    // Without a knowledge file for the car the AI starts full.
    strategy = {100, 100, kAiTyreLimit, kAiStrategyFlags};
    AiJoinStrategy(carName != nullptr ? carName : g_settings.selectedCar, strategy);
}

void PlayerCarChoice::Fill(const char* name) {
    const ConfigSettings& s = g_settings;
    if (!FillNumbered(*this, name, s.setupIndex, s.coloursIndex)) return;
    // A personal setup or colours by name ("Setup Index " or "Colours Index " -1);
    // one that cannot be read is forgotten and the built-in first stays.
    const char* code = CarCodeForName(carName.data());
    // Loaded into a temporary, so that a failed read cannot leave part of a file in the choice.
    CarSetup personalSetup;
    if (s.setupIndex == -1 && LoadChosenSetupFile(personalSetup, code)) setup = personalSetup;
    ColourConfig personalColours;
    if (s.coloursIndex == -1 && LoadChosenColourFile(personalColours, code)) colour = personalColours;
}

// Starts from the car's first built-in setup and colours, then lets the AI's knowledge file for
// this car overwrite the setup. The file is loaded against the path's loop node count, so without
// a world or a looped path the built-in setup stays.
void PlayerCarChoice::FillForAi(const char* name) {
    FillNumbered(*this, name, 0, 0);
    const DrivePath* path = g_world != nullptr ? g_world->FollowerContext().path : nullptr;
    if (path == nullptr || path->loopNodeCount == 0) return;
    std::string fileName, carCode;
    if (!AiKnowledgeFileNameForCar(carName.data(), fileName, carCode)) return;
    AiKnowledge knowledge;
    if (knowledge.Load(fileName.c_str(), path->loopNodeCount)) knowledge.CopySetupKey(setup);
}

// Lays out the packet as type, player id, check word at byte 4 and the whole choice from byte 8.
// Just the setup inside it is enciphered; the car name and colours stay plain. ApplyCarChange
// reverses this and needs the same `join` values for the key.
void RacePlayer::BuildCarChange(uint8_t* packet, const PlayerCarChoice& choice) const {
    std::memset(packet, 0, kCarInfoSize);
    packet[0] = MPS_CAR_INFO;
    packet[1] = join.playerId;
    const uint32_t check = 0; // single player and the host: 0
    std::memcpy(packet + 4, &check, 4);
    std::memcpy(packet + 8, &choice, sizeof choice);
    CipherSetup(packet + kCarInfoSetupOffset, CarInfoKey(join, check), true);
}

void RacePlayer::ApplyCarChange(const uint8_t* packet) {
    uint32_t check = 0;
    std::memcpy(&check, packet + 4, 4);
    uint8_t choice[sizeof(PlayerCarChoice)];
    std::memcpy(choice, packet + 8, sizeof choice);
    // kCarInfoSetupOffset counts from the packet's start, while this copy begins at byte 8, hence
    // the subtraction. Deciphering the copy leaves the received packet unchanged.
    CipherSetup(choice + (kCarInfoSetupOffset - 8), CarInfoKey(join, check), false);
    std::memcpy(&carChoice, choice, sizeof choice);
    carChoice.carName.back() = '\0';
    KeepPlainNameField(carChoice.colour.name.data(), carChoice.colour.name.size(), "colour");
    changeStatus = static_cast<uint8_t>(changeStatus & ~1u);
    hasChoice = 1;
    skinsLoaded = static_cast<uint8_t>(skinsLoaded & ~kGridSkinCar); // the new choice's skin loads again
}

// Sends the choice without touching carChoice, which ApplyCarChange fills from the packet.
// carChangeSent holds SendPendingCarChange back while this one is under way.
void RacePlayer::SendCarChange(const char* carName) {
    if (CarIndexForName(carName) < 0) return;
    PlayerCarChoice choice;
    if (join.kind == PLAYER_LOCAL_AI)
        choice.FillForAi(carName);
    else
        choice.Fill(carName);
    uint8_t packet[kCarInfoSize];
    BuildCarChange(packet, choice);
    carChangeSent = 1;
    AddStorePacket(packet, kCarInfoSize);
    SendStoreFrame();
}

// The car name is kept on purpose: SendPendingCarChange sees hasChoice at 0 and asks for the same
// car again.
void RacePlayer::ClearCarChoice() {
    carChoice.colour = ColourConfig{};
    std::memset(static_cast<void*>(&carChoice.setup), 0, sizeof carChoice.setup);
    hasChoice = 0;
}

// The order and widths are the file format and must match ReadRecord field by field: 92 bytes come
// before the setup, then the setup and the colours.
void RacePlayer::WriteRecord(DataFile& file, int32_t mode) const {
    WriteDataBytes(file, join.name.data(), 24);
    WriteDataBytes(file, join.plate.data(), 8);
    WriteDataU8(file, join.connectionIndex);
    WriteDataU8(file, join.kind);
    WriteDataU16(file, join.flags);
    WriteDataU8(file, join.body);
    WriteDataU8(file, join.playerId);
    WriteDataU8(file, join.gridIndex);
    WriteDataU8(file, join.notCounted);
    WriteDataBytes(file, join.helmet.data(), 16);
    WriteDataBytes(file, join.strategy.data(), 4);
    WriteDataBytes(file, carChoice.carName.data(), 32);
    if (mode == 0) {
        WriteDataBytes(file, &carChoice.setup, sizeof(CarSetup));
    } else {
        // Mode 2 keeps the setup for the second pass; mode 1 is that pass.
        uint8_t bytes[sizeof(CarSetup)] = {};
        if (mode == 1) {
            std::memcpy(bytes, &savedSetup, sizeof bytes);
            CipherSetup(bytes, CarInfoKey(join, 0), true);
        } else {
            // The write is const for its callers, but the setup must survive until mode 1 writes
            // it. A mode 2 write therefore has to come first, and it puts zeros in the file in the
            // setup's place.
            const_cast<RacePlayer*>(this)->savedSetup = carChoice.setup;
        }
        WriteDataBytes(file, bytes, sizeof bytes);
    }
    carChoice.colour.Write(file);
}

// Reads into a fresh player and replaces this one at the very end, so a short or damaged file
// changes nothing. On success, whatever the file does not hold goes back to its default.
bool RacePlayer::ReadRecord(DataFile& file, int32_t, bool decipher) {
    RacePlayer read;
    ReadDataBytes(file, read.join.name.data(), 24);
    ReadDataBytes(file, read.join.plate.data(), 8);
    read.join.connectionIndex = static_cast<uint8_t>(ReadDataU8(file));
    // The mask keeps the kind within 0 to 3, whatever the file's byte says.
    read.join.kind = static_cast<uint8_t>(ReadDataU8(file) & 3);
    read.join.flags = static_cast<uint16_t>(ReadDataI16(file));
    read.join.body = static_cast<uint8_t>(ReadDataU8(file));
    read.join.playerId = static_cast<uint8_t>(ReadDataU8(file));
    read.join.gridIndex = static_cast<uint8_t>(ReadDataU8(file));
    read.join.notCounted = static_cast<uint8_t>(ReadDataU8(file));
    ReadDataBytes(file, read.join.helmet.data(), 16);
    ReadDataBytes(file, read.join.strategy.data(), 4);
    ReadDataBytes(file, read.carChoice.carName.data(), 32);
    uint8_t setup[sizeof(CarSetup)];
    ReadDataBytes(file, setup, sizeof setup);
    if (!read.carChoice.colour.Read(file) || DataFileFailed(file)) return false;
    // Must come before the name is terminated below: the key is made from the name's raw bytes as
    // written, and cleaning them first could change it.
    if (decipher) CipherSetup(setup, CarInfoKey(read.join, 0), false);
    std::memcpy(&read.carChoice.setup, setup, sizeof setup);
    read.join.name.back() = '\0';
    read.join.TerminateTexts();
    read.carChoice.carName.back() = '\0';
    KeepPlainNameField(read.carChoice.colour.name.data(), read.carChoice.colour.name.size(), "colour");
    // Strategy bytes are capped at 100, so a stored 255 becomes 100.
    for (uint8_t& byte : read.join.strategy) byte = std::min<uint8_t>(byte, 100);
    read.carChoice.skinPresent = 1;
    read.hasChoice = 1;
    *this = read;
    return true;
}

} // namespace qv
