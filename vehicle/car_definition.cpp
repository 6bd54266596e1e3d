/*
 * Turns a car definition into a byte stream and back, field by field in a fixed order without
 * tags, so CarDefinition's Read and Write must change together. Both hand the engine, setups,
 * colours, rim model and part table to those types' own code at set points in the order. The flags
 * come first because they decide which optional fields are present, and lists that others index,
 * such as points and wheel mounts, come before their users. Read checks values as it goes; on a
 * false result the object is left partly filled. It accepts older layouts by version, while Write
 * takes no version and puts out a single layout.
 */
#include "vehicle/car_definition.h"

#include "core/data_file.h"
#include "gfx/colour_record.h"
#include "race/vehicle_class_table.h"

#include <cmath>
#include <initializer_list>

namespace qv {
namespace {

// The least bytes a stored record of each list takes, so that a count the
// rest of the stream cannot hold is refused before anything is read.
constexpr size_t kStoredColourBytes = 48;
constexpr size_t kStoredConfigurationBytes = 16;
// Three 4-byte coordinates, a 4-byte strength, 2 bytes of flags, then type and spare: 12 + 4 + 2 +
// 2 = 20. A new stored field in BodyPointRecord has to be added here too.
constexpr size_t kStoredPointBytes = 20;
// Two 2-byte ends, one 4-byte value and 4 bytes of flags.
constexpr size_t kStoredLinkBytes = 12;
constexpr size_t kStoredWheelBytes = 12;
constexpr size_t kStoredPartEntryBytes = 8;
// An old stored setup without the format bytes is shorter than today's.
constexpr size_t kOldestStoredSetupBytes = kSetupNameSize + 60;

// Marking the stream makes a bad value look like a short read to every later DataFileFailed check,
// and returning false lets callers leave in one statement.
bool Refuse(DataFile& stream) {
    stream.failed = true;
    return false;
}

// A count read from the stream: 0..highest, and `recordBytes` each must fit.
bool ReadCount(DataFile& stream, int32_t& count, size_t recordBytes, int32_t highest = INT32_MAX) {
    // Does not mark the stream itself, so callers pass a false result on through Refuse. The count
    // is stored even when it is rejected and must not be used then.
    count = ReadDataI32(stream);
    if (DataFileFailed(stream) || count < 0 || count > highest) return false;
    // The product is taken in 64 bits, since a count near INT32_MAX times 48 bytes would overflow
    // 32. For example, 100 points need 2000 bytes left. Passing only bounds the allocation:
    // records may be longer than their minimum, so the reads can still run short.
    return static_cast<uint64_t>(count) * recordBytes <= DataFileBytesLeft(stream);
}

// Separate statements fix the order x, y, z; as arguments of one call the reads could run in any
// order. Nothing is checked here, so callers test the result with Finite.
FloatVec3 ReadVec(DataFile& stream) {
    FloatVec3 v;
    v.x = ReadDataFloat(stream);
    v.y = ReadDataFloat(stream);
    v.z = ReadDataFloat(stream);
    return v;
}

void WriteVec(DataFile& stream, const FloatVec3& v) {
    WriteDataFloat(stream, v.x);
    WriteDataFloat(stream, v.y);
    WriteDataFloat(stream, v.z);
}

// The length comes from the array's type and is not stored, so resizing such a member changes the
// file layout.
template <size_t N> void ReadBytes(DataFile& stream, std::array<uint8_t, N>& bytes) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(ReadDataU8(stream));
}

template <size_t N> void WriteBytes(DataFile& stream, const std::array<uint8_t, N>& bytes) {
    for (uint8_t b : bytes) WriteDataU8(stream, b);
}

template <size_t N> void ReadText(DataFile& stream, std::array<char, N>& text) {
    // Takes all N bytes whatever the text's length, then overwrites the last with 0. The array is
    // therefore always terminated and holds at most N - 1 characters.
    ReadDataBytes(stream, text.data(), N);
    text.back() = 0;
}

// Rejects NaN and both infinities. Range checks alone would let some through: infinity, for
// instance, is greater than 0.
bool Finite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

bool Finite(const FloatVec3& v) {
    return Finite({v.x, v.y, v.z});
}

} // namespace

// --- Body points and links -------------------------------------------------------------

void BodyPointRecord::Read(DataFile& stream) {
    // Reports no failure of its own; a short stream is noticed by the caller's next check.
    position.x = ReadDataI32(stream);
    position.y = ReadDataI32(stream);
    position.z = ReadDataI32(stream);
    strength = ReadDataFloat(stream);
    flags = static_cast<int16_t>(ReadDataI16(stream));
    type = static_cast<uint8_t>(ReadDataU8(stream));
    spare = static_cast<uint8_t>(ReadDataU8(stream));
}

void BodyPointRecord::Write(DataFile& stream) const {
    // The casts to unsigned keep the bit pattern, so a coordinate of -1 is stored as 0xFFFFFFFF
    // and reads back as -1.
    WriteDataU32(stream, static_cast<uint32_t>(position.x));
    WriteDataU32(stream, static_cast<uint32_t>(position.y));
    WriteDataU32(stream, static_cast<uint32_t>(position.z));
    WriteDataFloat(stream, strength);
    WriteDataU16(stream, static_cast<uint16_t>(flags));
    WriteDataU8(stream, type);
    WriteDataU8(stream, spare);
}

void BodyPointLink::SetStiffness(float value) {
    // Keeps stiffness within 0.5..40: -3 gives 0.5, 12 stays 12 and 55 gives 40. The test is
    // negated so that NaN, which fails every comparison, also ends at 0.5 instead of falling
    // through to the last branch.
    if (!(value >= 0.5f))
        stiffness = 0.5f;
    else if (value > 40.0f)
        stiffness = 40.0f;
    else
        stiffness = value;
}

void BodyPointLink::Read(DataFile& stream) {
    first = static_cast<int16_t>(ReadDataI16(stream));
    second = static_cast<int16_t>(ReadDataI16(stream));
    // One stored float serves either strength or stiffness, and the flags that say which come
    // after it, so it is held until they are read.
    const float value = ReadDataFloat(stream);
    flags = ReadDataI32(stream);
    // Clears all three first, so the field not chosen is 0 and a reused link keeps nothing old.
    // The mass is not stored.
    stiffness = strength = mass = 0;
    if (flags & kValueIsStrength)
        strength = value;
    else
        SetStiffness(value);
}

void BodyPointLink::Write(DataFile& stream) const {
    WriteDataU16(stream, static_cast<uint16_t>(first));
    WriteDataU16(stream, static_cast<uint16_t>(second));
    // Must pick by the same flag bit as Read. A stiffness that was limited on reading is written
    // in its limited form, so 55 in the source file comes out as 40.
    WriteDataFloat(stream, (flags & kValueIsStrength) ? strength : stiffness);
    WriteDataU32(stream, static_cast<uint32_t>(flags));
}

// --- The part table ------------------------------------------------------------------

void CarPartTable::Clear() {
    pairs.Clear();
    names.Clear();
    header = {};
    entries.clear();
}

bool CarPartTable::Read(DataFile& stream, int32_t /*version*/) {
    if (!pairs.Read(stream) || !names.Read(stream)) return Refuse(stream);
    // Keeps the first group of names only. All groups have to be read to reach the header behind
    // them; with 3 groups of 10 entries, the first 10 stay and one group is written back.
    if (names.groupCount > 1) {
        names.groupCount = 1;
        names.entries.resize(names.entriesPerGroup);
    }
    ReadBytes(stream, header);
    // The first header byte is the entry count, so a table has at most 255 entries, or 2040 bytes.
    const size_t n = header[0];
    if (DataFileFailed(stream) || n * kStoredPartEntryBytes > DataFileBytesLeft(stream))
        return Refuse(stream);
    entries.assign(n, {});
    for (CarPartEntry& entry : entries) {
        // Values are held in 32 bits but stored in 16, so one changed in memory must stay within
        // -32768..32767 to survive a write.
        for (int32_t& v : entry.values) v = ReadDataI16(stream);
    }
    return !DataFileFailed(stream);
}

void CarPartTable::Write(DataFile& stream) const {
    pairs.Write(stream);
    names.Write(stream);
    // The count is taken from the vector on a copy of the header, so code that adds or removes
    // entries need not update header[0]. The vector must stay within the 255 entries one byte can
    // count.
    std::array<uint8_t, 4> h = header;
    h[0] = static_cast<uint8_t>(entries.size());
    WriteBytes(stream, h);
    for (const CarPartEntry& entry : entries) {
        for (int32_t v : entry.values) WriteDataU16(stream, static_cast<uint16_t>(v));
    }
}

// --- The definition -------------------------------------------------------------------

namespace {

// Returns false without marking the stream; CarDefinition::Read does that.
bool ReadAxle(DataFile& stream, int32_t version, CarAxleDefinition& a) {
    a.tyreWidth = ReadDataFloat(stream);
    a.tyreProfile = ReadDataFloat(stream);
    a.rimRadius = ReadDataFloat(stream);
    a.rimWidth = ReadDataFloat(stream);
    a.suspensionType = static_cast<uint8_t>(ReadDataU8(stream));
    ReadBytes(stream, a.tyreBytes);
    a.travelReference = ReadDataFloat(stream);
    a.caster = ReadDataFloat(stream);
    if (version >= 251) {
        ReadBytes(stream, a.wheelBytes);
    } else {
        a.wheelBytes = {};
        // Before version 251 a float stood in the place of the wheel bytes. It is read and dropped
        // so that the fields after it stay aligned.
        ReadDataFloat(stream);
    }
    a.kingpinInclination = ReadDataFloat(stream);
    a.uprightAngle = ReadDataFloat(stream);
    a.hubOffset = ReadDataFloat(stream);
    a.trackWidth = ReadDataFloat(stream);
    // Kept so that it can be written back in its place.
    a.unused = ReadDataFloat(stream);
    a.lowerArmLength = ReadDataFloat(stream);
    a.upperArmLength = ReadDataFloat(stream);
    a.uprightHalfLength = ReadDataFloat(stream);
    if (!Finite({a.tyreWidth, a.tyreProfile, a.rimRadius, a.rimWidth, a.travelReference, a.caster,
                 a.kingpinInclination, a.uprightAngle, a.hubOffset, a.trackWidth, a.unused, a.lowerArmLength,
                 a.upperArmLength, a.uprightHalfLength}))
        return false;
    // These three sizes must be above zero; the rim width and the arm lengths need only be finite.
    return a.tyreWidth > 0 && a.tyreProfile > 0 && a.rimRadius > 0;
}

void WriteAxle(DataFile& stream, const CarAxleDefinition& a) {
    for (float f : {a.tyreWidth, a.tyreProfile, a.rimRadius, a.rimWidth}) WriteDataFloat(stream, f);
    WriteDataU8(stream, a.suspensionType);
    WriteBytes(stream, a.tyreBytes);
    WriteDataFloat(stream, a.travelReference);
    WriteDataFloat(stream, a.caster);
    // Always the wheel bytes, so the output has the layout of version 251 and later, even for a
    // definition read from an older file.
    WriteBytes(stream, a.wheelBytes);
    for (float f : {a.kingpinInclination, a.uprightAngle, a.hubOffset, a.trackWidth, a.unused,
                    a.lowerArmLength, a.upperArmLength, a.uprightHalfLength})
        WriteDataFloat(stream, f);
}

// The engine must run in the car's class, with the class's turbo inertia
// when the definition leaves its own at 0 (as the car loader does).
bool EngineRunsInClass(const EngineModel& stored, int32_t vehicleClass) {
    // The class indexes the table unchecked, so the caller must have tested its range first.
    const VehicleClass& row = VehicleClassTable()[vehicleClass];
    // Works on a copy, so the class's turbo inertia never reaches the definition: a stored 0 is
    // still 0 when written and keeps meaning "use the class's".
    EngineModel engine = stored;
    if (engine.turboInertiaFactor == 0) engine.turboInertiaFactor = row.turboInertiaFactor;
    return engine.Configure(row);
}

} // namespace

bool CarDefinition::Read(DataFile& stream, int32_t version, bool headerOnly) {
    flags = static_cast<uint32_t>(ReadDataI32(stream));
    // The second flag word takes up space in the stream only when its bit is set in the first.
    flags2 = (flags & CARFLAG_FLAGS2) ? static_cast<uint32_t>(ReadDataI32(stream)) : 0;
    vehicleClass = ReadDataI32(stream);
    gearboxType = ReadDataI32(stream);
    // Checked before the engine is read, because EngineRunsInClass uses the class as a table
    // index.
    if (DataFileFailed(stream) || vehicleClass < 0 || vehicleClass >= kVehicleClassCount || gearboxType < 1 ||
        gearboxType > 5)
        return Refuse(stream);
    driveAxles = static_cast<uint8_t>(ReadDataU8(stream));
    ReadBytes(stream, driveSpare);
    driveUnused = ReadDataI32(stream);
    // Starts from a new engine so that nothing carries over when a definition object is read into
    // twice.
    engine = EngineModel();
    engine.SetDefaults(); // the values a stored engine does not hold
    if (!engine.Read(stream, version, engine, true)) return Refuse(stream);
    if (!EngineRunsInClass(engine, vehicleClass)) return Refuse(stream);

    int32_t n = 0;
    // Older setups are shorter; testing them against the current size could refuse a valid file
    // whose remaining bytes are few.
    const size_t setupBytes = version >= 250 ? kSetupNameSize + kStoredSetupSize : kOldestStoredSetupBytes;
    // At least one setup is required, and below at least one colour. Configurations, points, links
    // and wheel mounts may be empty.
    if (!ReadCount(stream, n, setupBytes) || n == 0) return Refuse(stream);
    setups.assign(n, {});
    for (NamedSetup& s : setups) {
        if (!ReadDefinitionSetup(s, stream, version)) return Refuse(stream);
    }
    if (!ReadCount(stream, n, kStoredColourBytes) || n == 0) return Refuse(stream);
    colours.assign(n, {});
    for (ColourConfig& c : colours) {
        if (!c.Read(stream)) return Refuse(stream);
    }
    configurationUnused = ReadDataI32(stream);
    if (!ReadCount(stream, n, kStoredConfigurationBytes, kMaxCarConfigurations)) return Refuse(stream);
    configurations.assign(n, {});
    for (CarConfigurationName& c : configurations) {
        ReadText(stream, c.name);
        c.value = ReadDataI32(stream);
    }

    enginePosition = ReadVec(stream);
    seatOffset = ReadVec(stream);
    // An absent optional field is set to zero, not left alone, so that a reused object does not
    // keep the previous car's value.
    secondSeatOffset = (flags & CARFLAG_SECOND_SEAT) ? ReadVec(stream) : FloatVec3{};
    tankPoint = ReadVec(stream);
    pointMassPosition = ReadVec(stream);
    pointMass = ReadDataFloat(stream);
    spareWheelPosition = ReadVec(stream);
    dentSize = ReadDataFloat(stream);
    steeringWheelTurn = ReadDataFloat(stream);
    for (float& v : drawingValues) v = ReadDataFloat(stream);
    frontWheelOffsetY = (flags & CARFLAG_FRONT_WHEEL_OFFSET) ? ReadDataFloat(stream) : 0.0f;
    fuelCapacity = (flags & CARFLAG_FUEL_CAPACITY) ? ReadDataFloat(stream) : 0.0f;
    for (float& v : shiftTimes) v = ReadDataFloat(stream);
    // The array elements are named one by one, so if drawingValues or shiftTimes grows, the new
    // elements must be added to this check.
    if (!Finite(enginePosition) || !Finite(seatOffset) || !Finite(secondSeatOffset) || !Finite(tankPoint) ||
        !Finite(pointMassPosition) || !Finite(spareWheelPosition) ||
        !Finite({pointMass, dentSize, steeringWheelTurn, drawingValues[0], drawingValues[1],
                 frontWheelOffsetY, fuelCapacity, shiftTimes[0], shiftTimes[1], shiftTimes[2]}))
        return Refuse(stream);
    hasTractionControl = ReadDataI32(stream);
    tractionUnused = {};
    // Any value but 0 means that the extra integers follow. The value itself is kept, so it is
    // written back unchanged.
    if (hasTractionControl != 0) {
        for (int32_t& v : tractionUnused) v = ReadDataI32(stream);
    }
    dashboardType = static_cast<uint8_t>(ReadDataU8(stream));
    // The length byte stands before the spare bytes and the data after them, so it is held until
    // both it and the stream have been checked. A length of 0 leaves the data empty.
    const int32_t dashLength = ReadDataU8(stream);
    ReadBytes(stream, dashboardSpare);
    if (DataFileFailed(stream) || dashLength > kCarDashboardDataSize) return Refuse(stream);
    dashboardData.assign(dashLength, 0);
    ReadDataBytes(stream, dashboardData.data(), dashboardData.size());
    for (int32_t& v : unused16) v = ReadDataI32(stream);
    ReadText(stream, fileCode);
    ReadBytes(stream, wings);
    // A plain false is enough, as the stream is already marked.
    if (DataFileFailed(stream)) return false;
    // A header-only read ends here. Members from gearCount on keep whatever they held before, so
    // such an object must not be passed to Write as a full definition.
    if (headerOnly) return true;

    gearCount = ReadDataI32(stream);
    gearboxValue = ReadDataFloat(stream);
    ReadText(stream, animationCode);
    for (RgbColour& light : lights) light = ReadColourRecord(stream);
    ReadText(stream, modelCode);
    if (!Finite({gearboxValue})) return Refuse(stream);

    if (!ReadCount(stream, n, kStoredPointBytes)) return Refuse(stream);
    points.assign(n, {});
    for (BodyPointRecord& p : points) p.Read(stream);
    for (const BodyPointRecord& p : points) {
        if (!Finite({p.strength})) return Refuse(stream);
    }
    if (!ReadCount(stream, n, kStoredLinkBytes)) return Refuse(stream);
    links.clear();
    // The stored count is only an upper limit, because links may be dropped below.
    links.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        BodyPointLink link;
        link.Read(stream);
        // Stiffness needs no test, since SetStiffness has already brought it into range.
        if (!Finite({link.strength})) return Refuse(stream);
        // A link between two end codes joins nothing and is dropped.
        if (link.first < 0 && link.second < 0) continue;
        // A negative end is a code and not a point, so a link with one such end is kept. Any other
        // end must index the points read above: with 10 points, 9 is accepted and 10 refused.
        if (link.first >= static_cast<int32_t>(points.size()) ||
            link.second >= static_cast<int32_t>(points.size()))
            return Refuse(stream);
        links.push_back(link);
    }
    if (!ReadCount(stream, n, kStoredWheelBytes, kMaxCarWheels)) return Refuse(stream);
    wheelMounts.assign(n, {});
    for (FloatVec3& mount : wheelMounts) {
        mount = ReadVec(stream);
        if (!Finite(mount)) return Refuse(stream);
    }
    for (CarAxleDefinition& a : axles) {
        if (!ReadAxle(stream, version, a)) return Refuse(stream);
    }
    ReadBytes(stream, modelBytes);
    rimModel.Init();
    if (DataFileFailed(stream) || !rimModel.Read(stream, version, false, kModelKindWheel, false, nullptr))
        return Refuse(stream);
    if (!partTable.Read(stream, version)) return Refuse(stream);
    for (const CarPartEntry& entry : partTable.entries) {
        // The first two values of an entry are indexes of wheel mounts, with no negative codes
        // allowed. With 4 mounts they must be 0..3; with none, any entry at all is refused.
        for (int i = 0; i < 2; ++i) {
            if (entry.values[i] < 0 || entry.values[i] >= static_cast<int32_t>(wheelMounts.size()))
                return Refuse(stream);
        }
    }
    for (AeroSurfaceDefinition& s : aero) {
        s.baseLift = ReadDataFloat(stream);
        s.baseDrag = ReadDataFloat(stream);
        s.sideDrag = ReadDataFloat(stream);
        if (!Finite({s.baseLift, s.baseDrag, s.sideDrag})) return Refuse(stream);
    }
    // Catches a stream that ran out in the aero surfaces, the last values read.
    return !DataFileFailed(stream);
}

void CarDefinition::Write(DataFile& stream) const {
    WriteDataU32(stream, flags);
    // Optional fields are written by flag and not by content, so code that sets secondSeatOffset,
    // frontWheelOffsetY, fuelCapacity or flags2 must also set the matching bit or the value is
    // lost. Each condition must match the one in Read, or every later field shifts.
    if (flags & CARFLAG_FLAGS2) WriteDataU32(stream, flags2);
    WriteDataU32(stream, static_cast<uint32_t>(vehicleClass));
    WriteDataU32(stream, static_cast<uint32_t>(gearboxType));
    WriteDataU8(stream, driveAxles);
    WriteBytes(stream, driveSpare);
    WriteDataU32(stream, static_cast<uint32_t>(driveUnused));
    // The stored engine is the engine alone; the sound comes from the car's engine file.
    EngineModel stored = engine; // Write may tidy the engine's unused waves
    stored.Write(stream, true);
    WriteDataU32(stream, static_cast<uint32_t>(setups.size()));
    for (const NamedSetup& s : setups) WriteDefinitionSetup(s, stream);
    WriteDataU32(stream, static_cast<uint32_t>(colours.size()));
    for (const ColourConfig& c : colours) c.Write(stream);
    WriteDataU32(stream, static_cast<uint32_t>(configurationUnused));
    WriteDataU32(stream, static_cast<uint32_t>(configurations.size()));
    for (const CarConfigurationName& c : configurations) {
        // Passes the full array size, not the text's length, to match the fixed width that
        // ReadText takes.
        WriteDataString(stream, c.name.data(), c.name.size());
        WriteDataU32(stream, static_cast<uint32_t>(c.value));
    }
    WriteVec(stream, enginePosition);
    WriteVec(stream, seatOffset);
    if (flags & CARFLAG_SECOND_SEAT) WriteVec(stream, secondSeatOffset);
    WriteVec(stream, tankPoint);
    WriteVec(stream, pointMassPosition);
    WriteDataFloat(stream, pointMass);
    WriteVec(stream, spareWheelPosition);
    WriteDataFloat(stream, dentSize);
    WriteDataFloat(stream, steeringWheelTurn);
    for (float v : drawingValues) WriteDataFloat(stream, v);
    if (flags & CARFLAG_FRONT_WHEEL_OFFSET) WriteDataFloat(stream, frontWheelOffsetY);
    if (flags & CARFLAG_FUEL_CAPACITY) WriteDataFloat(stream, fuelCapacity);
    for (float v : shiftTimes) WriteDataFloat(stream, v);
    WriteDataU32(stream, static_cast<uint32_t>(hasTractionControl));
    if (hasTractionControl != 0) {
        for (int32_t v : tractionUnused) WriteDataU32(stream, static_cast<uint32_t>(v));
    }
    WriteDataU8(stream, dashboardType);
    // The length goes into one byte, and Read refuses more than kCarDashboardDataSize, so the data
    // must be kept within that limit.
    WriteDataU8(stream, static_cast<uint32_t>(dashboardData.size()));
    WriteBytes(stream, dashboardSpare);
    WriteDataBytes(stream, dashboardData.data(), dashboardData.size());
    for (int32_t v : unused16) WriteDataU32(stream, static_cast<uint32_t>(v));
    WriteDataString(stream, fileCode.data(), fileCode.size());
    WriteBytes(stream, wings);
    WriteDataU32(stream, static_cast<uint32_t>(gearCount));
    WriteDataFloat(stream, gearboxValue);
    WriteDataString(stream, animationCode.data(), animationCode.size());
    for (const RgbColour& light : lights) WriteColourRecord(stream, light);
    WriteDataString(stream, modelCode.data(), modelCode.size());
    WriteDataU32(stream, static_cast<uint32_t>(points.size()));
    for (const BodyPointRecord& p : points) p.Write(stream);
    // Counts the links that were kept, which can be fewer than the source file listed.
    WriteDataU32(stream, static_cast<uint32_t>(links.size()));
    for (const BodyPointLink& link : links) link.Write(stream);
    WriteDataU32(stream, static_cast<uint32_t>(wheelMounts.size()));
    for (const FloatVec3& mount : wheelMounts) WriteVec(stream, mount);
    for (const CarAxleDefinition& a : axles) WriteAxle(stream, a);
    WriteBytes(stream, modelBytes);
    rimModel.Write(stream, false);
    partTable.Write(stream);
    for (const AeroSurfaceDefinition& s : aero) {
        WriteDataFloat(stream, s.baseLift);
        WriteDataFloat(stream, s.baseDrag);
        WriteDataFloat(stream, s.sideDrag);
    }
}

} // namespace qv
