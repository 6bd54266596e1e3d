/*
 * Turns the subsystems' key lists into one compile-time table and hands it out as a read-only
 * span. Including a list with the macro below makes one constant per entry, and the table then
 * names those constants in the order cfg.txt needs. Two static asserts guard the table: its length
 * must equal kConfigKeyCount, and no two entries may drive the same setting. A mistake of either
 * kind stops the build, so nothing is checked or filled in at run time.
 */
#include "app/config_keys.h"

#include "core/config_key.h"
#include "core/language_files.h"

namespace qv {

namespace {

using namespace config_key;

// Stands ahead of the .def includes so that the key expressions expanded there can name it. It is
// bound to g_settings itself and not to a copy, so it shows the settings as they are at the time
// of reading.
constexpr ConfigSettings& s = g_settings;

// Pastes a k before the entry's name: an entry named Version becomes the constant kVersion that
// the table lists. The key has to be a constant expression, or the constexpr definition does not
// compile.
#define QV_CONFIG_KEY(name, key) constexpr ConfigKey k##name = key;
#include "core/settings_keys.def"
#include "gfx/settings_keys.def"
#include "links/settings_keys.def"
#include "net/settings_keys.def"
#include "race/settings_keys.def"
#include "scene/settings_keys.def"
#include "sound/settings_keys.def"
#include "ui/settings_keys.def"
#include "vehicle/settings_keys.def"
#include "world/settings_keys.def"
#undef QV_CONFIG_KEY

// The order of cfg.txt, which interleaves the subsystems' keys: the writer
// keeps it, so files stay as every earlier version wrote them.
// clang-format off
constexpr ConfigKey kConfigKeys[] = {
    kVersion, kStartWindowed, kWelcomeZ, kShowFps, kSkyRes, kMirrorInternal, kClocksInternal, kClocksExternal,
    kControlType, kSteerKb, kNextShot, kThrBrkRate, kKbSteerRate, kKbReturnRate, kKbFastMul, kKbSlowMul,
    kKbLimitMul, kUpdatePath, kReplaySkins, kFfStepNum, kFfStrength, kFuelStart, kFuelPit, kTyreLimit,
    kStrategy, kMpSpeedupOpt, kAutoGetSkins, kHelmetSkins, kInstantLook, kSteerLook, kSteerLookAmount,
    kSteerLookReduce, kTiltDpg, kLspg, kFspg, kVspg, kCameraDelay, kMpDrawDist, kDynamicLod, kRubberLay,
    kRubberDark, kHazeEffect, kTestShadows, kVerticalSync, kMipBias0, kMipBias1, kMipBias2, kMipBias3,
    kMainLod, kMirrLod, kDustLod, kScreenInfo, kTrackEdSpeed, kModelEdSpeed, kEditorOptions, kScreenFlags,
    kSunColour, kSkyHigh, kGround, kBackground, kBackTexture, kDashColours0, kDashColours1, kDashColours2,
    kDashColours3, kSplitText, kClockText, kClockNeedle, kEditorFov, kEditorSoft, kButtonLook, kFvLag,
    kFvHeight, kFvPitch, kFvDist, kFvDir, kSelectedCar, kMapName, kPlyName, kSetupName, kColoursName,
    kMasterPort, kMasterServer, kOnlineName, kOnlinePass, kAutoKick, kAddressName, kServerIp, kServerName, kServerPort, kServerPass, kGameName, kGameIp,
    kGamePort, kGamePass, kGameAdmin, kLanguage, kFindUser, kUploadBandwidth, kSetupIndex, kColoursIndex,
    kLighting, kFlip, kConfig, kRaceStart, kScreenCx, kScreenCy, kScreenXmul, kScreenYmul, kCombinedNonLinear,
    kTurnCompensation, kMouseNonLinear, kSteerSmooth, kSpeedSteerReductionWm, kHalfReduceSpeedWm,
    kSpeedSteerReductionKb, kHalfReduceSpeedKb, kSmowModes, kDisplayModeSlots0, kDisplayModeSlots1,
    kDisplayModeSlots2, kDisplayModeSlots3, kDisableAnimView, kDriverPosView, kShowNames, kShowMouse,
    kInternalShow, kShowMap, kStartLights, kSkillLevel, kBlobSize, kWindowedLink, kNoTrees, kNoFlags,
    kNoRubber, kAllSprMpr, kMusicDir, kMusicSetup, kMusicGame, kMusicReplay, kMusicVolume, kBeepsVolume,
    kCarVolume, kEchoB, kSkidB, kWindB, kSoundDelay, kMessageSize, kCarShine, kMusicChannel, kAntialiasing,
    kMipFilter, kLocalSkinsDds, kShadowMode, kLagPrevent, kMinFrameTime, kGameLimitFps, kMinSleep, kDebounce,
    kHalfTexRes, kDedicatedHost, kAiUsePlySetup, kAiUsePlyColours, kSprAutoSave, kMprAutoSave,
    kMprMessageBlock, kOptions, kEdCharSize, kMaxConns, kModemType, kPacksPerSec, kCarsInRace, kCarsPerGuest,
    kCarsPerHost, kAdminSlots, kMpRules, kMpFlags, kMpFilter, kCarsY, kCarsN, kConnToMaster, kMotionFeedMode,
    kMotionFeedDelay, kMotionFeedIp, kMotionFeedPort, kMotionFeedId, kDashFeedMode, kDashFeedDelay,
    kDashFeedIp, kDashFeedPort, kDashFeedId, kSkinServer, kFontNames0, kFontNames1, kFontNames2, kFontNames3, kFontWeights0,
    kFontWeights1, kFontWeights2, kFontWeights3, kHeadTrackerPort,
};
// clang-format on
static_assert(std::size(kConfigKeys) == kConfigKeyCount);

// Every setting is driven by one key: a key listed twice would leave another
// out of the file.
constexpr bool EachSettingOnce() {
    for (size_t i = 0; i < std::size(kConfigKeys); ++i) {
        // Starting at i + 1 compares each pair once and never an entry with itself; four entries
        // would take 3 + 2 + 1 = 6 comparisons.
        for (size_t j = i + 1; j < std::size(kConfigKeys); ++j) {
            // The test is on the value and not on the constant's name, so two differently named
            // keys with an equal value are refused too.
            if (kConfigKeys[i].value == kConfigKeys[j].value) return false;
        }
    }
    return true;
}
static_assert(EachSettingOnce());

} // namespace

// The span views the static array without copying it, so it stays valid for the whole run and the
// caller frees nothing.
std::span<const ConfigKey> AssembledConfigKeys() {
    return kConfigKeys;
}

} // namespace qv
