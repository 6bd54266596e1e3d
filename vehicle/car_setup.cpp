/*
 * Holds the rules for a car setup: limiting its values, comparing two of them, and moving them
 * between memory and data files. Loading a file checks its version, then reads one record field by
 * field, with branches for older layouts that convert floats and 16-bit words to today's small
 * integers. The finished copy is limited to the permitted ranges before it replaces the old setup.
 * Writing knows just the newest layout, so its field order has to match the newest branches of
 * reading. Named setups inside a larger stream use the same record with a name in front.
 */
#include "vehicle/car_setup.h"

#include "core/data_file.h"
#include "core/file_names.h"
#include "core/math_constants.h"
#include "core/message_lines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {
namespace {

// The gear words' scale: the float nearest 1/65534.
constexpr float kGearWordScale = 0.0000152592547f;

// Old stored forms keep some values as floats; a value that is not a number
// or lies outside the field's room saturates before rounding.
int32_t RoundSaturated(float x, int32_t highest) {
    // Infinity gives 0 as well; only finite values can saturate at the top, so 300 with a highest
    // of 255 gives 255.
    if (!std::isfinite(x) || x <= 0) return 0;
    if (x >= static_cast<float>(highest)) return highest;
    return static_cast<int32_t>(std::lround(x));
}

uint8_t AtMost(uint8_t v, uint8_t highest) {
    return std::min(v, highest);
}

uint8_t Within(uint8_t v, uint8_t lowest, uint8_t highest) {
    return std::clamp(v, lowest, highest);
}

float FiniteOrZero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

float FiniteNonNegative(float v) {
    return std::isfinite(v) && v >= 0 ? v : 0.0f;
}

uint8_t U8(DataFile& stream) {
    return static_cast<uint8_t>(ReadDataU8(stream));
}

// The signed result is cast back to its unsigned bits: a stored 65535 arrives as -1 and leaves as
// 65535 again.
uint16_t U16(DataFile& stream) {
    return static_cast<uint16_t>(ReadDataI16(stream));
}

} // namespace

// Spreads 0 to 65534 evenly over ratios 0.5 to 7.5; 32767, the middle, gives 4.0. Clamp caps the
// words at 65534 to keep within that span.
float GearRatioFromWord(uint16_t word) {
    return 0.5f + static_cast<float>(word) * (7.5f - 0.5f) * kGearWordScale;
}

// A null argument or a setup name that IsPlainFileName refuses gives an empty string, which
// callers have to tell from a real path.
std::string SetupFilePath(const char* carCode, const char* setupName) {
    if (!carCode || !setupName || !IsPlainFileName(setupName, 32)) return {};
    return MakeDataPath("data\\setups", std::string(carCode) + "_" + setupName, ".set");
}

// Compares raw bytes, so reserved fields count too, and 0.0 differs from -0.0 although they are
// numerically equal.
bool SetupsDiffer(const CarSetup& a, const CarSetup& b) {
    return std::memcmp(&a, &b, sizeof(CarSetup)) != 0;
}

void CarSetup::MirrorLeftToRight() {
    for (CarSetupAxle& a : axle) {
        a.camberRight = a.camberLeft;
        a.pressureRight = a.pressureLeft;
    }
}

// Brings stored values into the ranges the setup allows. Floats that are infinite or not a number
// become 0, and so do negative ones except for the ride height, which may be below zero.
void CarSetup::Clamp() {
    massPosition = AtMost(massPosition, 100);
    tyreMaker = AtMost(tyreMaker, 6);
    maxBrakeTorque = FiniteNonNegative(maxBrakeTorque);
    rearWing = AtMost(rearWing, 30);
    frontWing = AtMost(frontWing, 30);
    addedMass = AtMost(addedMass, 200);
    restriction = AtMost(restriction, 50);
    maxLock = Within(maxLock, 9, 45);
    parallelSteer = AtMost(parallelSteer, 100);
    brakeBalance = Within(brakeBalance, 5, 95);
    engineBrakeReduction = AtMost(engineBrakeReduction, 100);
    centreDiffType = AtMost(centreDiffType, 1);
    centreViscousTorque = Within(centreViscousTorque, 1, 20);
    reserved18 = 0;
    frontTorqueSplit = Within(frontTorqueSplit, 5, 95);
    for (uint16_t& g : gearRatio) g = std::min<uint16_t>(g, 65534);
    finalDrive = std::min<uint16_t>(finalDrive, 65534);
    // An unknown configuration falls back to 0 instead of the nearest limit: 17 becomes 0, not 16.
    if (configuration > 16) configuration = 0;
    tcSlip = Within(tcSlip, 20, 100);
    tcMinSpeed = Within(tcMinSpeed, 5, 20);
    for (CarSetupAxle& a : axle) {
        a.rideHeight = FiniteOrZero(a.rideHeight);
        a.spring = FiniteNonNegative(a.spring);
        a.bump = FiniteNonNegative(a.bump);
        a.rebound = FiniteNonNegative(a.rebound);
        a.antiRoll = FiniteNonNegative(a.antiRoll);
        a.spare = FiniteNonNegative(a.spare);
        a.toe = AtMost(a.toe, 18);
        a.caster = AtMost(a.caster, 240);
        a.tyreType = AtMost(a.tyreType, static_cast<uint8_t>(kTyreTypeCount - 1));
        a.reserved27 = 0;
        a.camberLeft = AtMost(a.camberLeft, 90);
        a.camberRight = AtMost(a.camberRight, 90);
        a.reserved30 = 0;
        a.preload = AtMost(a.preload, 80);
        a.diffType = AtMost(a.diffType, DIFF_CLUTCH_PACK);
        a.viscousTorque = Within(a.viscousTorque, 1, 20);
        a.lockPower = Within(a.lockPower, 10, 80);
        a.lockCoast = Within(a.lockCoast, 10, 80);
    }
    // Comes after the limits, so the right side receives a camber that is already in range.
    if (flags & SETUP_SYMMETRIC) MirrorLeftToRight();
}

int32_t CarSetup::CountRallycrossTyreAxles() const {
    int32_t n = 0;
    for (const CarSetupAxle& a : axle) n += a.tyreType == TYRE_HYBRID || a.tyreType == TYRE_KNOBBLY;
    return n;
}

// Fields that an older layout lacks, and that no branch below sets, keep the values this setup had
// before the call. Returns false for a format newer than kSetupFormat or a failed stream.
bool CarSetup::Read(DataFile& stream, int32_t version) {
    // Read into a copy: a refused record leaves this one as it was.
    CarSetup s = *this;
    int32_t format = 0;
    // From version 250 on, a record starts with its own format number; earlier ones count as
    // format 0 and get zero flags, which sends them through the conversions at the end.
    if (version >= 250) {
        format = ReadDataU8(stream);
        if (format > kSetupFormat) return false;
        for (int i = 0; i < 3; ++i) ReadDataU8(stream);
        s.flags = U8(stream);
        s.reserved1 = U8(stream);
        s.massPosition = U8(stream);
        s.tyreMaker = U8(stream);
    } else {
        s.flags = s.reserved1 = s.massPosition = s.tyreMaker = 0;
    }
    s.maxBrakeTorque = ReadDataFloat(stream);
    if (format > 1) {
        s.rearWing = U8(stream);
        s.frontWing = U8(stream);
        s.addedMass = U8(stream);
        s.restriction = U8(stream);
    } else {
        // Values without a field today are still read, to keep the stream in step.
        ReadDataFloat(stream);
        // Scales a 16-bit word to percent: 65535 / 655 gives 100, 32767 / 655 gives 50.
        s.brakeBalance = static_cast<uint8_t>(U16(stream) / 655);
        U16(stream);
        s.rearWing = static_cast<uint8_t>(U16(stream) / 655);
        s.frontWing = static_cast<uint8_t>(U16(stream) / 655);
    }
    if (version >= 250) {
        s.maxLock = U8(stream);
        s.parallelSteer = U8(stream);
        // The byte is present in each record from version 250 on and must be consumed, but before
        // format 2 the balance comes from the 16-bit word read above.
        const uint8_t balance = U8(stream);
        if (format > 1) s.brakeBalance = balance;
        s.engineBrakeReduction = U8(stream);
        s.centreDiffType = U8(stream);
        s.centreViscousTorque = U8(stream);
        s.reserved18 = U8(stream);
        s.frontTorqueSplit = U8(stream);
        s.gearRatio[6] = U16(stream);
    } else {
        // Stored in radians, kept in whole degrees: 0.5236 becomes 30.
        s.maxLock = static_cast<uint8_t>(RoundSaturated(ReadDataFloat(stream) * 180 / kPi, 255));
        s.parallelSteer = static_cast<uint8_t>(RoundSaturated(ReadDataFloat(stream) * 100, 255));
        s.centreDiffType = 1;
        s.centreViscousTorque = static_cast<uint8_t>(RoundSaturated(ReadDataFloat(stream), 255));
        s.reserved18 = 0;
        // The factor is 100 / 65534, so 32767 becomes 50 percent.
        s.frontTorqueSplit = static_cast<uint8_t>(RoundSaturated(U16(stream) * 0.0015259255f, 255));
    }
    s.finalDrive = U16(stream);
    for (int g = 0; g < 6; ++g) s.gearRatio[g] = U16(stream);
    s.passengers = U8(stream);
    s.configuration = U8(stream);
    s.tcSlip = U8(stream);
    s.tcMinSpeed = U8(stream);
    const float d1 = kPi * 0.005f;
    const float d2 = kPi * 0.025f;
    for (CarSetupAxle& a : s.axle) {
        a.rideHeight = ReadDataFloat(stream);
        a.spring = ReadDataFloat(stream);
        a.bump = ReadDataFloat(stream);
        a.rebound = ReadDataFloat(stream);
        a.antiRoll = ReadDataFloat(stream);
        a.spare = ReadDataFloat(stream);
        if (format >= 1) {
            a.toe = U8(stream);
            a.caster = U8(stream);
            a.tyreType = U8(stream);
            a.reserved27 = U8(stream);
        } else {
            // Maps -d1 to +d1 onto 0 to 18 with 9 as the middle: a stored 0 gives 9, and d1 gives
            // 18. Camber below works alike with d2, giving 0 to 90 around 45.
            a.toe = static_cast<uint8_t>(RoundSaturated((ReadDataFloat(stream) + d1) * 9 / d1, 255));
            a.caster = 0;
            a.reserved27 = 0;
        }
        if (format > 1) {
            a.camberLeft = U8(stream);
            a.camberRight = U8(stream);
            a.reserved30 = U8(stream);
            a.preload = U8(stream);
        } else {
            a.camberLeft = a.camberRight =
                static_cast<uint8_t>(RoundSaturated((ReadDataFloat(stream) + d2) * 45 / d2, 255));
        }
        if (version >= 250) {
            a.diffType = U8(stream);
            a.viscousTorque = U8(stream);
            a.lockPower = U8(stream);
            a.lockCoast = U8(stream);
        } else {
            a.diffType = DIFF_VISCOUS;
            a.viscousTorque = static_cast<uint8_t>(RoundSaturated(ReadDataFloat(stream), 255));
            a.lockPower = a.lockCoast = 25;
        }
        if (format == 0) {
            // Any value outside the table counts as its last type.
            const auto type = static_cast<uint32_t>(ReadDataI32(stream));
            // Format 0 keeps the tyre type here, behind the differential. As unsigned, a negative
            // number is huge, so -1 also ends up as the last type.
            a.tyreType = static_cast<uint8_t>(std::min<uint32_t>(type, kTyreTypeCount - 1));
        }
        if (format > 1) {
            a.pressureLeft = U16(stream);
            a.pressureRight = U16(stream);
        } else {
            // One float serves both sides and is divided by 1000: 200000 becomes 200.
            a.pressureLeft = a.pressureRight =
                static_cast<uint16_t>(RoundSaturated(ReadDataFloat(stream) * 0.001f, 65535));
        }
        // Without the current-format flag, preload is derived from the two lock values, replacing
        // any byte read above: 25 and 25 give 50 >> 3 = 6. The largest sum, 510, gives 63 and
        // still fits the byte.
        if (!(s.flags & SETUP_CURRENT_FORMAT))
            a.preload = static_cast<uint8_t>((a.lockPower + a.lockCoast) >> 3);
    }
    // One check covers all the reads, because until now they have only touched the copy.
    if (DataFileFailed(stream)) return false;
    // Has to follow the axle loop, which still tests the flag set here. Only the two lowest old
    // flag bits survive.
    if (!(s.flags & SETUP_CURRENT_FORMAT)) {
        s.massPosition = 50;
        s.flags = static_cast<uint8_t>((s.flags & 3) | SETUP_CURRENT_FORMAT);
    }
    s.Clamp();
    *this = s;
    return true;
}

// Flags go out as they stand: a setup without SETUP_CURRENT_FORMAT has its mass position and
// preload replaced when it is next read.
void CarSetup::Write(DataFile& stream) const {
    WriteDataU8(stream, kSetupFormat);
    // Filler for the three bytes that Read skips after the format number.
    for (int i = 0; i < 3; ++i) WriteDataU8(stream, 0);
    for (uint8_t b : {flags, reserved1, massPosition, tyreMaker}) WriteDataU8(stream, b);
    WriteDataFloat(stream, maxBrakeTorque);
    for (uint8_t b :
         {rearWing, frontWing, addedMass, restriction, maxLock, parallelSteer, brakeBalance,
          engineBrakeReduction, centreDiffType, centreViscousTorque, reserved18, frontTorqueSplit})
        WriteDataU8(stream, b);
    // The seventh ratio sits ahead of the final drive, apart from the other six, just as Read
    // expects.
    WriteDataU16(stream, gearRatio[6]);
    WriteDataU16(stream, finalDrive);
    for (int g = 0; g < 6; ++g) WriteDataU16(stream, gearRatio[g]);
    for (uint8_t b : {passengers, configuration, tcSlip, tcMinSpeed}) WriteDataU8(stream, b);
    for (const CarSetupAxle& a : axle) {
        for (float f : {a.rideHeight, a.spring, a.bump, a.rebound, a.antiRoll}) WriteDataFloat(stream, f);
        // Zero takes the place of the spare float, so its value does not survive saving; the four
        // bytes keep later fields aligned with Read.
        WriteDataU32(stream, 0);
        for (uint8_t b : {a.toe, a.caster, a.tyreType, a.reserved27, a.camberLeft, a.camberRight,
                          a.reserved30, a.preload, a.diffType, a.viscousTorque, a.lockPower, a.lockCoast})
            WriteDataU8(stream, b);
        WriteDataU16(stream, a.pressureLeft);
        WriteDataU16(stream, a.pressureRight);
    }
}

// On failure the setup stays unchanged. A version that is too old and an unreadable record are
// reported here; a failed open just returns false.
bool CarSetup::LoadFile(const char* path, Screen* screen) {
    DataFile stream;
    int32_t version = 0;
    if (!OpenDataFile(stream, screen, path, kSetupFileMagic, version, kSetupFileVersion)) return false;
    if (version < kOldestSetupFileVersion) {
        ReportLoadFailed(path);
        return false;
    }
    if (!Read(stream, version)) {
        ReportLoadFailed(path);
        return false;
    }
    return true;
}

bool CarSetup::SaveFile(const char* path, Screen* screen) const {
    DataFile stream;
    if (!CreateDataFile(stream, screen, path, kSetupFileMagic, kSetupFileVersion)) return false;
    Write(stream);
    // Write returns nothing, so the result of closing decides whether the save counts as
    // successful.
    return CloseDataFile(stream);
}

// The name is held locally until the setup has been read, so a failure changes neither part of the
// record. Its last byte is forced to zero, which guarantees a terminated string even if the stored
// name fills the field.
bool ReadDefinitionSetup(NamedSetup& record, DataFile& stream, int32_t version) {
    std::array<char, kSetupNameSize> name{};
    ReadDataBytes(stream, name.data(), name.size());
    name.back() = 0;
    if (DataFileFailed(stream) || !record.setup.Read(stream, version)) return false;
    record.name = name;
    return true;
}

// Name first, then setup, in the order ReadDefinitionSetup takes them.
void WriteDefinitionSetup(const NamedSetup& record, DataFile& stream) {
    WriteDataString(stream, record.name.data(), record.name.size());
    record.setup.Write(stream);
}

} // namespace qv
