// The race state: the one record that describes the race (track and race
// settings, up to 32 player slots with their cars, the race order and the
// results). One exists through g_raceState while a track is loaded for
// racing; the store packets change it on every machine in the same order
// (net/store_packets.h), and grid files store its players (race/grid_file.h).
//
// The race step (10 ms steps since the start, the clock of every race time)
// heads the race state; the game session advances it after each physics
// step. Records that travel in packets and files are laid out as they are
// stored, little-endian with no padding (docs/store-packets.md).
//
// Main thread only.
#pragma once

#include "gfx/colour_config.h"
#include "vehicle/car_setup.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace qv {

class CarObject;
class SlotDriver;
struct Conn;
struct DataFile;
struct Screen;

static_assert(std::endian::native == std::endian::little, "packets and files are stored little-endian");

inline constexpr int32_t kMaxRacePlayers = 32;
inline constexpr int32_t kMaxLocalPlayersPerConn = 3;
inline constexpr int32_t kSinglePlayerLimit = 20;

enum PlayerKind : uint8_t {
    PLAYER_LOCAL_HUMAN = 0,
    PLAYER_REMOTE_HUMAN = 1,
    PLAYER_LOCAL_AI = 2,
    PLAYER_REMOTE_AI = 3,
};

// Player flag bits of PlayerJoinInfo::flags.
inline constexpr uint16_t kPlayerFlagSwapSide = 0x0001;
inline constexpr uint16_t kPlayerFlagInPits = 0x0100;
inline constexpr uint16_t kPlayerFlagAi = 0x0200;
// How a human player steers: the mouse, the keys without or with help (none: a wheel or stick).
inline constexpr uint16_t kPlayerFlagMouse = 0x0400;
inline constexpr uint16_t kPlayerFlagKeysPlain = 0x0800;
inline constexpr uint16_t kPlayerFlagKeysHelped = 0x1000;
inline constexpr uint16_t kPlayerControlFlagMask = 0x22D8;

// The player (64 bytes, the body of join requests and of MPS_PLAYER_JOIN).
struct PlayerJoinInfo {
    std::array<char, 24> name{};
    std::array<char, 8> plate{};
    uint8_t connectionIndex = 0; // the connection's slot (0: host / single player)
    uint8_t kind = PLAYER_LOCAL_HUMAN;
    uint16_t flags = 0;
    uint8_t body = 0; // a human's driver body, an AI's level byte
    uint8_t playerId = 0;
    uint8_t gridIndex = 0;
    uint8_t notCounted = 0;
    std::array<uint8_t, 4> strategy{}; // start fuel %, pit fuel %, tyre limit, strategy
    uint32_t helmetPresent = 0;
    std::array<char, 16> helmet{};

    // From the "Ply Name " setting and the driver profile, for the own connection.
    void FillLocal();
    // An AI (kind 2): no AI knowledge yet, so strategy {100, 100, 30, 1}.
    // An AI player; its strategy bytes from the knowledge of `carName` (the
    // selected car when null) on the loaded path, else a full tank.
    void FillAi(const char* aiName, int32_t number, const char* carName = nullptr);
    // Terminates the text fields of a record from outside.
    void TerminateTexts();
};
static_assert(sizeof(PlayerJoinInfo) == 64 && offsetof(PlayerJoinInfo, connectionIndex) == 32 &&
              offsetof(PlayerJoinInfo, flags) == 34 && offsetof(PlayerJoinInfo, strategy) == 40 &&
              offsetof(PlayerJoinInfo, helmet) == 48);

// The car, colours and setup of a player (204 bytes).
struct PlayerCarChoice {
    uint32_t skinPresent = 0;
    std::array<char, 32> carName{};
    ColourConfig colour{};
    CarSetup setup{};

    // The car by its full name, its default setup and first colours.
    void Fill(const char* carName);
    // As Fill, for an AI driver: with a loaded timing path, the car's AI
    // knowledge (when it has a file) sets the wings and final drive its
    // racing line was made for.
    void FillForAi(const char* carName);
};
static_assert(sizeof(PlayerCarChoice) == 204 && offsetof(PlayerCarChoice, setup) == 84);

inline constexpr uint32_t kCarInfoSize = 212;
inline constexpr uint32_t kCarInfoSetupOffset = 92;

// One entry of the race's skin list (24 bytes): the present flag of the
// choice or helmet it came from and the skin's "<prefix>_<skin>" name.
struct CarSkinEntry {
    uint32_t present = 0;
    std::array<char, 20> name{};
};
static_assert(sizeof(CarSkinEntry) == 24);

// One results entry (84 bytes).
struct RaceResult {
    std::array<char, 32> name{}; // driver name and plate
    uint32_t carCode = 0;
    uint16_t laps = 0;
    uint16_t playerFlags = 0;
    uint8_t flags = 0;
    uint8_t pitStops = 0;
    uint16_t penaltySeconds = 0; // or the best-time table's value
    uint32_t total = 0;
    uint32_t bestLap = 0;
    uint8_t playerId = 0;
    uint8_t gridPlace = 0; // grid index + 1, 0 when not counted
    uint8_t handicapMass = 0;
    uint8_t handicapRestriction = 0;
    uint32_t userId = 0;
    std::array<char, 24> userName{};
};
static_assert(sizeof(RaceResult) == 84 && offsetof(RaceResult, total) == 44 &&
              offsetof(RaceResult, userName) == 60);

struct RacePlayer;
// The row's driver part: name and plate, car code, flags, id and grid place.
void FillResultPlayer(RaceResult& result, const RacePlayer& player);

// Result flags.
inline constexpr uint8_t kResultShownEarly = 0x01;
inline constexpr uint8_t kResultFinal = 0x02;
inline constexpr uint8_t kResultDriveThroughDq = 0x04;
inline constexpr uint8_t kResultStopGoDq = 0x08;
inline constexpr uint8_t kResult30Seconds = 0x10;
inline constexpr uint8_t kResult45Seconds = 0x20;
inline constexpr uint8_t kResultMissingPitStopDq = 0x40;
inline constexpr uint8_t kResultDisqualified = 0x4C;

// What a machine joining a running race learns of a car before it loads
// the car: its damage, dents and race state, taken when the car is loaded.
struct KeptCarData {
    bool hasDamage = false;
    std::array<uint8_t, 56> damage{};
    int32_t dentCount = 0;
    std::array<std::array<uint8_t, 4>, 16> dents{};
    bool hasRaceState = false;
    std::array<uint8_t, 16> raceState{};
};

// Bits of RacePlayer::skinsLoaded.
inline constexpr uint8_t kGridSkinCar = 1;
inline constexpr uint8_t kGridSkinHelmet = 2;

struct RacePlayer {
    CarObject* car = nullptr; // null until loaded or while spectating
    SlotDriver* ai = nullptr; // the driver of a local AI slot, owned with the car
    // The newest car state of another machine for this slot's car (68 bytes),
    // waiting for the race step it was taken at (race steps).
    int32_t stateFrame = 0;
    uint8_t stateWaiting = 0;
    std::array<uint8_t, 68> waitingState{};
    uint32_t stateRateSecond = 0; // the network frame the second of counted states began
    uint8_t stateRateCount = 0;   // states taken in that second
    uint32_t stateTakenFrame = 0; // the network frame of the last state taken
    uint8_t carChangeSent = 0; // this machine's MPS_CAR_INFO has not come back yet
    uint8_t changeStatus = 0;  // bit 0 cleared when a car change is applied
    uint8_t work = 0;
    uint8_t hasChoice = 0; // a car change was applied: the slot has a car and setup chosen
    uint8_t skinsLoaded = 0; // kGridSkinCar, kGridSkinHelmet: the race setup loaded the slot's skins
    PlayerJoinInfo join;
    PlayerCarChoice carChoice;
    CarSetup savedSetup{};
    std::array<uint16_t, 18> recordedControls{};
    KeptCarData kept;

    // Queues MPS_CAR_INFO with a choice of that car (setup from the car's
    // defaults) and sends the store frame at once. The slot keeps its choice
    // until the packet comes back, as on every machine: a sync check between
    // the two finds the same records everywhere.
    void SendCarChange(const char* carName);
    // Enciphers the slot's choice, or another one for it, into the 212-byte packet.
    void BuildCarChange(uint8_t* packet) const { BuildCarChange(packet, carChoice); }
    void BuildCarChange(uint8_t* packet, const PlayerCarChoice& choice) const;
    // Deciphers the packet's choice into the slot.
    void ApplyCarChange(const uint8_t* packet);
    void ClearCarChoice();
    void ResetForRace();
    // Continues the sync check's player, colour and setup checks: who drives
    // (name, connection id, flags, level byte, player id, grid place) and in
    // which car; the colours; the setup.
    void AddToSyncSums(uint32_t& main, uint32_t& colours, uint32_t& setup) const;
    // Grid and replay records: mode 0 plain setup, mode 2 zeros (the setup
    // kept in savedSetup), mode 1 the saved setup enciphered over the zeros.
    void WriteRecord(DataFile& file, int32_t mode) const;
    // False (the slot untouched) when the stream runs out or a name is bad.
    bool ReadRecord(DataFile& file, int32_t fileVersion, bool decipher);
};

struct RaceState {
    int32_t step = 0; // the race step: 10 ms steps since the start (race times are in these hundredths)
    std::array<char, 32> trackName{};
    int32_t config = 0;
    int32_t reversed = 0;
    int32_t lighting = 0;
    int32_t timeOfDay = 0;
    uint8_t qualifyMinutes = 0;
    uint8_t startLightSeconds = 0;
    uint8_t started = 0;
    uint8_t reserved = 0;
    uint8_t raceLength = 5;
    uint8_t aiSkill = 0;
    uint8_t wind = 1;
    uint8_t hotLapMode = 0;
    int32_t playerCount = 0;
    int32_t selectTimer = 0;
    int32_t selectedSlot = -1;
    int32_t hotLapping = 0;
    int32_t lapValid = 0;
    int32_t nextLapValid = 0;
    int32_t bestLapNumber = 0;
    int32_t bestTimingCount = 0;
    std::array<int32_t, 4> bestTimes{};
    uint32_t resultsCheckStep = 0;
    uint8_t resultCount = 0;
    uint8_t resultScroll = 0;
    uint8_t orderLength = 0;
    uint8_t stillRacing = 0;
    bool finalResultsLogged = false; // the final table went to the log (docs/race-runner.md)
    std::array<uint8_t, kMaxRacePlayers> raceOrder{};
    std::array<std::array<int32_t, 3>, kMaxRacePlayers> startPositions{};
    std::array<RacePlayer, kMaxRacePlayers> players{};
    std::array<RaceResult, kMaxRacePlayers> results{};

    void Reset();
    void PrepareForStart(bool keepResults);
    void ClearResults();

    // Slots (race/race_state.cpp).
    RacePlayer* AddPlayer(const PlayerJoinInfo& join);
    RacePlayer* AddOrUpdatePlayer(const PlayerJoinInfo& join);
    RacePlayer* AddJoiningPlayer(const PlayerJoinInfo& join);
    bool IsRaceFull() const;
    bool HasPlayerAlready(const PlayerJoinInfo& join) const;
    // The race's skins, each once: "<car code>_<skin>" of every car choice,
    // "HEL_<skin>" of every helmet; at most `most` into `list`. Returns the count.
    int32_t ListCarSkins(CarSkinEntry* list, int32_t most) const;
    void RemovePlayer(int32_t slot);
    RacePlayer* FindLocalHuman();
    RacePlayer* FindPlayerById(uint8_t id);
    int32_t FindSlotIndexById(uint8_t id) const;
    int32_t FindSlotOfCar(const CarObject* car) const;
    int32_t FindFirstLocalHuman() const;
    RacePlayer* FindPlayerByExactName(const char* name);
    void DeleteAllCars();
    uint32_t HashCarPositions() const;
    void SwapSlots(int32_t a, int32_t b);

    // Results and order (race/race_results.cpp).
    void RecordFinish(int32_t slot, int32_t totalTime, int32_t laps);
    void RecordQualifyingTime(int32_t slot, int32_t bestLap, int32_t totalTime, int32_t value);
    void UpdateRaceOrder();
    void AnnounceResults();
    void ScheduleResultsCheck();
    void InvalidateHotLap(int32_t reason);
    void AdvanceHotLap() { lapValid = nextLapValid, nextLapValid = 0; }
    void SetHotLapValidity(bool timed) { nextLapValid = 2 - (timed ? 1 : 0); }
    bool IsQualifyingOver() const { return qualifyMinutes * 6000 < step - startLightSeconds * 100; }
    // On a track whose path allows one lap the code becomes 1; else at most 238.
    void SetRaceLength(int32_t code);
    // Active host: a car standing still for 8 s on a result's lap leaves the race.
    void CheckRetirements();
    // Race setup, before a start: too many players cleared, AI that cannot
    // race here taken off the grid, AI car choices cleared.
    void CheckPlayersBeforeStart();
    int32_t GetRaceLapCount() const;
    bool IsLengthLimited() const { return raceLength != 0; }

    // Grid files (race/grid_file.cpp).
    bool SaveGrid(const char* name, Screen* screen);
    // Refusals are shown over `screen`; without one the load is quiet.
    bool LoadGrid(const char* name, Screen* screen, bool withSettings);
};

extern RaceState* g_raceState;

// The race length of the setup and, with a race, of the race state (see
// RaceState::SetRaceLength).
void SetRaceLengthSetting(int32_t code);

// A fresh race state (the previous one deleted with its cars).
RaceState& CreateRaceState();
void DeleteRaceState();

// The slot of a car, or null.
RacePlayer* FindRacePlayer(const CarObject* car);

// The car in a race slot, or null (no race, an empty slot or no car loaded).
CarObject* RaceSlotCar(int32_t slot);

// The race slot of a connection's player (same connection index and name), or null.
const RacePlayer* FindConnectionPlayer(const Conn& connection);

// The game's hide-text flag: while set, no message line is added.
bool GameHidesText();

// The race step; 0 without a race state.
inline int32_t RaceStepCount() {
    return g_raceState != nullptr ? g_raceState->step : 0;
}

// Why a hot lap no longer counts (the order of the reason texts).
enum HotLapInvalidReason : int32_t {
    HOTLAP_INVALID_GROUND = 0,
    HOTLAP_INVALID_WALL = 1,
    HOTLAP_INVALID_OBJECT = 2,
    HOTLAP_INVALID_WRONG_WAY = 3,
    HOTLAP_INVALID_SPEEDING = 4,
};
bool HotLapCheckRunning();
void InvalidateHotLap(HotLapInvalidReason reason);

// The single-player limit the setup screens set (12 or 20).
extern int32_t g_singlePlayerLimit;
// The world's start places (1 without a world); tests set it.
extern int32_t g_worldStartPlaces;

} // namespace qv
