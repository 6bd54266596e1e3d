/*
 * Writes two kinds of binary file about a car: the step-by-step data of one lap, and a snapshot of
 * its static properties. A lap file lives in a slot of g_outputs from OpenLapDataFile to
 * CloseLapDataFile, and car.race.lapDataState goes from off to armed to writing and back to off
 * beside it. Fields are written in sequence with no padding added for them, so the zero runs
 * between them are part of the layout and each record has to add up to its declared size. The
 * lap's totals are known only at the end, so the header first holds zeros that closing writes
 * over. A failed write drops the whole file, frees the slot and turns the state off.
 */
#include "net/replay/lap_data.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/data_paths.h"
#include "core/debug_log.h"
#include "core/det_math.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/string_helpers.h"
#include "core/text_codes.h"
#include "net/messages.h"
#include "core/exit_codes.h"
#include "net/replay/spr_player.h"
#include "net/replay/spr_recorder.h"
#include "net/track_choice.h"
#include "race/car_race_fields.h"
#include "race/race_state.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv {

namespace {

constexpr const char* kRafMagic = "QVRRAF";
constexpr int32_t kRafVersion = 246;
constexpr const char* kRafFolder = "data\\raf";
constexpr int32_t kRafWheels = 4;
// Four wheel records of 128 bytes make 512, the second half of the 1024-byte header; the car's
// part before them is padded to exactly 512.
constexpr int32_t kRafHeaderWheelSize = 128;
constexpr int32_t kRafFrameWheelSize = 32;
// The car's part of a frame: 20 bytes of controls, 4 of gear and g figures, 8 of speed and lap
// distance, 12 of position, 8 of engine speed and path distance, 12 of axes, 64 in all. Four
// wheels of 32 bytes bring it to the 192 of kLapDataFrameSize, so a field added to a frame changes
// these constants too.
constexpr int32_t kRafFrameWheelOffset = 64;
constexpr int32_t kRafGears = 7;
// The offsets written over when the lap is complete.
constexpr long kRafFrameCountOffset = 20;
// Follows from the order of writes in WriteHeader: 160 bytes up to the version text, 8 for that
// text, then the flags at 168, the wheel count at 169 and the validity at 170. Anything inserted
// earlier in the header moves it.
constexpr long kRafValidityOffset = 170;
// A replay check writes one step in ten.
constexpr int32_t kCheckStepsPerFrame = 10;

// The open file of each writing car.
struct LapDataOutput {
    // Null marks a free slot, which is why OutputOf(nullptr) finds one.
    const CarObject* car = nullptr;
    DataFile file;
    std::string path;
    // Counts the frames written, not the race steps; in a replay check the two differ by a factor
    // of about ten.
    uint32_t frames = 0;
    int32_t checkCounter = 0;
};

std::array<LapDataOutput, kMaxRacePlayers> g_outputs;

// A file given up: the temporary file goes, an older file of the name stays.
void AbandonFile(DataFile& file) {
    // Marking the file failed before the close is what makes the close discard it, even when every
    // write so far went through.
    file.failed = true;
    CloseDataFile(file);
}

// The output's file closed: the slot is free again.
void FreeOutput(LapDataOutput& output) {
    output.car = nullptr;
    output.path.clear();
    output.frames = 0;
    output.checkCounter = 0;
}

// Finds a slot by the car's address; with null it returns the first free slot. The result is null
// when nothing matches, which callers use as the test for "this car is not writing".
LapDataOutput* OutputOf(const CarObject* car) {
    for (LapDataOutput& output : g_outputs)
        if (output.car == car) return &output;
    return nullptr;
}

std::string RafPath(const char* name) {
    return MakeDataPath(kRafFolder, name, ".raf");
}

void ShowOutputLine(const char* text, const RgbColour& colour) {
    AddSystemLine(text, colour);
}

// Exactly n zero bytes (the stream's own zeros come in fours).
void WriteZeroBytes(DataFile& file, size_t n) {
    static constexpr std::array<uint8_t, 512> kZeros{};
    // The step expression runs after the body and sees the same n, so both take the same amount:
    // 600 bytes go out as 512 and then 88.
    for (; n > 0; n -= std::min(n, kZeros.size()))
        WriteDataBytes(file, kZeros.data(), std::min(n, kZeros.size()));
}

void WriteVector(DataFile& file, const FloatVec3& v) {
    WriteDataFloat(file, v.x);
    WriteDataFloat(file, v.y);
    WriteDataFloat(file, v.z);
}

// A vector of world axes in the car's axes (the orientation's transpose).
FloatVec3 InCarAxes(const FloatMat3& orientation, const FloatVec3& v) {
    // Each result is the dot product of v with one column of the matrix, the columns being the
    // car's axes in world terms. For a pure rotation the transpose is the inverse, so no matrix
    // has to be inverted.
    const auto& m = orientation.m;
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

void WriteAxis(DataFile& file, const FloatMat3& orientation, int32_t column) {
    for (int32_t row = 0; row < 3; ++row) {
        // The clamp matters because rounding can leave an element slightly above 1, and the scaled
        // value would then not fit 16 bits and change sign.
        const float value = std::clamp(orientation.m[row][column], -1.0f, 1.0f) * 32767.0f;
        WriteDataU16(file, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))));
    }
}

// The count of forward gears (the gear positions less reverse and neutral),
// `gap` zero bytes, then their seven ratios (0 beyond the car's gears).
void WriteForwardGears(DataFile& file, const CarObject& car, size_t gap) {
    // With a gearCount of 8, six ratios are written and the seventh is 0. A count of 2 or less
    // gives no forward gears, and more than seven are cut to fit the field.
    const int32_t forward = std::clamp(car.gearCount - 2, 0, kRafGears);
    WriteDataU8(file, static_cast<uint32_t>(forward));
    WriteZeroBytes(file, gap);
    for (int32_t gear = 0; gear < kRafGears; ++gear)
        WriteDataFloat(file, gear < forward ? car.gearRatio[static_cast<size_t>(gear)] : 0.0f);
}

// Writes 48 bytes of fields and fills up to kRafHeaderWheelSize. The mount point is given relative
// to the centre of mass, the same reference point whose world position each frame records.
void WriteHeaderWheel(DataFile& file, const CarObject& car, const CarWheel& wheel) {
    const CarAxle& axle = car.axles[static_cast<size_t>(std::clamp(wheel.axleIndex, 0, 1))];
    const FloatVec3 position{wheel.mountPoint.x - car.centreOfMass.x, wheel.mountPoint.y - car.centreOfMass.y,
                             wheel.mountPoint.z - car.centreOfMass.z};
    WriteVector(file, position);
    WriteDataFloat(file, axle.trackWidth);
    WriteDataFloat(file, axle.tyreRadius);
    WriteDataFloat(file, wheel.mass);
    WriteZeroBytes(file, 5);
    WriteDataU8(file, axle.suspensionType);
    WriteZeroBytes(file, 2);
    WriteDataFloat(file, wheel.springStiffness);
    WriteDataFloat(file, wheel.bumpDamping);
    WriteDataFloat(file, wheel.reboundDamping);
    WriteDataFloat(file, wheel.maxTravel);
    WriteZeroBytes(file, kRafHeaderWheelSize - 48);
}

void WriteFrameWheel(DataFile& file, const CarObject& car, const CarWheel& wheel) {
    WriteDataFloat(file, wheel.compression);
    WriteDataFloat(file, wheel.steerAngle);
    // The force is turned into the car's axes so that its components keep their meaning whichever
    // way the car points on the track.
    WriteVector(file, InCarAxes(car.orientation, wheel.wheelForce));
    WriteDataFloat(file, wheel.spin);
    // The clamp keeps the sine in the range of the arcsine, which has no result for even 1.0001.
    WriteDataFloat(file, dmath::Asin(std::clamp(wheel.camberSine, -1.0f, 1.0f)));
    // Heat divided by mass and kAirHeat gives kelvin, hence the 273.15. Without air in the tyre
    // the division is skipped and 0 is written.
    const float celsius = wheel.airMass > 0 ? wheel.airHeat / (wheel.airMass * kAirHeat) - 273.15f : 0.0f;
    // One byte holds whole degrees from 0 to 255: 21.6 becomes 22, and anything below freezing
    // becomes 0.
    WriteDataU8(file, static_cast<uint8_t>(std::clamp(std::lround(celsius), 0L, 255L)));
    WriteDataU8(file, static_cast<uint8_t>(std::clamp(std::lround(wheel.UsedGrip() * 255.0f), 0L, 255L)));
    WriteZeroBytes(file, 2);
}

void WriteHeader(DataFile& file, const CarObject& car, const RacePlayer& player) {
    WriteDataU8(file, 2);
    // Ten times larger in a replay check, the same factor by which WriteLapDataFrame thins out the
    // steps there.
    WriteDataU8(file, g_startMode == START_REPLAY_CHECK ? 100 : 10);
    WriteDataU16(file, 0);
    WriteDataU16(file, kLapDataHeaderSize);
    WriteDataU16(file, kLapDataFrameSize);
    WriteDataU16(file, kRafFrameWheelSize);
    WriteDataU16(file, kRafFrameWheelOffset);
    WriteDataU32(file, 0); // the frame count, on close
    char code[16] = {};
    FormatCurrentTrackCode(code, sizeof code);
    WriteDataBytes(file, code, 4); // "HA1R" fills the field
    const DrivePath* path = g_world != nullptr ? g_world->timingPath : nullptr;
    // The finish node is used as an index only after it is checked against the path's node count;
    // with no world, path or valid node the distance is 0.
    const bool finishKnown = path != nullptr && path->finishNode >= 0 && path->finishNode < path->NodeCount();
    WriteDataFloat(file, finishKnown ? path->nodes[static_cast<size_t>(path->finishNode)].distance : 0.0f);
    // One byte longer than the join field, so the copy ends in a zero even when the name fills the
    // field completely.
    char name[sizeof player.join.name + 1] = {};
    std::memcpy(name, player.join.name.data(), sizeof player.join.name);
    WriteStrippedString(file, name, 32);
    WriteDataString(file, player.carChoice.carName.data(), 32);
    WriteDataString(file, g_world != nullptr ? g_world->trackName.data() : "", 32);
    char config[24] = {};
    if (g_world != nullptr) {
        CopyStringPadded(config, g_world->GetConfigName(), 16);
        // The suffix starts at character 11 at the latest, so its four letters and the closing
        // zero fit the 16-byte field. A 13-letter name loses its last two letters to make room,
        // while a shorter one keeps all of its own.
        if (g_world->reversed) std::snprintf(config + std::min<size_t>(std::strlen(config), 11), 5, "_REV");
    }
    WriteDataString(file, config, 16);
    char scheme[64] = {};
    if (g_world != nullptr) g_world->GetLightSchemeName(scheme, g_world->lightScheme);
    WriteDataString(file, scheme, 16);
    WriteDataString(file, VersionText(), 8);
    WriteDataU8(file, player.join.flags & 0xFF);
    const int32_t wheels = std::min<int32_t>(static_cast<int32_t>(car.wheels.size()), kRafWheels);
    WriteDataU8(file, static_cast<uint32_t>(wheels));
    WriteDataU8(file, 0); // the lap's validity, on close
    WriteDataU8(file, 0); // the timing lines, on close
    // Room for the split times, which CloseLapDataFile writes here straight after the two bytes
    // above.
    WriteZeroBytes(file, 16);
    float wheelMass = 0;
    for (const CarWheel& wheel : car.wheels) wheelMass += wheel.mass;
    WriteDataFloat(file, car.mass);
    // The mass without the wheels; the sum above runs over all the car's wheels, not just the four
    // that get a record.
    WriteDataFloat(file, car.mass - wheelMass);
    WriteDataFloat(file, car.liveSettings.rearAntiRoll);
    WriteDataFloat(file, car.liveSettings.frontAntiRoll);
    WriteDataFloat(file, car.finalDrive);
    WriteForwardGears(file, car, 3);
    // Fills the header from byte 240 to 512, where the wheel records begin.
    WriteZeroBytes(file, 272);
    for (int32_t i = 0; i < kRafWheels; ++i) {
        if (i < wheels)
            WriteHeaderWheel(file, car, car.wheels[static_cast<size_t>(i)]);
        else
            WriteZeroBytes(file, kRafHeaderWheelSize);
    }
}

// A file that could not be written stops the output: the message, nothing kept.
void AbandonOutput(LapDataOutput& output, CarObject& car) {
    // The slot is cleared last because the log line still needs its path. A caller must not go on
    // using the output after this call, as the slot may be taken by another car.
    AbandonFile(output.file);
    ShowOutputLine(msg::LapDataWriteFailed, kColourError);
    LogF("lap data : %s could not be written", PathForMessage(output.path).c_str());
    FreeOutput(output);
    car.race.lapDataState = LAPDATA_OFF;
}

} // namespace

namespace {

constexpr const char* kCarInfoMagic = "QVR_CI";
constexpr int32_t kCarInfoVersion = 1;
constexpr int32_t kCarInfoWheelSize = 128;
constexpr float kRadiansPerSecondToRpm = 60.0f / (2.0f * 3.14159265f);

void WriteMatrix(DataFile& file, const FloatMat3& m) {
    for (const auto& row : m.m)
        for (const float v : row) WriteDataFloat(file, v);
}

void WriteFixed(DataFile& file, const FixedVec3& p) {
    WriteDataU32(file, static_cast<uint32_t>(p.x));
    WriteDataU32(file, static_cast<uint32_t>(p.y));
    WriteDataU32(file, static_cast<uint32_t>(p.z));
}

// Moves a point from the car's own origin to its centre of mass, without turning it; both are in
// the car's axes.
FloatVec3 FromCentreOfMass(const CarObject& car, const FloatVec3& p) {
    return {p.x - car.centreOfMass.x, p.y - car.centreOfMass.y, p.z - car.centreOfMass.z};
}

// Bit 0 the driver, bit 1 a front passenger, bits 2-4 the rear seats, as the
// setup seats them; 0 for a car without passenger seats.
uint8_t OccupantFlags(const CarObject& car) {
    bool fiveSeat = false, secondRow = false;
    car.GetSeatLayout(fiveSeat, secondRow);
    const bool frontSeat = car.passengerSeats[0].x != 0 || car.passengerSeats[0].y != 0;
    if (!frontSeat && !secondRow) return 0;
    // Two bits per seat, the front passenger in the lowest pair; any value but 0 counts as
    // occupied. With both rows present, 0x45 has seats 0, 1 and 3 taken and gives 1 + 2 + 4 + 16 =
    // 23.
    const uint8_t seated = car.setup != nullptr ? car.setup->passengers : 0;
    uint8_t flags = 1;
    if (frontSeat && (seated & 3) != 0) flags |= 2;
    if (secondRow)
        for (int32_t seat = 1; seat < 4; ++seat)
            if ((seated >> (2 * seat) & 3) != 0) flags |= static_cast<uint8_t>(1 << (seat + 1));
    return flags;
}

// A wheel's record: the values named in docs/lap-data.md.
void WriteCarInfoWheel(DataFile& file, const CarObject& car, const CarWheel& wheel) {
    const int32_t axleIndex = std::clamp(wheel.axleIndex, 0, 1);
    const CarAxle& axle = car.axles[static_cast<size_t>(axleIndex)];
    const CarSetupAxle* setupAxle = car.setup != nullptr ? &car.setup->axle[static_cast<size_t>(axleIndex)] : nullptr;
    // Multiplying by the side gives mirrored wheels the same sign: steering axes with an x of 0.1
    // on one side and -0.1 on the other come out as equal angles.
    const float side = wheel.side == 1.0f ? 1.0f : -1.0f;
    WriteDataU8(file, setupAxle != nullptr ? setupAxle->tyreType : 0);
    WriteZeroBytes(file, 3);
    WriteDataFloat(file, wheel.mass);
    WriteDataFloat(file, wheel.airMass > 0 ? wheel.airHeat / (wheel.airMass * kAirHeat) - 273.15f : 0.0f);
    WriteDataFloat(file, wheel.tyreRadius);
    FloatVec3 contact = FromCentreOfMass(car, wheel.mountPoint);
    // Lowers the point by the tyre radius, from the wheel's mount to the bottom of the tyre.
    contact.z -= wheel.tyreRadius;
    WriteVector(file, contact);
    WriteDataFloat(file, wheel.spinInertia);
    for (const float v : {axle.trackWidth, axle.tyreWidth, axle.rimRadius, axle.caster}) WriteDataFloat(file, v);
    for (const float v : {wheel.springStiffness, wheel.bumpDamping, wheel.reboundDamping}) WriteDataFloat(file, v);
    WriteDataFloat(file, setupAxle != nullptr ? setupAxle->antiRoll : 0.0f);
    const FloatVec3& a = wheel.steeringAxis;
    WriteDataFloat(file, side * dmath::Asin(std::clamp(a.x, -1.0f, 1.0f)));     // kingpin inclination
    WriteDataFloat(file, dmath::Atan2(a.y, a.z));                               // caster
    WriteDataFloat(file, side * dmath::Asin(std::clamp(wheel.camberSine, -1.0f, 1.0f))); // camber
    WriteDataFloat(file, wheel.lateralPosition);
    for (const float v : {wheel.maxTravel, wheel.staticHeight, wheel.remainingTravel}) WriteDataFloat(file, v);
    WriteZeroBytes(file, 4);
    const float arms = axle.lowerArmLength * axle.trackWidth;
    // The square of the lateral position over the product of arm length and track width, times
    // 1000: 0.1 with 0.4 and 1.5 gives about 16.7. A zero product would divide by zero, so it
    // yields 0.
    WriteDataFloat(file, arms > 0 ? 1000.0f * wheel.lateralPosition * wheel.lateralPosition / arms : 0.0f);
    WriteDataFloat(file, wheel.rideHeight);
    // The fields above take 104 bytes; a field added there has to be taken off this filling.
    WriteZeroBytes(file, kCarInfoWheelSize - 104);
}

} // namespace

bool RafCarInfoFile(const CarObject& car) {
    char name[16];
    // The precision of 4 stops the read after four characters, so the code needs no closing zero
    // of its own.
    std::snprintf(name, sizeof name, "%.4s_info", car.fileCode.data());
    const std::string path = MakeDataPath(kRafFolder, name, ".bin");
    DataFile file;
    // The tests run left to right, so the folder is made before the file is created in it.
    if (path.empty() || !EnsureDataFolder("raf") || !CreateDataFile(file, nullptr, path.c_str(), kCarInfoMagic, kCarInfoVersion)) {
        ShowOutputLine(msg::LapDataWriteFailed, kColourError);
        return false;
    }
    WriteDataBytes(file, car.fileCode.data(), car.fileCode.size());
    WriteDataU8(file, OccupantFlags(car));
    WriteZeroBytes(file, 3);
    WriteMatrix(file, car.orientation);
    FixedVec3 centre;
    // Gives the world position of the centre of mass in fixed point; the car's own origin follows
    // it as a separate point.
    car.orientation.TransformToFixed(car.centreOfMass, car.position, centre);
    WriteFixed(file, centre);
    WriteFixed(file, car.position);
    // An empty point stands for the car's origin, so this writes the origin as seen from the
    // centre of mass, the negated centreOfMass.
    WriteVector(file, FromCentreOfMass(car, {}));
    WriteVector(file, FromCentreOfMass(car, car.seatOffset));
    WriteZeroBytes(file, 28);
    for (const AeroSurface& surface : car.aero) {
        if ((surface.flags & 1) == 0) {
            // An unused surface still takes its 20 bytes, three floats of position and two
            // coefficients, so that later fields keep their offsets.
            WriteZeroBytes(file, 20);
            continue;
        }
        WriteVector(file, FromCentreOfMass(car, surface.position));
        WriteDataFloat(file, surface.baseLift);
        WriteDataFloat(file, surface.baseDrag);
    }
    WriteMatrix(file, car.inertia);
    WriteZeroBytes(file, 12);
    const EngineModel& engine = car.engine;
    WriteDataFloat(file, engine.maxTorque);
    WriteDataFloat(file, engine.maxTorqueSpeed * kRadiansPerSecondToRpm);
    WriteDataFloat(file, engine.maxPower);
    WriteDataFloat(file, engine.maxPowerSpeed * kRadiansPerSecondToRpm);
    WriteDataFloat(file, car.fuel);
    WriteDataFloat(file, car.mass);
    WriteDataFloat(file, car.wheelbase);
    // A share of the wheelbase: a rearAxleY of 1.0 with a wheelbase of 2.5 gives 0.6.
    WriteDataFloat(file, car.wheelbase > 0 ? 1.0f - car.rearAxleY / car.wheelbase : 0.0f);
    const int32_t forward = std::clamp(car.gearCount - 2, 0, kRafGears);
    WriteDataU8(file, static_cast<uint32_t>(forward));
    WriteDataU8(file, car.driveAxles);
    WriteZeroBytes(file, 2);
    WriteDataFloat(file, car.driveAxles == DRIVE_BOTH ? car.frontTorqueSplit : 0.0f);
    WriteDataFloat(file, car.drivetrainEfficiency);
    WriteZeroBytes(file, 4);
    WriteDataFloat(file, car.GearRatioOf(0));
    for (int32_t gear = 0; gear < kRafGears; ++gear)
        WriteDataFloat(file, gear < forward ? car.gearRatio[static_cast<size_t>(gear)] : 0.0f);
    WriteDataFloat(file, car.finalDrive);
    WriteZeroBytes(file, 12);
    const CarSetup* setup = car.setup;
    // The setup keeps this and the brake balance as percentages, the file as fractions: 60 becomes
    // 0.6. A car without a setup gets zeros, so the layout stays the same.
    WriteDataFloat(file, setup != nullptr ? setup->parallelSteer / 100.0f : 0.0f);
    WriteDataFloat(file, setup != nullptr ? setup->maxBrakeTorque : 0.0f);
    WriteDataFloat(file, setup != nullptr ? setup->brakeBalance / 100.0f : 0.0f);
    WriteZeroBytes(file, 20);
    // The rear axle's wheels, then the front's; left before right.
    for (int32_t axle = 0; axle < 2; ++axle)
        for (const bool right : {false, true})
            for (const CarWheel& wheel : car.wheels)
                if (wheel.axleIndex == axle && (wheel.side == 1.0f) == right) WriteCarInfoWheel(file, car, wheel);
    // The writes above are not checked one by one; their outcome is judged here once, and the
    // close has to succeed as well before the file counts as written.
    if (DataFileFailed(file) || !CloseDataFile(file)) {
        AbandonFile(file);
        ShowOutputLine(msg::LapDataWriteFailed, kColourError);
        return false;
    }
    return true;
}

void ArmReplayCheckLapData(CarObject& car, int32_t count) {
    // The lap that starts at this line has the number count + 1, so a best lap of 3 is armed at
    // count 2. Arming has to come before OpenLapDataFile at the same line, because that call reads
    // the name set here.
    if (g_startMode != START_REPLAY_CHECK || count + 1 != SprPlaybackBestLap().number) return;
    CopyStringPadded(car.race.lapDataName.data(), SprPlaybackName(), car.race.lapDataName.size());
    car.race.lapDataState = LAPDATA_ARMED;
}

void EndReplayCheckLap(const CarObject& car, bool valid) {
    if (g_startMode != START_REPLAY_CHECK) return;
    constexpr int32_t kLapEqual = 1, kLapOtherTime = 11, kLapNotValid = 12;
    // An invalid lap gives its own code whatever its time; only a valid one is compared, and the
    // times must match exactly.
    QuitWithExitCode(!valid ? kLapNotValid : car.race.lastTime == SprPlaybackBestLap().LapTime() ? kLapEqual
                                                                                               : kLapOtherTime);
}

void SetNextLapDataFile(CarObject* car, const char* name) {
    if (car == nullptr) {
        ShowOutputLine(msg::LapDataNoCars, kColourError);
        return;
    }
    // Re-arming now would take the car out of the writing state while its slot still holds an open
    // file.
    if (car->race.lapDataState == LAPDATA_WRITING) {
        ShowOutputLine(msg::LapDataAlreadyOutput, kColourError);
        return;
    }
    const std::string plain = name != nullptr && name[0] != '\0' ? MakePlainReplayName(name) : std::string();
    // A name that MakePlainReplayName reduces to nothing disarms the car just as an empty entry
    // does.
    if (plain.empty()) {
        car->race.lapDataState = LAPDATA_OFF;
        car->race.lapDataName = {};
        ShowOutputLine(msg::LapDataNone, kColourInfo);
        return;
    }
    CopyStringPadded(car->race.lapDataName.data(), plain.c_str(), car->race.lapDataName.size());
    car->race.lapDataState = LAPDATA_ARMED;
    char line[128];
    std::snprintf(line, sizeof line, msg::LapDataNextFile, car->race.lapDataName.data());
    ShowOutputLine(line, kColourInfo);
}

bool OpenLapDataFile(CarObject& car) {
    // Also frees a slot this car might still hold, so one car never owns two, and the early
    // returns below need not touch the state.
    CloseLapDataFile(car);                     // the state is off until the file is open
    LapDataOutput* output = OutputOf(nullptr); // a car per slot at most: one is free
    const std::string path = RafPath(car.race.lapDataName.data());
    if (output == nullptr || !EnsureDataFolder("raf") ||
        !CreateDataFile(output->file, nullptr, path.c_str(), kRafMagic, kRafVersion)) {
        ShowOutputLine(msg::LapDataCouldNotOpen, kColourError);
        return false;
    }
    const int32_t slot = car.FindRacePlayer();
    if (slot < 0 || g_raceState == nullptr) {
        // The slot has no car yet and so still counts as free; dropping the file is enough here,
        // unlike after the header has been tried.
        AbandonFile(output->file);
        ShowOutputLine(msg::LapDataNoDriver, kColourError);
        return false;
    }
    // Car and path are set before the header is written, since AbandonOutput reports the path if
    // that fails.
    output->car = &car;
    output->path = path;
    WriteHeader(output->file, car, g_raceState->players[static_cast<size_t>(slot)]);
    if (DataFileFailed(output->file)) {
        AbandonOutput(*output, car);
        return false;
    }
    car.race.lapDataState = LAPDATA_WRITING;
    ShowOutputLine(msg::LapDataStarted, kColourInfo);
    return true;
}

void WriteLapDataFrame(CarObject& car) {
    LapDataOutput* output = OutputOf(&car);
    if (output == nullptr) return;
    if (g_startMode == START_REPLAY_CHECK) {
        // The counter starts at 0, so the first step is written, then the 11th and the 21st: 25
        // steps give 3 frames.
        const bool due = output->checkCounter == 0;
        output->checkCounter = (output->checkCounter + 1) % kCheckStepsPerFrame;
        if (!due) return;
    }
    DataFile& file = output->file;
    WriteDataFloat(file, car.engine.throttle);
    WriteDataFloat(file, car.brake);
    WriteDataFloat(file, car.steerAngle);
    WriteDataFloat(file, car.engine.clutchPedal);
    WriteDataFloat(file, car.handbrake);
    WriteDataU8(file, car.gear);
    for (const float g : {car.gForce.x, car.gForce.y, car.gForce.z}) {
        // Steps of a twentieth of a g, held within 6 g so that the figure fits a signed byte: 1.5
        // becomes 30, 7 becomes 120. Infinity and NaN are replaced by 0 first, because lround has
        // no defined result for them.
        const long figure = std::isfinite(g) ? std::clamp(std::lround(g * 20.0f), -120L, 120L) : 0L;
        WriteDataU8(file, static_cast<uint8_t>(static_cast<int8_t>(figure)));
    }
    WriteDataFloat(file, car.speed);
    WriteDataFloat(file, car.race.lapDistance);
    FixedVec3 centre;
    car.orientation.TransformToFixed(car.centreOfMass, car.position, centre);
    WriteDataU32(file, static_cast<uint32_t>(centre.x));
    WriteDataU32(file, static_cast<uint32_t>(centre.y));
    WriteDataU32(file, static_cast<uint32_t>(centre.z));
    WriteDataFloat(file, car.engine.engineSpeed);
    WriteDataFloat(file, car.race.pathDistance);
    WriteAxis(file, car.orientation, 0);
    WriteAxis(file, car.orientation, 1);
    // A car with fewer than four wheels has its missing records filled with zeros, and one with
    // more has the rest left out, so a frame's size never varies.
    const int32_t wheels = std::min<int32_t>(static_cast<int32_t>(car.wheels.size()), kRafWheels);
    for (int32_t i = 0; i < kRafWheels; ++i) {
        if (i < wheels)
            WriteFrameWheel(file, car, car.wheels[static_cast<size_t>(i)]);
        else
            WriteZeroBytes(file, kRafFrameWheelSize);
    }
    ++output->frames;
    if (DataFileFailed(file)) AbandonOutput(*output, car);
}

void CloseLapDataFile(CarObject& car) {
    LapDataOutput* output = OutputOf(&car);
    // Set before the lookup, so that a car which was only armed is disarmed too.
    car.race.lapDataState = LAPDATA_OFF;
    if (output == nullptr) return;
    DataFile& file = output->file;
    // From here on the zeros of the header are replaced, so no frame may be added after this
    // point: the write position is no longer at the end.
    SeekDataFileWrite(file, kRafFrameCountOffset);
    WriteDataU32(file, output->frames);
    SeekDataFileWrite(file, kRafValidityOffset);
    WriteDataU8(file, static_cast<uint32_t>(std::clamp(car.race.lapValidity, 0, 2)));
    const int32_t lines = g_world != nullptr ? g_world->GetCheckpointCount() : 1;
    // Lands on byte 171, right behind the validity, and the split times follow from 172 on; one
    // seek serves all of them. Without a world the count is 1.
    WriteDataU8(file, static_cast<uint32_t>(std::clamp(lines, 1, 4)));
    for (const int32_t time : car.race.splitTimes) WriteDataU32(file, static_cast<uint32_t>(time * 10));
    // A copy, because FreeOutput clears the slot's path before the log line uses it.
    const std::string path = output->path;
    if (DataFileFailed(file) || !CloseDataFile(file)) {
        AbandonOutput(*output, car);
        return;
    }
    FreeOutput(*output);
    ShowOutputLine(msg::LapDataFinished, kColourInfo);
    LogF("lap data : %s written", PathForMessage(path).c_str());
}

// Falls back to 0 as soon as the file is closed or dropped, because the slot is then free; a
// caller that wants the final count has to ask before closing.
uint32_t LapDataFrameCount(const CarObject& car) {
    const LapDataOutput* output = OutputOf(&car);
    return output != nullptr ? output->frames : 0;
}

} // namespace qv
