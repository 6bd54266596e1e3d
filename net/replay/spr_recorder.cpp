/*
 * Records a running single-player race into one temporary replay file, which the save functions
 * can then give a lasting name. A single shared recording object carries the open file and what
 * closing will need; the record writers do nothing while it is not open. The header is laid down
 * twice over the same bytes: at the start with zeros for the results, at closing with real results
 * and the enciphered player records. In between, control changes, sync hashes and packets are
 * appended in the order they are made. A failed write clears the open flag, so code that keeps
 * writing must look at it again.
 */
#include "net/replay/spr_recorder.h"

#include "core/car_catalogue.h"
#include "core/crc32.h"
#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/game_clock.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/text_codes.h"
#include "net/connections.h"
#include "net/messages.h"
#include "net/multiplayer_state.h"
#include "net/replay/replay_save.h"
#include "net/replay/replay_skin_list.h"
#include "net/replay/spr_format.h"
#include "net/track_choice.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/layout_file.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv {

namespace {

// State that outlives a single call while a race records. The open flag is cleared before the file
// is closed, both on failure and on a normal end, so a late writer finds nothing to write to.
struct SprRecording {
    DataFile file;
    bool open = false;
    // The race step at the start, subtracted from the current step to get the frame count stored
    // in the header.
    int32_t startStep = 0;
    int32_t playerCount = 0;              // the player records written at the start
    std::vector<uint8_t> enciphered;      // those records with their setups enciphered
    int32_t stepScopes = 0;               // SprStepScope depth
};

SprRecording g_sprRecording;

std::string SprPath(const std::string& name) {
    return MakeDataPath(kSprFolder, name, kSprExtension);
}

// A write that failed ends the recording: the message, the file deleted.
bool RecordingWritable() {
    // Called after a group of writes rather than after each one. False means that nothing is
    // recording any more, whether it ended just now or earlier, so a caller must not touch the
    // file afterwards.
    SprRecording& rec = g_sprRecording;
    if (!rec.open) return false;
    if (!DataFileFailed(rec.file)) return true;
    rec.open = false;
    CloseDataFile(rec.file); // abandons the temporary file
    platform::DeleteFile(SprPath(kSprTempName));
    AddSystemLinePair(msg::SprWriteFailed, PathForMessage(SprPath(kSprTempName)).c_str(), kColourError);
    LogF("replay : recording stopped, %s could not be written", PathForMessage(SprPath(kSprTempName)).c_str());
    return false;
}

// The frame of a record made now: packets made between race steps belong to
// the step before (see SprStepScope).
uint32_t RecordFrame(bool betweenSteps) {
    // Only the low 16 bits are kept, so step 65541 is stored as frame 5. A reader has to rebuild
    // the full step from the step of the record before, which works because records are appended
    // in race order.
    const int32_t step = RaceStepCount() - (betweenSteps ? 1 : 0);
    return static_cast<uint32_t>(step) & 0xFFFF;
}

// The four bytes that open a record: two of frame, one of kind and one of argument. The argument's
// meaning depends on the kind: a slot for controls, a byte length for packets, 0 for sync and end.
void WriteRecordHeader(DataFile& file, uint32_t frame, uint8_t kind, uint8_t argument) {
    WriteDataU16(file, frame);
    WriteDataU8(file, kind);
    WriteDataU8(file, argument);
}

// Shared by store and immediate packets, which differ only in kind. The length check comes before
// the first write, so a refused packet leaves no half record in the file.
void WritePacketRecord(uint8_t kind, const void* packet, uint32_t length, bool betweenSteps) {
    if (!g_sprRecording.open) return;
    if (length == 0 || length > kSprMaxPacketLength) {
        LogF("replay : packet of %u bytes not recorded", length);
        return;
    }
    DataFile& file = g_sprRecording.file;
    // The length travels in the one-byte argument, so the upper bound above must stay within a
    // byte or the cast would cut it and a reader would lose its place.
    WriteRecordHeader(file, RecordFrame(betweenSteps), kind, static_cast<uint8_t>(length));
    WriteDataBytes(file, packet, length);
    RecordingWritable();
}

// Searches from the highest slot down, so with local humans in slots 0 and 2 the answer is 2.
// Without one it is -1, which callers must test before indexing the players.
int32_t LastLocalHuman(const RaceState& race) {
    for (int32_t slot = race.playerCount - 1; slot >= 0; --slot) {
        if (race.players[static_cast<size_t>(slot)].join.kind == PLAYER_LOCAL_HUMAN) return slot;
    }
    return -1;
}

// A fixed field of raw bytes, zero-padded (the track code fills all four).
void WriteRawField(DataFile& file, const char* text, size_t n) {
    // Text longer than n is cut and then has no terminator, so a reader must go by the field's
    // size.
    std::vector<char> field(n, '\0');
    std::copy_n(text, std::min(std::strlen(text), n), field.begin());
    WriteDataBytes(file, field.data(), n);
}

// Minutes, seconds, hundredths and a zero byte.
void WriteLapTime(DataFile& file, int32_t hundredths) {
    // A negative time, meaning no lap, is stored as 0. Example: 8345 hundredths gives 8345 / 6000
    // = 1 minute, 83 % 60 = 23 seconds and 45 hundredths. Minutes stop at 255 to fit their byte.
    const int32_t time = std::max(hundredths, 0);
    WriteDataU8(file, static_cast<uint32_t>(std::min(time / 6000, 255)));
    WriteDataU8(file, static_cast<uint32_t>(time / 100 % 60));
    WriteDataU8(file, static_cast<uint32_t>(time % 100));
    WriteDataU8(file, 0);
}

// Gives -1 both for no slot and for a slot without a car, so the result of LastLocalHuman can be
// passed straight in. WriteTimes takes only values above 0 as a lap.
int32_t BestLapOfSlot(const RaceState& race, int32_t slot) {
    if (slot < 0) return -1;
    const CarObject* car = race.players[static_cast<size_t>(slot)].car;
    return car != nullptr ? car->race.bestLap : -1;
}

// Both branches must fill the same 18 bytes, because the fields after them sit at fixed offsets:
// two bytes and four times of four bytes in hot-lap mode, otherwise two bytes, one time and 12
// zeros.
void WriteTimes(DataFile& file, const RaceState& race, int32_t slot) {
    if (race.hotLapMode != 0) {
        // The clamp keeps the count in step with the four time fields; entries from count on are
        // written as 0 and not read from the race.
        const int32_t count = std::clamp(race.bestTimingCount, 0, 4);
        WriteDataU8(file, static_cast<uint32_t>(std::clamp(race.bestLapNumber, 0, 255)));
        WriteDataU8(file, static_cast<uint32_t>(count));
        for (int32_t i = 0; i < 4; ++i) WriteLapTime(file, i < count ? race.bestTimes[static_cast<size_t>(i)] : 0);
        return;
    }
    const int32_t best = BestLapOfSlot(race, slot);
    WriteDataU8(file, 0);
    WriteDataU8(file, best > 0 ? 1 : 0);
    WriteLapTime(file, best > 0 ? best : 0);
    WriteDataZeros(file, 12);
}

// Slot -1 falls back to the player name in the settings. The buffer starts zeroed and one byte
// less than its size is passed on, which keeps room for the terminator.
std::string DriverNameOf(const RaceState& race, int32_t slot) {
    const char* name = slot >= 0 ? race.players[static_cast<size_t>(slot)].join.name.data() : g_settings.plyName;
    char stripped[32] = {};
    StripColourCodes(stripped, name, sizeof stripped - 1, 0);
    return stripped;
}

// Chains the seed, frame count, player count and best lap of the local driver through the CRC. The
// seed and frames passed in must be the ones stored in the header, or the word would not match its
// own file.
uint32_t ValidationWord(uint32_t seed, uint32_t frames, const RaceState& race) {
    // Our own mark of a closed recording; playback does not check it.
    uint32_t crc = CrcAddU32(seed, frames);
    crc = CrcAddU32(crc, static_cast<uint32_t>(race.playerCount));
    return CrcAddU32(crc, static_cast<uint32_t>(BestLapOfSlot(race, LastLocalHuman(race))));
}

// Offsets 8 to 63: the race settings, version, track code and name.
void WriteHeaderSettings(DataFile& file, const RaceState& race) {
    WriteDataU8(file, kSprFormat);
    WriteDataU8(file, static_cast<uint32_t>(g_singlePlayerLimit));
    WriteDataU8(file, race.startLightSeconds);
    WriteDataU8(file, g_sessionKind == SESSION_QUALIFY ? race.qualifyMinutes : 0);
    WriteDataU8(file, race.raceLength);
    WriteDataU8(file, race.aiSkill);
    WriteDataU8(file, race.wind);
    WriteDataU8(file, race.hotLapMode);
    WriteDataString(file, VersionText(), 8);
    char code[16] = {};
    FormatCurrentTrackCode(code, sizeof code);
    WriteRawField(file, code, 4);
    const int32_t human = LastLocalHuman(race);
    const CarObject* car = human >= 0 ? race.players[static_cast<size_t>(human)].car : nullptr;
    // Mass and restriction are stored for hot laps only. Both branches write four bytes, so the
    // track name starts at offset 32 either way.
    if (race.hotLapMode != 0 && car != nullptr) {
        WriteDataU8(file, car->appliedMass);
        WriteDataU8(file, car->appliedRestriction);
        WriteDataU16(file, 0);
    } else {
        WriteDataU32(file, 0);
    }
    // The race's track, else the loaded world's (a race set up without a name).
    const char* track = race.trackName[0] != '\0'                      ? race.trackName.data()
                        : g_world != nullptr && g_world->trackName[0] != '\0' ? g_world->trackName.data()
                                                                           : g_settings.mapName;
    WriteDataString(file, track, 32);
}

// Offsets 64 to 191, written again when the recording closes.
void WriteSprHeaderResults(DataFile& file, const RaceState& race, uint32_t frames) {
    // Runs from offset 64 for exactly 128 bytes, the gap StartSprRecording leaves zeroed. Changing
    // the size of a field here means changing that gap too, or the seed after it would move.
    const int32_t human = LastLocalHuman(race);
    const std::string driver = DriverNameOf(race, human);
    WriteDataString(file, driver.c_str(), 32);
    WriteDataString(file, human >= 0 ? race.players[static_cast<size_t>(human)].carChoice.carName.data() : "", 32);
    WriteDataU8(file, static_cast<uint32_t>(race.config));
    WriteDataU8(file, static_cast<uint32_t>(race.reversed));
    WriteDataU8(file, static_cast<uint32_t>(race.lighting));
    WriteDataU8(file, static_cast<uint32_t>(g_sprRecording.playerCount));
    WriteDataU16(file, human >= 0 ? race.players[static_cast<size_t>(human)].join.flags : 0);
    WriteTimes(file, race, human);
    WriteDataU32(file, g_multiplayer.raceFlags);
    WriteDataU32(file, frames);
    const Conn* own = OwnConn();
    WriteDataString(file, own != nullptr ? own->playerName : "", 32);
}

// Offsets 192 on: seed, validation word, skins, start places, players.
void WriteSprHeaderTail(DataFile& file, const RaceState& race, uint32_t seed, uint32_t validation,
                        const std::vector<uint8_t>& playerRecords) {
    WriteDataU32(file, seed);
    WriteDataU32(file, validation);
    // Unused entries are zero-filled, so this block has the same size at the start and at closing
    // even if the skin list has grown in between.
    const int32_t skins = std::min(g_replaySkins.count, kSprSkinEntries);
    for (int32_t i = 0; i < kSprSkinEntries; ++i) {
        if (i < skins)
            WriteDataBytes(file, &g_replaySkins.entries[static_cast<size_t>(i)], sizeof(ReplaySkinEntry));
        else
            WriteDataZeros(file, sizeof(ReplaySkinEntry));
    }
    WriteDataU32(file, 0);
    WriteDataU32(file, static_cast<uint32_t>(g_worldStartPlaces));
    // Uses the count saved at the start, not the race's current one: the tail is rewritten in
    // place with the layout body right behind it, so its length must not change.
    for (int32_t slot = 0; slot < g_sprRecording.playerCount; ++slot) {
        for (const int32_t word : race.startPositions[static_cast<size_t>(slot)])
            WriteDataU32(file, static_cast<uint32_t>(word));
    }
    WriteDataBytes(file, playerRecords.data(), playerRecords.size());
}

} // namespace

bool StartSprRecording() {
    SprRecording& rec = g_sprRecording;
    // An earlier recording is completed first, because it uses the same path that is deleted and
    // created again below.
    if (rec.open) CloseSprFile();
    if (g_raceState == nullptr) return false;
    const RaceState& race = *g_raceState;
    // A recording that fails must not leave the last one to be saved in its place.
    const std::string path = SprPath(kSprTempName);
    platform::DeleteFile(path);
    if (!EnsureDataFolder("spr") || !CreateDataFile(rec.file, nullptr, path.c_str(), kSprMagic, kSprVersion)) {
        AddSystemLine(msg::CouldNotCreateSpr, kColourError);
        return false;
    }
    // Set before the header is written, since RecordingWritable reports false for a recording that
    // is not open, and WriteSprHeaderTail reads the player count from here.
    rec.open = true;
    rec.startStep = race.step;
    rec.playerCount = race.playerCount;
    rec.stepScopes = 0;
    // The setups stay out of the file until it is closed; the enciphered
    // records are made now, from the setups the race starts with.
    DataFile image;
    CreateDataImage(image, 0);
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = g_raceState->players[static_cast<size_t>(slot)];
        player.WriteRecord(image, 2);
        player.WriteRecord(image, 1);
    }
    // Each slot's two forms alternate in the image: split them.
    const size_t recordBytes = race.playerCount > 0 ? (image.buffer.size() - 8) / race.playerCount / 2 : 0;
    rec.enciphered.clear();
    std::vector<uint8_t> zeroed;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        const uint8_t* plain = image.buffer.data() + 8 + recordBytes * 2 * static_cast<size_t>(slot);
        zeroed.insert(zeroed.end(), plain, plain + recordBytes);
        rec.enciphered.insert(rec.enciphered.end(), plain + recordBytes, plain + 2 * recordBytes);
    }
    DataFile& file = rec.file;
    WriteHeaderSettings(file, race);
    WriteDataZeros(file, 128); // offsets 64 to 191: written when the recording closes
    WriteSprHeaderTail(file, race, 0, 0, zeroed);
    WriteLayoutBody(file, false);
    if (!RecordingWritable()) return false;
    LogF("replay : recording %s", PathForMessage(path).c_str());
    return true;
}

bool SprRecordingActive() {
    return g_sprRecording.open;
}

int32_t SprRecordedSteps() {
    // A recording begun at step 40 gives 60 at step 100. It also gives 0 once the race state is
    // gone, even if the file is still open.
    return g_sprRecording.open && g_raceState != nullptr ? g_raceState->step - g_sprRecording.startStep : 0;
}

void WriteSprControls(int32_t slot, const SprControlChange* changes, int32_t count) {
    if (!g_sprRecording.open || count <= 0 || count > kSprControlChannels) return;
    DataFile& file = g_sprRecording.file;
    WriteRecordHeader(file, RecordFrame(false), SPR_CONTROLS, static_cast<uint8_t>(slot));
    for (int32_t i = 0; i < count; ++i) {
        // Only the first change carries the count; the others have 0 in that byte. Three changes
        // give 3, 0, 0, each followed by a channel and a 16-bit value, so the record takes 4 + 3 *
        // 4 = 16 bytes.
        WriteDataU8(file, i == 0 ? static_cast<uint32_t>(count) : 0);
        WriteDataU8(file, changes[i].channel);
        WriteDataU16(file, changes[i].value);
    }
    RecordingWritable();
}

void WriteSprSyncCheck(uint32_t hash) {
    if (!g_sprRecording.open) return;
    WriteRecordHeader(g_sprRecording.file, RecordFrame(false), SPR_SYNC, 0);
    WriteDataU32(g_sprRecording.file, hash);
    RecordingWritable();
}

void RecordSprStep(RaceState& race) {
    if (!g_sprRecording.open) return;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        if (player.car == nullptr) continue;
        SprControlChange changes[kSprControlChannels];
        int32_t count = 0;
        for (int32_t channel = 0; channel < kSprControlChannels; ++channel) {
            const uint16_t value = player.car->controls[static_cast<size_t>(channel)];
            // A reference, so storing the new value below moves the slot's baseline. A control
            // held steady is therefore written once, when it changes, and not at every step.
            uint16_t& recorded = player.recordedControls[static_cast<size_t>(channel)];
            if (value == recorded) continue;
            changes[count++] = {static_cast<uint8_t>(channel), value};
            recorded = value;
        }
        if (count > 0) WriteSprControls(slot, changes, count);
    }
    // Comes after the loop, so the hash follows the step's control changes in the file. Step 0
    // passes the test as well.
    if ((race.step & kSprSyncMask) == 0) WriteSprSyncCheck(race.HashCarPositions());
}

void TakeSprRecordedControls(RaceState& race) {
    if (!g_sprRecording.open) return;
    for (int32_t slot = 0; slot < race.playerCount; ++slot) {
        RacePlayer& player = race.players[static_cast<size_t>(slot)];
        // Whatever changed a channel since RecordSprStep is absorbed here without a record. If a
        // channel was recorded as 10 and is 12 now, 12 becomes the baseline and the next step
        // writes it only if it differs from 12.
        if (player.car != nullptr) player.recordedControls = player.car->controls;
    }
}

SprStepScope::SprStepScope() {
    // A depth and not a flag, so that leaving an inner scope does not end the outer one. It is
    // counted whether or not a recording is open.
    ++g_sprRecording.stepScopes;
}
SprStepScope::~SprStepScope() {
    --g_sprRecording.stepScopes;
}

void WriteSprGamePacket(const void* packet, uint32_t length) {
    // Depth 0 means the packet was made between steps. With RaceStepCount() at 100 it gets frame
    // 99, while the same packet inside a scope gets frame 100.
    WritePacketRecord(SPR_STORE, packet, length, g_sprRecording.stepScopes == 0);
}

void WriteSprImmediatePacket(const void* packet, uint32_t length) {
    WritePacketRecord(SPR_IMMEDIATE, packet, length, g_sprRecording.stepScopes == 0);
}

void CloseSprFile() {
    SprRecording& rec = g_sprRecording;
    if (!rec.open) return;
    if (g_raceState == nullptr) {
        // The race went first: nothing to complete the header from.
        rec.open = false;
        CloseDataFile(rec.file);
        platform::DeleteFile(SprPath(kSprTempName));
        return;
    }
    const RaceState& race = *g_raceState;
    DataFile& file = rec.file;
    const uint32_t hash = race.HashCarPositions();
    WriteSprSyncCheck(hash);
    // The sync write may have failed, and then the file is already closed and deleted; going on
    // would write to a closed file.
    if (!rec.open) return;
    WriteRecordHeader(file, RecordFrame(false), SPR_END, 0);
    const uint32_t frames = static_cast<uint32_t>(race.step - rec.startStep);
    const uint32_t seed = NextFrameSeed(g_gameClock.seed);
    // From here on the start's header is overwritten in place. The results and the tail must come
    // out as long as they were then, or they would run into the layout body and the records behind
    // it.
    SeekDataFileWrite(file, kSprResultsOffset);
    WriteSprHeaderResults(file, race, frames);
    WriteSprHeaderTail(file, race, seed, ValidationWord(seed, frames, race), rec.enciphered);
    SeekDataFileWrite(file, kDataFileEnd);
    // One check covers the end record and the whole rewritten header.
    if (!RecordingWritable()) return;
    rec.open = false;
    // Closing can still fail. RecordingWritable would return at once now that the open flag is
    // cleared, so the deletion and the message are done here.
    if (!CloseDataFile(file)) {
        platform::DeleteFile(SprPath(kSprTempName));
        AddSystemLinePair(msg::SprWriteFailed, PathForMessage(SprPath(kSprTempName)).c_str(), kColourError);
        return;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    LogF("replay : recorded %s to step %d hash %s", kSprTempName, race.step, hex);
}

void StopReplayRecording() {
    CloseSprFile();
}

std::string MakePlainReplayName(const char* name) {
    const std::string original = name != nullptr ? name : "";
    std::string plain = original;
    for (size_t i = 0; i < plain.size(); ++i) {
        // Unsigned, so bytes from 128 up are not taken for control characters on platforms where
        // char is signed.
        const auto c = static_cast<unsigned char>(plain[i]);
        // Looks back into the original, not the copy being changed: in "..x" the first dot is
        // already '_' in the copy, and the second would slip through. The result is "__x", and
        // "a..b" becomes "a._b".
        const bool dotted = c == '.' && (i == 0 || original[i - 1] == '.');
        if (c < 32 || c == 127 || dotted || EscapeLetterFor(static_cast<char>(c)) != 0) plain[i] = '_';
    }
    return plain;
}

bool SaveSprAs(const char* name, bool replace, std::string* savedName) {
    static const ReplaySaveKind kSpr{SprPath, kSprTempName, msg::CouldNotRenameSpr, msg::SavedSpReplay};
    return SaveReplayFileAs(kSpr, name, replace, savedName);
}

std::string GenerateReplayName() {
    // Reads the live race, so the call has to come before the race state goes; without it the name
    // falls back to the fixed driver text and has no time or status.
    const RaceState* race = g_raceState;
    const int32_t human = race != nullptr ? LastLocalHuman(*race) : -1;
    std::string driver;
    if (race != nullptr && human >= 0)
        driver = DriverNameOf(*race, human);
    else
        driver = "Ply Name "; // no local driver: the setting's key names the file
    char code[16] = {};
    FormatCurrentTrackCode(code, sizeof code);
    const char* carName = race != nullptr && human >= 0 ? race->players[static_cast<size_t>(human)].carChoice.carName.data()
                                                        : "";
    const char* carCode = CarCodeForName(carName);
    // A car without a known code adds nothing, which leaves the name ending in an underscore
    // before the suffix.
    std::string name = driver + "_" + code + "_" + (carCode != nullptr ? carCode : "");
    if (race != nullptr && race->bestLapNumber > 0 && race->bestTimingCount > 0) {
        // Picks the last filled time: a count of 3 reads entry 2. The clamp keeps a larger count
        // inside the four entries.
        const int32_t best = race->bestTimes[static_cast<size_t>(std::clamp(race->bestTimingCount, 1, 4) - 1)];
        char suffix[24];
        // Seconds and hundredths are padded to two digits, so 6105 becomes "_10105": 1 minute, 01
        // seconds, 05 hundredths.
        std::snprintf(suffix, sizeof suffix, "_%d%02d%02d", best / 6000, best / 100 % 60, best % 100);
        name += suffix;
    } else if (race != nullptr && human >= 0) {
        const CarObject* car = race->players[static_cast<size_t>(human)].car;
        // The status text is used only when there is no best time. Its length is bounded by the
        // array, so text that fills it without a terminator is not read past its end.
        if (car != nullptr && car->statusText[0] != '\0')
            name += "_" + std::string(car->statusText.data(), strnlen(car->statusText.data(), car->statusText.size()));
    }
    return name;
}

bool MakeReplayName(std::string* savedName) {
    return SaveSprAs(GenerateReplayName().c_str(), false, savedName);
}

} // namespace qv
