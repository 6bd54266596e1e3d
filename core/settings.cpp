#include "core/settings.h"

#include "core/debug_log.h"
#include "core/det_math.h"
#include "core/language_files.h"
#include "core/program_state.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/track_choice.h"
#include "platform/files.h"
#include "platform/save_file.h"
#include "platform/secrets.h"
#include "platform/user_language.h"
#include "vehicle/car_choice.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace qv {

ConfigSettings g_settings{};
ConfigDerivedValues g_configDerived;

namespace {

// "MP Speedup Opt " before a RaceLink program first changed it; -1: unchanged.
int32_t g_userMpSpeedupOpt = -1;

// The builders of the key table's rows, one per kind of value.

constexpr ConfigKey Version(const char* text, char (&field)[8]) {
    return {.text = text, .kind = CONFIG_VERSION, .value = field, .valueSize = sizeof field};
}

constexpr ConfigKey Int(const char* text, int32_t& field, int32_t low, int32_t high, int32_t byDefault) {
    return {.text = text,
            .kind = CONFIG_INT,
            .value = &field,
            .valueSize = sizeof field,
            .low = low,
            .high = high,
            .defaults = {byDefault}};
}

constexpr ConfigKey Unclamped(const char* text, int32_t& field, int32_t byDefault) {
    return {.text = text,
            .kind = CONFIG_INT_UNCLAMPED,
            .value = &field,
            .valueSize = sizeof field,
            .defaults = {byDefault}};
}

constexpr ConfigKey Masked(const char* text, int32_t& field, int32_t mask, int32_t byDefault) {
    return {.text = text,
            .kind = CONFIG_INT_MASKED,
            .value = &field,
            .valueSize = sizeof field,
            .high = mask,
            .defaults = {byDefault}};
}

constexpr ConfigKey Byte(const char* text, uint8_t& field, int32_t low, int32_t high, int32_t byDefault) {
    return {.text = text,
            .kind = CONFIG_BYTE,
            .value = &field,
            .valueSize = sizeof field,
            .low = low,
            .high = high,
            .defaults = {byDefault}};
}

constexpr ConfigKey Float(const char* text, float& field, const char* format, float low, float high,
                          float byDefault) {
    return {.text = text,
            .kind = CONFIG_FLOAT,
            .value = &field,
            .valueSize = sizeof field,
            .floatLow = low,
            .floatHigh = high,
            .format = format,
            .floatDefault = byDefault};
}

constexpr ConfigKey TextOfKind(ConfigValueKind kind, const char* text, char* field, size_t size,
                               const char* byDefault) {
    return {.text = text,
            .kind = kind,
            .value = field,
            .valueSize = static_cast<uint16_t>(size),
            .textDefault = byDefault};
}

template <size_t N> constexpr ConfigKey Text(const char* text, char (&field)[N], const char* byDefault = "") {
    return TextOfKind(CONFIG_TEXT, text, field, N, byDefault);
}

template <size_t N>
constexpr ConfigKey Text(const char* text, std::array<char, N>& field, const char* byDefault = "") {
    return TextOfKind(CONFIG_TEXT, text, field.data(), N, byDefault);
}

template <size_t N> constexpr ConfigKey Password(const char* text, char (&field)[N]) {
    return TextOfKind(CONFIG_PASSWORD, text, field, N, "");
}

template <size_t N> constexpr ConfigKey FileName(const char* text, char (&field)[N]) {
    return TextOfKind(CONFIG_FILE_NAME, text, field, N, "");
}

// A name that only a file with "Welcome Z " 0 may set.
constexpr ConfigKey HeldByWelcome(ConfigKey key) {
    key.heldByWelcome = true;
    return key;
}

constexpr ConfigKey Colour(const char* text, RgbColour& field, int32_t red, int32_t green, int32_t blue) {
    return {.text = text,
            .kind = CONFIG_COLOUR,
            .value = &field,
            .valueSize = sizeof field,
            .low = 0,
            .high = 255,
            .defaults = {red, green, blue}};
}

constexpr ConfigKey Mode(const char* text, DisplayModeInfo& field, int32_t sixteenBit, int32_t refreshRate,
                         int32_t width, int32_t height) {
    return {.text = text,
            .kind = CONFIG_MODE,
            .value = &field,
            .valueSize = sizeof field,
            .defaults = {sixteenBit, refreshRate, width, height}};
}

constexpr ConfigSettings& s = g_settings;

// clang-format off
constexpr ConfigKey kConfigKeys[] = {
    Version("Version ", s.version),
    Int("Start Windowed ", s.startWindowed, 0, 1, 0),
    Int("Welcome Z ", s.welcomeZ, 0, 1, 1),
    Int("Show FPS ", s.showFps, 0, 2, 1),
    Int("Sky Res ", s.skyRes, 0, 2, 2),
    Int("Mirror Internal ", s.mirrorInternal, 0, 3, 1),
    Int("Clocks Internal ", s.clocksInternal, 0, 3, 1),
    Int("Clocks External ", s.clocksExternal, 0, 1, 0),
    Int("Control Type ", s.controlType, 0, 1, 0),
    Int("Steer KB ", s.steerKb, 0, 2, 0),
    Int("Next Shot ", s.nextShot, 1, 99999999, 1),
    Float("Thr Brk Rate ", s.thrBrkRate, "%.2f", 2.0f, 10.0f, 6.0f),
    Float("KB Steer Rate ", s.kbSteerRate, "%.2f", 0.0f, 1.0f, 0.4f),
    Float("KB Return Rate ", s.kbReturnRate, "%.2f", 0.0f, 1.0f, 0.2f),
    Float("KB Fast Mul ", s.kbFastMul, "%.2f", 1.0f, 3.0f, 2.0f),
    Float("KB Slow Mul ", s.kbSlowMul, "%.2f", 0.0f, 1.0f, 0.5f),
    Float("KB Limit Mul ", s.kbLimitMul, "%.2f", 0.4f, 1.2f, 0.8f),
    Int("Update Path ", s.updatePath, 0, 2, 2),
    Int("Replay Skins ", s.replaySkins, 0, 2, 1),
    Int("FF Step Num ", s.ffStepNum, 64, 256, 256),
    Float("FF Strength ", s.ffStrength, "%.2f", 0.0f, 200.0f, 50.0f),
    Byte("Fuel Start ", s.fuelStart, 1, 100, 50),
    Byte("Fuel Pit ", s.fuelPit, 0, 100, 30),
    Byte("Tyre Limit ", s.tyreLimit, 0, 90, 30),
    Byte("Strategy ", s.strategy, 0, 1, 1),
    Int("MP Speedup Opt ", s.mpSpeedupOpt, 0, 1, 1),
    Int("Auto Get Skins ", s.autoGetSkins, 0, 2, 1),
    Int("Helmet Skins ", s.helmetSkins, 0, 2, -1),
    Int("Instant Look ", s.instantLook, 0, 1, 0),
    Int("Steer Look ", s.steerLook, 0, 3, 0),
    Float("Steer Look Amount ", s.steerLookAmount, "%.2f", 0.0f, 2.0f, 1.0f),
    Float("Steer Look Reduce ", s.steerLookReduce, "%.2f", 0.0f, 1.0f, 0.0f),
    Float("Tilt DPG ", s.tiltDpg, "%.2f", 0.0f, 3.0f, 1.5f),
    Float("LSPG ", s.lspg, "%.3f", 0.0f, 0.1f, 0.0f),
    Float("FSPG ", s.fspg, "%.3f", 0.0f, 0.1f, 0.0f),
    Float("VSPG ", s.vspg, "%.3f", 0.0f, 0.1f, 0.0f),
    Float("Camera Delay ", s.cameraDelay, "%.2f", 0.5f, 1.5f, 1.0f),
    Float("MP Draw Dist ", s.mpDrawDist, "%.2f", 80.0f, 240.0f, 160.0f),
    Float("Dynamic Lod ", s.dynamicLod, "%.2f", 0.0f, 1.0f, 0.5f),
    Float("Rubber Lay ", s.rubberLay, "%.2f", 0.0f, 1.0f, 0.6f),
    Float("Rubber Dark ", s.rubberDark, "%.2f", 0.0f, 1.0f, 0.8f),
    Int("Haze Effect ", s.hazeEffect, 0, 1, 1),
    Int("Test Shadows ", s.testShadows, 0, 1, 0),
    Int("Vertical Sync ", s.verticalSync, 0, 1, 0),
    Float("MIP_0 ", s.mipBias[0], "%.1f", -6.0f, 0.0f, -1.0f),
    Float("MIP_1 ", s.mipBias[1], "%.1f", -6.0f, 0.0f, -2.0f),
    Float("MIP_2 ", s.mipBias[2], "%.1f", -6.0f, 0.0f, -3.0f),
    Float("MIP_3 ", s.mipBias[3], "%.1f", -6.0f, 0.0f, -4.0f),
    Float("Main LOD ", s.mainLod, "%.2f", 0.4f, 1.0f, 0.8f),
    Float("Mirr LOD ", s.mirrLod, "%.2f", 0.2f, 0.4f, 0.3f),
    Float("Dust LOD ", s.dustLod, "%.2f", 0.2f, 1.0f, 1.0f),
    Mode("Screen Info ", s.screenInfo, 0, 0, 0, 0),
    Unclamped("TrackEd Speed ", s.trackEdSpeed, 65536),
    Unclamped("ModelEd Speed ", s.modelEdSpeed, 65536),
    Masked("Editor Options ", s.editorOptions, 0x819e, 0),
    Masked("Screen Flags ", s.screenFlags, 0x7f7fc, 119296),
    Colour("Sun Colour ", s.sunColour, 255, 255, 255),
    Colour("Sky High ", s.skyHigh, 150, 160, 200),
    Colour("Ground ", s.ground, 100, 100, 100),
    Colour("Background ", s.background, 30, 30, 30),
    Colour("Back Texture ", s.backTexture, 100, 100, 100),
    // The four cars with a coloured dashboard, by their short codes.
    Colour("MHA Dash ", s.dashColours[0], 64, 96, 128),
    Colour("TA2 Dash ", s.dashColours[1], 48, 48, 255),
    Colour("ORO Dash ", s.dashColours[2], 200, 32, 32),
    Colour("OCO Dash ", s.dashColours[3], 96, 128, 96),
    Colour("Split Text ", s.splitText, 200, 200, 200),
    Colour("Clock Text ", s.clockText, 200, 200, 200),
    Colour("Clock Needle ", s.clockNeedle, 200, 32, 32),
    Float("Editor FOV ", s.editorFov, "%.1f", 10.0f, 120.0f, 60.0f),
    Float("Editor Soft ", s.editorSoft, "%.2f", 0.1f, 2.5f, 0.3f),
    Float("Button Look ", s.buttonLook, "%.0f", 30.0f, 90.0f, 45.0f),
    Float("FV Lag ", s.fvLag, "%.1f", 0.1f, 0.5f, 0.1f),
    Float("FV Height ", s.fvHeight, "%.1f", 0.0f, 1.0f, 0.5f),
    Float("FV Pitch ", s.fvPitch, "%.1f", 0.0f, 45.0f, 12.0f),
    Float("FV Dist ", s.fvDist, "%.1f", 1.0f, 10.0f, 6.0f),
    Int("FV Dir ", s.fvDir, 0, 1, 1),
    HeldByWelcome(Text("Selected Car ", s.selectedCar)), // empty: the default car, chosen after reading
    HeldByWelcome(Text("Map Name ", s.mapName)),         // the default track (SetDefaultTrack)
    FileName("Ply Name ", s.plyName),
    HeldByWelcome(FileName("Setup Name ", s.setupName)),
    HeldByWelcome(FileName("Colours Name ", s.coloursName)),
    Int("Master Port ", s.masterPort, 1, 65535, 29339),
    Int("Auto Kick ", s.autoKick, 0, 3, 3),
    Int("Address Name ", s.addressName, 0, 1, 1),
    Text("Server IP ", s.serverIp, "0.0.0.0"),
    Text("Server Name ", s.serverName),
    Text("Server Port ", s.serverPort, "63392"),
    Password("Server Pass ", s.serverPass),
    Text("Game Name ", s.gameName),
    Text("Game IP ", s.gameIp, "auto"),
    Text("Game Port ", s.gamePort, "63392"),
    Password("Game Pass ", s.gamePass),
    Password("Game Admin ", s.gameAdmin),
    Text("Language ", g_languageSetting),
    Text("Find User ", s.findUser),
    Text("Upload Bandwidth ", s.uploadBandwidth, "128"),
    Int("Setup Index ", s.setupIndex, -1, 3, 0),
    Int("Colours Index ", s.coloursIndex, -1, 14, 0),
    Int("Lighting ", s.lighting, 0, 3, 0),
    Int("Flip ", s.flip, 0, 1, 0),
    Int("Config ", s.config, 1, 12, 1),
    Int("Race Start ", s.raceStart, 0, 3, 1),
    Float("SCREEN_CX ", s.screenCx, "%.2f", -0.5f, 0.5f, 0.0f),
    Float("SCREEN_CY ", s.screenCy, "%.2f", -0.5f, 0.5f, 0.0f),
    Float("SCREEN_XMUL ", s.screenXmul, "%.2f", 0.5f, 1.0f, 1.0f),
    Float("SCREEN_YMUL ", s.screenYmul, "%.2f", 0.5f, 1.0f, 1.0f),
    Float("Combined Non Linear ", s.combinedNonLinear, "%.2f", 0.0f, 1.0f, 0.0f),
    Float("Turn Compensation ", s.turnCompensation, "%.2f", 0.0f, 1.0f, 1.0f),
    Float("Mouse Non Linear ", s.mouseNonLinear, "%.2f", 0.0f, 1.0f, 0.8f),
    Float("Steer Smooth ", s.steerSmooth, "%.2f", 0.0f, 0.95f, 0.0f),
    Float("Speed Steer Reduction WM ", s.speedSteerReductionWm, "%.2f", 0.0f, 1.0f, 0.0f),
    Float("Half Reduce Speed m/s WM ", s.halfReduceSpeedWm, "%.2f", 10.0f, 200.0f, 50.0f),
    Float("Speed Steer Reduction KB ", s.speedSteerReductionKb, "%.2f", 0.0f, 1.0f, 1.0f),
    Float("Half Reduce Speed m/s KB ", s.halfReduceSpeedKb, "%.2f", 10.0f, 200.0f, 50.0f),
    Int("SMOW_MODES ", s.smowModes, 1, 3, 3),
    Mode("INFO_F9 ", s.displayModeSlots[0], 1, 0, 640, 480),
    Mode("INFO_F10 ", s.displayModeSlots[1], 1, 0, 800, 600),
    Mode("INFO_F11 ", s.displayModeSlots[2], 1, 0, 1024, 768),
    Mode("INFO_F12 ", s.displayModeSlots[3], 1, 0, 1280, 960),
    Int("Disable Anim View ", s.disableAnimView, 0, 1, 1),
    Int("Driver Pos View ", s.driverPosView, 0, 1, 0),
    Int("Show Names ", s.showNames, 0, 2, 0),
    Int("Show Mouse ", s.showMouse, 0, 1, 0),
    Int("Internal Show ", s.internalShow, 0, 2, 1),
    Int("Show Map ", s.showMap, 0, 2, 2),
    Int("Start Lights ", s.startLights, 0, 2, 2),
    Int("Skill Level ", s.skillLevel, 0, 4, 4),
    Int("Blob Size ", s.blobSize, 2, 5, 3),
    Int("Windowed Link ", s.windowedLink, 0, 1, 1),
    Int("No Trees ", s.noTrees, 0, 2, 1),
    Int("No Flags ", s.noFlags, 0, 2, 1),
    Int("No Rubber ", s.noRubber, 0, 2, 1),
    Int("ALL SPR MPR ", s.allSprMpr, 0, 2, 0),
    Text("Music Dir ", s.musicDir, "data\\ogg"),
    Int("Music Setup ", s.musicSetup, 0, 1, 1),
    Int("Music Game ", s.musicGame, 0, 1, 0),
    Int("Music Replay ", s.musicReplay, 0, 1, 0),
    Float("MUSIC ", s.musicVolume, "%.1f", 0.0f, 20.0f, 10.0f),
    Float("BEEPS ", s.beepsVolume, "%.1f", 0.0f, 20.0f, 10.0f),
    Float("CAR_V ", s.carVolume, "%.1f", 0.0f, 20.0f, 15.0f),
    Float("ECHO_B ", s.echoB, "%.1f", 0.0f, 1.0f, 0.5f),
    Float("SKID_B ", s.skidB, "%.1f", 0.0f, 1.0f, 0.5f),
    Float("WIND_B ", s.windB, "%.1f", 0.0f, 1.0f, 0.5f),
    Float("Sound Delay ", s.soundDelay, "%.2f", 0.05f, 0.2f, 0.1f),
    Float("Message Size ", s.messageSize, "%.3f", 0.03f, 0.05f, 0.04f),
    Float("Car Shine ", s.carShine, "%.2f", 0.0f, 1.0f, 1.0f),
    Unclamped("Music Channel ", s.musicChannel, 3),
    Int("Antialiasing ", s.antialiasing, 0, 16, 0),
    Int("Mip Filter ", s.mipFilter, 0, 16, 1),
    Int("Local Skins DDS ", s.localSkinsDds, 0, 1, 1),
    Int("Shadow Mode ", s.shadowMode, 0, 2, 2),
    Int("Lag Prevent ", s.lagPrevent, 0, 1, 1),
    Int("Min Frame Time ", s.minFrameTime, 10, 100, 10),
    Int("Game Limit FPS ", s.gameLimitFps, 0, 1, 1),
    Int("Min Sleep ", s.minSleep, 1, 20, 1),
    Int("Debounce ", s.debounce, 20, 250, 40),
    Int("Half Tex Res ", s.halfTexRes, 0, 1, 0),
    Int("Dedicated Host ", s.dedicatedHost, 0, 1, 0),
    Int("AI Use Ply Setup ", s.aiUsePlySetup, 0, 1, 0),
    Int("AI Use Ply Colours ", s.aiUsePlyColours, 0, 1, 0),
    Int("SPR Auto Save ", s.sprAutoSave, 0, 2, 1),
    Int("MPR Auto Save ", s.mprAutoSave, 0, 2, 1),
    Int("MPR Message Block ", s.mprMessageBlock, 0, 2, 0),
    Int("Options ", s.options, 1, 9, 1),
    Int("Ed Char Size ", s.edCharSize, 0, 3, 1),
    Int("Max Conns ", s.maxConns, 2, 48, 4),
    Int("Modem Type ", s.modemType, 3, 6, 0), // the default lies outside the range: read back as 3
    Int("Packs Per Sec ", s.packsPerSec, 3, 12, 4),
    Int("Cars In Race ", s.carsInRace, 1, 48, 4),
    Int("Cars Per Guest ", s.carsPerGuest, 0, 3, 1),
    Int("Cars Per Host ", s.carsPerHost, 0, 3, 1),
    Int("Admin Slots ", s.adminSlots, 0, 8, 0),
    Masked("MP Rules ", s.mpRules, 0xfffff, 1048575),
    Masked("MP Flags ", s.mpFlags, 0x3ff, 35),
    Masked("MP Filter ", s.mpFilter, 0xfc, 0),
    Unclamped("Cars Y ", s.carsY, 0),
    Unclamped("Cars N ", s.carsN, 0),
    Int("Conn To Master ", s.connToMaster, 0, 2, 1),
    Int("MotionFeed Mode ", s.motionFeedMode, 0, 2, 0),
    Int("MotionFeed Delay ", s.motionFeedDelay, 1, 100, 1),
    Text("MotionFeed IP ", s.motionFeedIp, "0.0.0.0"),
    Text("MotionFeed Port ", s.motionFeedPort, "0"),
    Int("MotionFeed ID ", s.motionFeedId, 0, 65535, 0),
    Int("DashFeed Mode ", s.dashFeedMode, 0, 2, 0),
    Int("DashFeed Delay ", s.dashFeedDelay, 1, 100, 1),
    Text("DashFeed IP ", s.dashFeedIp, "0.0.0.0"),
    Text("DashFeed Port ", s.dashFeedPort, "0"),
    Int("DashFeed ID ", s.dashFeedId, 0, 65535, 0),
    Text("FN_J ", s.fontNames[0]),
    Text("FN_H ", s.fontNames[1]),
    Text("FN_S ", s.fontNames[2]),
    Text("FN_K ", s.fontNames[3]),
    Int("FW_J ", s.fontWeights[0], 100, 900, 600),
    Int("FW_H ", s.fontWeights[1], 100, 900, 600),
    Int("FW_S ", s.fontWeights[2], 100, 900, 600),
    Int("FW_K ", s.fontWeights[3], 100, 900, 600),
};
// clang-format on
static_assert(std::size(kConfigKeys) == kConfigKeyCount);

// The row of the key whose setting is `field`.
size_t RowOf(const void* field) {
    for (size_t i = 0; i < std::size(kConfigKeys); ++i) {
        if (kConfigKeys[i].value == field) return i;
    }
    return std::size(kConfigKeys);
}

// --- reading values --------------------------------------------------------

bool IsNumberBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

// The next character that is not a blank, as "%d" and "%f" start.
int SkipBlanks(std::FILE* file) {
    int c = std::fgetc(file);
    while (IsNumberBlank(c)) c = std::fgetc(file);
    return c;
}

// "%d": an optional sign and decimal digits. A value beyond the 32-bit range
// gives its nearest end.
bool ScanInt(std::FILE* file, int32_t& value) {
    int c = SkipBlanks(file);
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = std::fgetc(file);
    if (!IsDigit(c)) {
        if (c != EOF) std::ungetc(c, file);
        return false;
    }
    constexpr int64_t kLimit = int64_t{1} << 32;
    int64_t magnitude = 0;
    for (; IsDigit(c); c = std::fgetc(file)) magnitude = std::min(magnitude * 10 + (c - '0'), kLimit);
    if (c != EOF) std::ungetc(c, file);
    const int64_t signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int32_t>(std::clamp<int64_t>(signedValue, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
    return true;
}

// "%f" in its decimal form: sign, digits with an optional point, an optional
// exponent. Words like "inf" and "nan" are not numbers here, so a setting is
// always finite.
bool ScanFloat(std::FILE* file, float& value) {
    std::string number;
    int c = SkipBlanks(file);
    if (c == '-' || c == '+') {
        if (c == '-') number += '-';
        c = std::fgetc(file);
    }
    bool digits = false;
    for (; IsDigit(c); c = std::fgetc(file)) number += static_cast<char>(c), digits = true;
    if (c == '.') {
        number += '.';
        for (c = std::fgetc(file); IsDigit(c); c = std::fgetc(file))
            number += static_cast<char>(c), digits = true;
    }
    if (digits && (c == 'e' || c == 'E')) {
        std::string exponent = "e";
        c = std::fgetc(file);
        if (c == '-' || c == '+') exponent += static_cast<char>(c), c = std::fgetc(file);
        bool exponentDigits = false;
        for (; IsDigit(c); c = std::fgetc(file)) exponent += static_cast<char>(c), exponentDigits = true;
        if (exponentDigits) number += exponent;
    }
    if (c != EOF) std::ungetc(c, file);
    if (!digits) return false;

    double parsed = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (error == std::errc::result_out_of_range) {
        // Too large gives the largest float of its sign; too small, zero.
        const bool tiny = number.find("e-") != std::string::npos;
        parsed = tiny ? 0.0 : (number[0] == '-' ? -1.0 : 1.0) * std::numeric_limits<float>::max();
    } else if (error != std::errc()) {
        return false;
    }
    value = static_cast<float>(
        std::clamp<double>(parsed, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()));
    return true;
}

// Reads `count` integers as "%d%d..." does: the first that fails ends the read.
void ScanInts(std::FILE* file, int32_t* values, int count) {
    for (int i = 0; i < count && ScanInt(file, values[i]); ++i) {
    }
}

void Terminate(char* buffer, size_t size, size_t length) {
    if (size > 0) std::memset(buffer + length, 0, size - length);
}

bool EndsLine(int c) {
    return c == EOF || c == '\0' || c == '\r' || c == '\n';
}

// Protected forms are longer than the passwords they hold.
constexpr size_t kProtectedLineSize = 256;

void ReadPassword(std::FILE* file, const ConfigKey& key) {
    char line[kProtectedLineSize];
    ReadTextLine(file, line, sizeof line);
    auto* field = static_cast<char*>(key.value);
    if (!platform::IsProtectedSecret(line)) {
        // Written in the clear by hand: taken as it stands.
        CopyStringPadded(field, line, key.valueSize);
        return;
    }
    std::string plain;
    if (!platform::UnprotectSecret(line, plain)) {
        LogF("cfg.txt : the password of \"%.*s\" could not be read and is cleared",
             static_cast<int>(std::strlen(key.text) - 1), key.text);
    }
    std::erase_if(plain, [](char c) { return static_cast<unsigned char>(c) < 32; });
    CopyStringPadded(field, plain.c_str(), key.valueSize);
}

void ReadKeyValue(std::FILE* file, const ConfigKey& key, const int32_t* welcomeZ) {
    switch (key.kind) {
    case CONFIG_VERSION:
    case CONFIG_TEXT:
    case CONFIG_FILE_NAME: {
        auto* field = static_cast<char*>(key.value);
        if (!key.heldByWelcome) {
            if (key.kind == CONFIG_FILE_NAME)
                ReadFileNameLine(file, field, key.valueSize);
            else
                ReadTextLine(file, field, key.valueSize);
            return;
        }
        char held[128];
        const size_t size = std::min<size_t>(key.valueSize, sizeof held);
        if (key.kind == CONFIG_FILE_NAME)
            ReadFileNameLine(file, held, size);
        else
            ReadTextLine(file, held, size);
        if (held[0] != '\0' && welcomeZ && *welcomeZ == 0) CopyStringPadded(field, held, key.valueSize);
        return;
    }
    case CONFIG_PASSWORD:
        ReadPassword(file, key);
        return;
    case CONFIG_INT:
        ReadClampedInt(file, *static_cast<int32_t*>(key.value), key.low, key.high);
        return;
    case CONFIG_INT_UNCLAMPED:
        ScanInt(file, *static_cast<int32_t*>(key.value));
        return;
    case CONFIG_INT_MASKED:
        ReadMaskedInt(file, *static_cast<int32_t*>(key.value), key.high);
        return;
    case CONFIG_BYTE: {
        auto* field = static_cast<uint8_t*>(key.value);
        int32_t value = *field;
        ReadClampedInt(file, value, key.low, key.high);
        *field = static_cast<uint8_t>(value);
        return;
    }
    case CONFIG_FLOAT:
        ReadClampedFloat(file, *static_cast<float*>(key.value), key.floatLow, key.floatHigh);
        return;
    case CONFIG_COLOUR: {
        auto* colour = static_cast<RgbColour*>(key.value);
        int32_t rgb[3] = {colour->red, colour->green, colour->blue};
        ScanInts(file, rgb, 3);
        for (int32_t& channel : rgb) channel = std::clamp(channel, key.low, key.high);
        SetRgbColour(*colour, static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                     static_cast<uint8_t>(rgb[2]));
        return;
    }
    case CONFIG_MODE: {
        auto* mode = static_cast<DisplayModeInfo*>(key.value);
        int32_t values[4] = {mode->sixteenBit, mode->refreshRate, mode->width, mode->height};
        ScanInts(file, values, 4);
        *mode = {values[0], values[1], values[2], values[3]};
        return;
    }
    }
}

void SetDefault(const ConfigKey& key) {
    switch (key.kind) {
    case CONFIG_VERSION:
        CopyStringPadded(static_cast<char*>(key.value), VersionText(), key.valueSize);
        return;
    case CONFIG_TEXT:
    case CONFIG_PASSWORD:
    case CONFIG_FILE_NAME:
        CopyStringPadded(static_cast<char*>(key.value), key.textDefault, key.valueSize);
        return;
    case CONFIG_INT:
    case CONFIG_INT_UNCLAMPED:
    case CONFIG_INT_MASKED:
        *static_cast<int32_t*>(key.value) = key.defaults[0];
        return;
    case CONFIG_BYTE:
        *static_cast<uint8_t*>(key.value) = static_cast<uint8_t>(key.defaults[0]);
        return;
    case CONFIG_FLOAT:
        *static_cast<float*>(key.value) = key.floatDefault;
        return;
    case CONFIG_COLOUR:
        SetRgbColour(*static_cast<RgbColour*>(key.value), static_cast<uint8_t>(key.defaults[0]),
                     static_cast<uint8_t>(key.defaults[1]), static_cast<uint8_t>(key.defaults[2]));
        return;
    case CONFIG_MODE:
        *static_cast<DisplayModeInfo*>(key.value) = {key.defaults[0], key.defaults[1], key.defaults[2],
                                                     key.defaults[3]};
        return;
    }
}

// Writes the value of one key and its line end. False when a password could
// not be protected: it is then written empty, never in the clear.
bool WriteKeyValue(std::FILE* file, const ConfigKey& key) {
    switch (key.kind) {
    case CONFIG_VERSION:
        std::fprintf(file, "%s\n", VersionText());
        return true;
    case CONFIG_TEXT:
    case CONFIG_FILE_NAME:
        std::fprintf(file, "%s\n", static_cast<const char*>(key.value));
        return true;
    case CONFIG_PASSWORD: {
        const auto* plain = static_cast<const char*>(key.value);
        std::string protectedText;
        const bool protectedOk = platform::ProtectSecret(plain, protectedText);
        if (!protectedOk) protectedText.clear();
        std::fprintf(file, "%s\n", protectedText.c_str());
        return protectedOk;
    }
    case CONFIG_INT:
    case CONFIG_INT_UNCLAMPED:
    case CONFIG_INT_MASKED:
        std::fprintf(file, "%d\n", *static_cast<const int32_t*>(key.value));
        return true;
    case CONFIG_BYTE:
        std::fprintf(file, "%d\n", *static_cast<const uint8_t*>(key.value));
        return true;
    case CONFIG_FLOAT:
        std::fprintf(file, key.format, static_cast<double>(*static_cast<const float*>(key.value)));
        std::fputc('\n', file);
        return true;
    case CONFIG_COLOUR: {
        const auto* colour = static_cast<const RgbColour*>(key.value);
        std::fprintf(file, "%d %d %d\n", colour->red, colour->green, colour->blue);
        return true;
    }
    case CONFIG_MODE: {
        const auto* mode = static_cast<const DisplayModeInfo*>(key.value);
        std::fprintf(file, "%d %d %d %d\n", mode->sixteenBit, mode->refreshRate, mode->width, mode->height);
        return true;
    }
    }
    return true;
}

// --- the rules after reading -----------------------------------------------

// Which language file a user's language picks when "Language " is empty.
struct LanguageChoice {
    uint16_t primary;
    std::array<uint8_t, 4> subLanguages; // no list: all zero
    const char* name;
};

// Searched in this order; the first row with the best score wins.
constexpr LanguageChoice kLanguageChoices[] = {
    {0x07, {}, "Deutsch"},
    {0x16, {2}, "Portuguese"},
    {0x0C, {}, "French"},
    {0x0B, {}, "Suomi"},
    {0x14, {}, "Norsk"},
    {0x13, {}, "Nederlands"},
    {0x03, {}, "Catalan"},
    {0x1F, {}, "Turkish"},
    {0x0A, {}, "Castellano"},
    {0x10, {}, "Italiano"},
    {0x06, {}, "Dansk"},
    {0x05, {}, "Czech"},
    {0x19, {}, "Russian"},
    {0x25, {}, "Estonian"},
    {0x1A, {2, 3, 6, 7}, "Serbian"},
    {0x08, {}, "Greek"},
    {0x15, {}, "Polski"},
    {0x1A, {1, 4}, "Croatian"},
    {0x0E, {}, "Hungarian"},
    {0x16, {1}, "Brazilian"},
    {0x1D, {}, "Swedish"},
    {0x1B, {}, "Slovak"},
    {0x56, {}, "Galego"},
    {0x24, {}, "Slovenski"},
    {0x23, {}, "Belarussian"},
    {0x26, {}, "Latvian"},
    {0x27, {}, "Lithuanian"},
    {0x04, {1, 3, 5}, "Traditional_Chinese"},
    {0x04, {2, 4}, "Simplified_Chinese"},
    {0x11, {}, "Japanese"},
    {0x12, {}, "Korean"},
    {0x02, {}, "Bulgarian"},
};

// Among the rows of the user's primary language, one that lists the user's
// sub-language scores 2, the others 1. Null when no row fits.
const char* LanguageForUser(platform::LanguageId id) {
    const uint16_t primary = platform::PrimaryLanguage(id);
    const uint16_t sub = platform::SubLanguage(id);
    const char* best = nullptr;
    int bestScore = 0;
    for (const LanguageChoice& row : kLanguageChoices) {
        if (row.primary != primary) continue;
        const bool listsSub =
            std::find(row.subLanguages.begin(), row.subLanguages.end(), sub) != row.subLanguages.end();
        const int score = listsSub ? 2 : 1;
        if (score > bestScore) best = row.name, bestScore = score;
    }
    return best;
}

bool EqualsNoCase(const char* a, const char* b) {
    return std::strlen(a) == std::strlen(b) && StartsWithNoCase(a, b);
}

// A file from another version opens the RaceLink window again; files from the
// versions before the double-byte fonts choose the language of such a system
// again, as those versions could not show it.
void ApplyVersionRules() {
    if (std::strcmp(g_settings.version, VersionText()) != 0) g_settings.windowedLink = 1;
    constexpr const char* kVersionsBeforeFonts[] = {"0.5V", "0.5W", "0.5X", "0.5Y"};
    const bool beforeFonts =
        std::any_of(std::begin(kVersionsBeforeFonts), std::end(kVersionsBeforeFonts),
                    [](const char* v) { return std::strcmp(g_settings.version, v) == 0; });
    const uint16_t primary = platform::PrimaryLanguage(platform::UserDefaultLanguageId());
    const bool doubleByteSystem = primary == 0x04 || primary == 0x11 || primary == 0x12 || primary == 0x02;
    if (beforeFonts && doubleByteSystem) g_languageSetting[0] = '\0';
}

void ChooseLanguage() {
    if (EqualsNoCase(g_languageSetting, "English")) g_languageSetting[0] = '\0';
    if (g_languageSetting[0] != '\0') return;
    if (const char* name = LanguageForUser(platform::UserDefaultLanguageId())) {
        CopyStringPadded(g_languageSetting, name, sizeof g_languageSetting);
    }
}

constexpr int32_t kMipFilterValues[] = {0, 1, 2, 4, 8, 16};
constexpr double kPi = 3.14159265358979323846;

void ApplyRulesAfterReading(bool mpFilterSeen) {
    if (g_settings.selectedCar[0] == '\0') SelectDefaultCar();
    // Old files allowed the filter bit that no longer exists; new users get a useful filter.
    g_settings.mpFilter = mpFilterSeen ? g_settings.mpFilter & ~0x20 : 0xD4;
    if (std::find(std::begin(kMipFilterValues), std::end(kMipFilterValues), g_settings.mipFilter) ==
        std::end(kMipFilterValues)) {
        g_settings.mipFilter = 0;
    }
    g_configDerived.lodScale = 1.0f / g_settings.mainLod;
    g_configDerived.editorViewWidthFactor =
        static_cast<float>(2.0 * dmath::Tan(kPi * g_settings.editorFov / 360.0));
    if (g_settings.helmetSkins == -1) g_settings.helmetSkins = g_settings.autoGetSkins;
    ChooseLanguage();
}

} // namespace

std::span<const ConfigKey> ConfigKeyTable() {
    return kConfigKeys;
}

void KeyWindow::Push(char c) {
    std::memmove(chars.data() + 1, chars.data(), kSize - 1);
    chars[0] = c;
}

size_t MatchKeyAtWindowEnd(const KeyWindow& window, std::span<const ConfigKey> keys) {
    if (window.chars[0] != ' ') return keys.size();
    for (size_t k = 0; k < keys.size(); ++k) {
        const char* text = keys[k].text;
        const size_t length = std::strlen(text);
        if (length == 0 || length > KeyWindow::kSize) continue;
        bool equal = true;
        for (size_t i = 0; i < length && equal; ++i) equal = window.chars[i] == text[length - 1 - i];
        if (equal) return k;
    }
    return keys.size();
}

int ReadTextLine(std::FILE* file, char* buffer, size_t size) {
    Terminate(buffer, size, 0);
    size_t kept = 0;
    int c = std::fgetc(file);
    for (; !EndsLine(c); c = std::fgetc(file)) {
        if (c >= 32 && kept + 1 < size) buffer[kept++] = static_cast<char>(c);
    }
    return c;
}

int ReadFileNameLine(std::FILE* file, char* buffer, size_t size) {
    Terminate(buffer, size, 0);
    size_t kept = 0;
    while (kept + 1 < size) {
        const int c = std::fgetc(file);
        if (EndsLine(c)) return c;
        if (c >= 32 && EscapeLetterFor(static_cast<char>(c)) == 0) buffer[kept++] = static_cast<char>(c);
    }
    return 0;
}

void ReadClampedInt(std::FILE* file, int32_t& value, int32_t low, int32_t high) {
    ScanInt(file, value);
    value = value < low ? low : std::min(value, high);
}

void ReadClampedFloat(std::FILE* file, float& value, float low, float high) {
    ScanFloat(file, value);
    value = value < low ? low : std::min(value, high);
}

void ReadMaskedInt(std::FILE* file, int32_t& value, int32_t mask) {
    ScanInt(file, value);
    value &= mask;
}

void ReadConfigKeys(std::FILE* file, std::span<const ConfigKey> keys, std::span<bool> seen,
                    const int32_t* welcomeZ) {
    KeyWindow window;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        window.Push(static_cast<char>(c));
        const size_t k = MatchKeyAtWindowEnd(window, keys);
        if (k == keys.size()) continue;
        if (k < seen.size()) seen[k] = true;
        ReadKeyValue(file, keys[k], welcomeZ);
    }
}

void SetConfigDefaults(std::span<const ConfigKey> keys) {
    for (const ConfigKey& key : keys) SetDefault(key);
}

bool WriteConfigKeys(std::FILE* file, std::span<const ConfigKey> keys) {
    bool allProtected = true;
    for (const ConfigKey& key : keys) {
        std::fputs(key.text, file);
        if (!WriteKeyValue(file, key)) {
            allProtected = false;
            LogF("cfg.txt : the password of \"%.*s\" could not be protected and is not saved",
                 static_cast<int>(std::strlen(key.text) - 1), key.text);
        }
    }
    return allProtected;
}

void ResetStrategyDefaults() {
    // The four strategy values are the table's only bytes.
    for (const ConfigKey& key : kConfigKeys) {
        if (key.kind == CONFIG_BYTE) SetDefault(key);
    }
}

void KeepUserMpSpeedupOpt() {
    if (g_userMpSpeedupOpt < 0) g_userMpSpeedupOpt = g_settings.mpSpeedupOpt;
}

void ReadConfigFile() {
    SetConfigDefaults(kConfigKeys);
    SetDefaultTrack();
    g_fullScreenModeIndex = -1;
    g_displayModeSlotIndex.fill(-1);

    std::array<bool, kConfigKeyCount> seen{};
    if (std::FILE* file = platform::OpenFile(kConfigFileName, "rt")) {
        g_settings.version[0] = '\0';
        ReadConfigKeys(file, kConfigKeys, seen, &g_settings.welcomeZ);
        std::fclose(file);
        ApplyVersionRules();
    }
    ApplyRulesAfterReading(seen[RowOf(&g_settings.mpFilter)]);
}

void WriteConfigFile() {
    if (g_userMpSpeedupOpt >= 0) {
        g_settings.mpSpeedupOpt = g_userMpSpeedupOpt;
        g_userMpSpeedupOpt = -1;
    }
    // Outputs started by a RaceLink program (mode 3) are not started again by the next run.
    if (g_settings.motionFeedMode == 3) g_settings.motionFeedMode = 0;
    if (g_settings.dashFeedMode == 3) g_settings.dashFeedMode = 0;

    platform::SaveFile save;
    if (!save.Open(kConfigFileName, "wt", true)) return;
    WriteConfigKeys(save.Stream(), kConfigKeys);
    save.Commit();
}

} // namespace qv
