// The user's settings, kept in cfg.txt in the game folder.
//
// cfg.txt is plain text, one key per line, each key (ending in a blank)
// followed at once by its value. Every key drives one setting; the key table
// fixes its text, the kind of value, its limits and its default. The reader
// takes the keys in any order, skips anything that is not a key, and clamps
// or masks every value into its range; the writer writes every key in table
// order. The other small settings files use the same key records and readers.
//
// Passwords never stand in the file in the clear: the writer stores them
// protected (platform/secrets.h) and the file is readable by the user alone.
//
// Main thread only.
#pragma once

#include "core/colours.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace qv {

inline constexpr const char* kConfigFileName = "cfg.txt";
inline constexpr int32_t kConfigKeyCount = 201;

// Bits of "Editor Options " read outside the editors.
enum EditorOptionBits : int32_t {
    kEditorNoIntroTrack = 4,      // the intro screen loads no track
    kEditorNoRoomSounds = 8,      // the meeting room plays no sounds
    kEditorTwelveHourClock = 128, // clocks show 12-hour time
    kEditorTimeForFps = 256,      // the in-race display's bottom line shows the time of day, not the frame rate
    kEditorShiftFFlags = 0x8000,  // the race flags stay shown while Shift+F hides the other texts
};

// A display mode as the settings keep it; all zero = none chosen.
struct DisplayModeInfo {
    int32_t sixteenBit = 0; // 1: a 16-bit colour format
    int32_t refreshRate = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The cfg.txt settings, one field per key (the key texts are in the comments
// where the name does not say it). Text fields hold the size the key allows
// plus the terminator. "Language " is kept with the language files
// (g_languageSetting, core/language_files.h).
struct ConfigSettings {
    char version[8]; // of the program that wrote the file
    int32_t startWindowed;
    int32_t welcomeZ; // 1 keeps the car, track, setup and colours names from being read
    int32_t showFps;
    int32_t skyRes;
    int32_t mirrorInternal;
    int32_t clocksInternal;
    int32_t clocksExternal;
    int32_t controlType; // 1 = wheel
    int32_t steerKb;
    int32_t nextShot; // number of the next screenshot
    float thrBrkRate;
    float kbSteerRate;
    float kbReturnRate;
    float kbFastMul;
    float kbSlowMul;
    float kbLimitMul;
    int32_t updatePath;
    int32_t replaySkins;
    int32_t ffStepNum;
    float ffStrength;
    // The race strategy: four consecutive bytes, sent together as one word.
    uint8_t fuelStart;
    uint8_t fuelPit;
    uint8_t tyreLimit;
    uint8_t strategy; // bit 0: repair damage
    int32_t mpSpeedupOpt;
    int32_t autoGetSkins;
    int32_t helmetSkins; // -1 until set: then it follows "Auto Get Skins "
    int32_t instantLook;
    int32_t steerLook;
    float steerLookAmount;
    float steerLookReduce;
    float tiltDpg;
    float lspg; // head shift per g: lateral, forward, vertical
    float fspg;
    float vspg;
    float cameraDelay;
    float mpDrawDist;
    float dynamicLod;
    float rubberLay;
    float rubberDark;
    int32_t hazeEffect;
    int32_t testShadows;
    int32_t verticalSync;
    std::array<float, 4> mipBias; // "MIP_0 ".."MIP_3 "
    float mainLod;
    float mirrLod;
    float dustLod;
    DisplayModeInfo screenInfo; // the chosen full-screen mode
    int32_t trackEdSpeed;
    int32_t modelEdSpeed;
    int32_t editorOptions; // EditorOptionBits
    int32_t screenFlags;
    RgbColour sunColour;
    RgbColour skyHigh;
    RgbColour ground;
    RgbColour background;
    RgbColour backTexture;
    std::array<RgbColour, 4> dashColours; // "<car code> Dash " of the four cars with a coloured dashboard
    RgbColour splitText;
    RgbColour clockText;
    RgbColour clockNeedle;
    float editorFov;
    float editorSoft;
    float buttonLook;
    float fvLag; // free view
    float fvHeight;
    float fvPitch;
    float fvDist;
    int32_t fvDir;
    char selectedCar[32];
    char mapName[32];
    char plyName[24];
    char setupName[16];
    char coloursName[16];
    int32_t masterPort;
    char masterServer[64]; // the master server's name or address; empty: none
    char onlineName[24];   // the user's name on the master server; empty: the driver name
    char onlinePass[24];
    int32_t autoKick;
    int32_t addressName; // 1: join by host name
    char serverIp[16];
    char serverName[32];
    char serverPort[8];
    char serverPass[16];
    char gameName[32];
    char gameIp[16];
    char gamePort[8];
    char gamePass[16];
    char gameAdmin[16];
    char findUser[24];
    char uploadBandwidth[8];
    int32_t setupIndex;   // -1: the named personal setup
    int32_t coloursIndex; // -1: the named personal colours
    int32_t lighting;
    int32_t flip;
    int32_t config;
    int32_t raceStart;
    float screenCx;
    float screenCy;
    float screenXmul;
    float screenYmul;
    float combinedNonLinear;
    float turnCompensation;
    float mouseNonLinear;
    float steerSmooth;
    float speedSteerReductionWm;
    float halfReduceSpeedWm; // m/s
    float speedSteerReductionKb;
    float halfReduceSpeedKb;
    int32_t smowModes;
    std::array<DisplayModeInfo, 4> displayModeSlots; // "INFO_F9 ".."INFO_F12 ": Shift+F9..F12
    int32_t disableAnimView;
    int32_t driverPosView;
    int32_t showNames;
    int32_t showMouse;
    int32_t internalShow;
    int32_t showMap;
    int32_t startLights;
    int32_t skillLevel;
    int32_t blobSize;
    int32_t windowedLink;
    int32_t noTrees;
    int32_t noFlags;
    int32_t noRubber;
    int32_t allSprMpr;
    char musicDir[80];
    int32_t musicSetup;
    int32_t musicGame;
    int32_t musicReplay;
    float musicVolume; // "MUSIC "
    float beepsVolume; // "BEEPS "
    float carVolume;   // "CAR_V "
    float echoB;
    float skidB;
    float windB;
    float soundDelay;
    float messageSize;
    float carShine;
    int32_t musicChannel;
    int32_t antialiasing;
    int32_t mipFilter;
    int32_t localSkinsDds;
    int32_t shadowMode;
    int32_t lagPrevent;
    int32_t minFrameTime;
    int32_t gameLimitFps;
    int32_t minSleep;
    int32_t debounce;
    int32_t halfTexRes;
    int32_t dedicatedHost;
    int32_t aiUsePlySetup;
    int32_t aiUsePlyColours;
    int32_t sprAutoSave;
    int32_t mprAutoSave;
    int32_t mprMessageBlock;
    int32_t options;
    int32_t edCharSize;
    int32_t maxConns;
    int32_t modemType;
    int32_t packsPerSec;
    int32_t carsInRace;
    int32_t carsPerGuest;
    int32_t carsPerHost;
    int32_t adminSlots;
    int32_t mpRules; // bit n: car n of the catalogue allowed
    int32_t mpFlags;
    int32_t mpFilter;
    int32_t carsY;
    int32_t carsN;
    int32_t connToMaster;
    int32_t motionFeedMode; // 3 (started by a RaceLink program) is saved as 0
    int32_t motionFeedDelay;
    char motionFeedIp[16];
    char motionFeedPort[8];
    int32_t motionFeedId;
    int32_t dashFeedMode;
    int32_t dashFeedDelay;
    char dashFeedIp[16];
    char dashFeedPort[8];
    int32_t dashFeedId;
    char skinServer[64]; // "[https://]host[:port]" of the skin downloads; empty: none
    std::array<std::array<char, 64>, 4> fontNames; // "FN_J ", "FN_H ", "FN_S ", "FN_K "
    std::array<int32_t, 4> fontWeights;            // "FW_J ".."FW_K "
    int32_t headTrackerPort; // UDP port of the head tracker's pose receiver; 0 off
};

extern ConfigSettings g_settings;

// Values derived from the settings after reading.
struct ConfigDerivedValues {
    float lodScale = 1.0f;              // 1 / "Main LOD "
    float editorViewWidthFactor = 1.0f; // 2 tan(pi "Editor FOV " / 360)
};
extern ConfigDerivedValues g_configDerived;

enum ConfigValueKind : uint8_t {
    CONFIG_VERSION,       // text; the writer writes the program's version
    CONFIG_INT,           // clamped to low..high
    CONFIG_INT_UNCLAMPED, // taken as read
    CONFIG_INT_MASKED,    // only the bits of `mask` kept
    CONFIG_BYTE,          // an int clamped to low..high, kept in one byte
    CONFIG_FLOAT,         // clamped to floatLow..floatHigh, written with `format`
    CONFIG_TEXT,          // the rest of the line, at most size - 1 characters
    CONFIG_PASSWORD,      // text, stored protected
    CONFIG_FILE_NAME,     // text without the characters file names cannot hold
    CONFIG_COLOUR,        // "r g b", each 0..255
    CONFIG_MODE,          // "16-bit refresh width height"
};

// One key of a settings file: its text, the setting it drives and the
// setting's limits and default.
struct ConfigKey {
    const char* text; // ends in a blank
    ConfigValueKind kind;
    void* value;        // the setting, of the type the kind names
    uint16_t valueSize; // bytes of the setting (text: the buffer, terminator included)
    int32_t low = 0;    // ints: the range; masked: `high` is the mask
    int32_t high = 0;
    float floatLow = 0.0f;
    float floatHigh = 0.0f;
    const char* format = nullptr;      // floats
    std::array<int32_t, 4> defaults{}; // ints, colours and modes
    float floatDefault = 0.0f;
    const char* textDefault = "";
    bool heldByWelcome = false; // read only while "Welcome Z " is 0, and only when not empty
};

// The keys of cfg.txt in the order they are written: each subsystem lists
// its own (<subsystem>/settings_keys.def) and the program installs them all at
// start-up (app/config_keys.cpp). Empty until then.
std::span<const ConfigKey> ConfigKeyTable();
void InstallConfigKeys(std::span<const ConfigKey> keys);

// Subsystems that keep choices derived from cfg.txt. app/ fills it in at
// start-up (app/subsystem_wiring.cpp).
class SettingsListener {
public:
    virtual ~SettingsListener() = default;
    // Every key took its default, before the file is read.
    virtual void DefaultsSet() = 0;
    // The file was read (or there was none); called first among the rules
    // after reading.
    virtual void SettingsRead() = 0;
};
void SetSettingsListener(SettingsListener* listener);

// Sets every default, reads cfg.txt when it exists and applies the rules
// after reading (version, language, derived values). Lines that name no key
// are ignored, the others still read; deb.log says how many were ignored.
void ReadConfigFile();
// Writes cfg.txt (owner-only access). A file that cannot be written (a
// folder, read-only, a full disk) is left as it was and the failure is
// reported (ReportFailedSave) unless the caller tells of it itself; false then.
bool WriteConfigFile(bool reportFailure = true);
// "Fuel Start " 50, "Fuel Pit " 30, "Tyre Limit " 30, "Strategy " 1.
void ResetStrategyDefaults();

// The language file the user's locale picks ("Deutsch"); null when it picks
// none (English, or a language without a translation).
const char* LanguageNameForUser();

// "MP Speedup Opt " as the user set it is kept aside when a RaceLink program
// first changes it, so cfg.txt saves the user's value.
void KeepUserMpSpeedupOpt();

// The readers every settings file uses. A line ends at NUL, CR, LF or the
// end of the file; each returns the character that ended it (EOF at the end).
// ReadTextLine keeps the characters of code 32 and above, at most size - 1,
// and reads the line to its end.
int ReadTextLine(std::FILE* file, char* buffer, size_t size);
// As ReadTextLine, but also drops the characters file names cannot hold and
// stops once size - 1 characters are kept (the rest of the line stays unread;
// the result is then 0).
int ReadFileNameLine(std::FILE* file, char* buffer, size_t size);
// Read a decimal number at the current place (blanks and line ends before it
// skipped). A failed read leaves the value as it was; the range or mask is
// applied in every case.
void ReadClampedInt(std::FILE* file, int32_t& value, int32_t low, int32_t high);
void ReadClampedFloat(std::FILE* file, float& value, float low, float high);
void ReadMaskedInt(std::FILE* file, int32_t& value, int32_t mask);

// The last characters read, newest first.
struct KeyWindow {
    static constexpr size_t kSize = 64;
    std::array<char, kSize> chars{};
    void Clear() { chars.fill('\0'); }
    void Push(char c);
};

// The first key in table order whose text is what the window ended with,
// its blank being the newest character; keys.size() when the newest is not a
// blank or no key matches.
size_t MatchKeyAtWindowEnd(const KeyWindow& window, std::span<const ConfigKey> keys);

// Reads the values of the keys found in the open file; returns whether each
// key was seen (in table order). Used by cfg.txt and the other settings files.
// `welcomeZ` is the setting that holds back the keys marked heldByWelcome.
void ReadConfigKeys(std::FILE* file, std::span<const ConfigKey> keys, std::span<bool> seen,
                    const int32_t* welcomeZ = nullptr);
// Sets every key of the table to its default.
void SetConfigDefaults(std::span<const ConfigKey> keys);
// Writes every key of the table in order: the key text, then its value.
// False when a password could not be protected (it is then written empty).
bool WriteConfigKeys(std::FILE* file, std::span<const ConfigKey> keys);

} // namespace qv
