/*
 * Keeps the local driver's profile in one global and moves it between memory and a versioned
 * binary file. Loading turns the driver name into a path, checks the version, then parses into a
 * copy that replaces the global only when the whole file was good. Saving writes the same fields
 * in the same order, so reader and writer must change together. The remaining functions look up a
 * car's entry or combine the profile with the current control settings into clutch and player
 * flags.
 */
#include "race/driver_profile.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "platform/user_language.h"
#include "race/messages.h"
#include "vehicle/controls/driving_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qv {

// The lookups below hand out pointers into this object; a later load changes the values behind
// them.
DriverProfile g_driverProfile;

namespace {

constexpr const char* kProfileMagic = "QVRPLY";
constexpr int32_t kOldestProfileVersion = 5;
// Bits of the content word: a part whose bit is clear is emptied after reading, whatever its bytes
// held.
constexpr uint32_t kContentEngineSounds = 1;
constexpr uint32_t kContentLessonResults = 2;
// Helmets are named by their skin part; the texture adds "HEL_".
constexpr const char* kDefaultHelmet = "DEFAULT";
constexpr std::string_view kOldHelmetPrefix = "HEL_";

// A helmet name as read: an older profile's "HEL_<skin>" is <skin>; a name
// that is not plain, or none, is the default helmet.
void ReadHelmetName(std::array<char, 16>& helmet) {
    // Compares exactly four characters, so a field without a terminating zero is no problem.
    if (std::string_view(helmet.data(), kOldHelmetPrefix.size()) == kOldHelmetPrefix) {
        std::copy(helmet.begin() + static_cast<ptrdiff_t>(kOldHelmetPrefix.size()), helmet.end(), helmet.begin());
        // The shift left the last four characters in place; they are zeroed so no old tail
        // remains. "HEL_RED" becomes "RED", and a bare "HEL_" becomes empty and so the default.
        std::fill(helmet.end() - static_cast<ptrdiff_t>(kOldHelmetPrefix.size()), helmet.end(), '\0');
    }
    if (!KeepPlainNameField(helmet.data(), helmet.size(), "helmet") || helmet[0] == '\0') {
        helmet = {};
        CopyStringPadded(helmet.data(), kDefaultHelmet, helmet.size());
    }
}
// The last two cars of the catalogue start with a colour configuration of their own.
constexpr const char* kDefaultColourNames[2] = {"WORKS", "WORKS"};

// Parses the fields in file order and returns false, with the global untouched, when the data is
// short or a read failed. Version 5 has neither the content word nor engine sounds; versions
// before 7 get fixed clutch aids.
bool ReadProfile(DataFile& file, int32_t version) {
    // Starting from the current profile means that cars beyond the file's count keep the entries
    // they have now.
    DriverProfile read = g_driverProfile;
    read.reservedValue = static_cast<uint32_t>(ReadDataI32(file));
    read.profileValue = static_cast<uint32_t>(ReadDataI32(file));
    read.controlOption = static_cast<uint8_t>(ReadDataU8(file));
    read.driverPosition = static_cast<uint8_t>(ReadDataU8(file));
    read.gearShiftMode = static_cast<uint8_t>(ReadDataU8(file));
    read.autoGearShift = static_cast<uint8_t>(ReadDataU8(file));
    read.clutchSequential = static_cast<uint8_t>(ReadDataU8(file));
    read.clutchHSequential = static_cast<uint8_t>(ReadDataU8(file));
    read.clutchHShifter = static_cast<uint8_t>(ReadDataU8(file));
    uint8_t zeros[5];
    ReadDataBytes(file, zeros, sizeof zeros);
    read.brakeHelpOther = static_cast<uint8_t>(ReadDataU8(file));
    read.brakeHelpWheel = static_cast<uint8_t>(ReadDataU8(file));
    read.speedDisplay = static_cast<uint8_t>(ReadDataU8(file));
    read.pressureDisplay = static_cast<uint8_t>(ReadDataU8(file));
    // The three bytes were still read above, which keeps the file position right; only their
    // values are replaced.
    if (version < 7) {
        read.clutchSequential = 1;
        read.clutchHSequential = 1;
        read.clutchHShifter = 0;
    }
    ReadDataBytes(file, read.lessonResults.data(), read.lessonResults.size());
    // The content word follows the lesson results, so those are read first and dropped further
    // down if their bit is clear. Version 5 counts as having neither part.
    const uint32_t content = version == 5 ? 0 : static_cast<uint32_t>(ReadDataI32(file));
    ReadDataBytes(file, read.helmet.data(), read.helmet.size());
    ReadDataBytes(file, read.plate.data(), read.plate.size());
    const int32_t count = ReadDataU8(file);
    ReadDataBytes(file, zeros, 3);
    // An entry is 4 bytes of index and 16 of colour name, 20 in all; from version 6 on, 32 of
    // engine sound make it 52.
    const size_t entrySize = version >= 6 ? 52 : 20;
    // Checked before the loop, so a count the file cannot hold is refused at once: 20 entries of
    // version 7 need 1040 bytes left.
    if (DataFileFailed(file) || DataFileBytesLeft(file) < static_cast<size_t>(count) * entrySize)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        CarProfileEntry entry;
        entry.colourIndex = ReadDataI32(file);
        ReadDataBytes(file, entry.colourName.data(), entry.colourName.size());
        if (version >= 6) ReadDataBytes(file, entry.engineSound.data(), entry.engineSound.size());
        // Entries past the catalogue's end are read but dropped, so a longer list cannot write
        // outside the array.
        if (i < kCarCount) read.cars[static_cast<size_t>(i)] = entry;
    }
    if (DataFileFailed(file)) return false;
    if ((content & kContentLessonResults) == 0) read.lessonResults = {};
    ReadHelmetName(read.helmet);
    for (CarProfileEntry& entry : read.cars) {
        if ((content & kContentEngineSounds) == 0) entry.ClearEngineSound();
        KeepPlainNameField(entry.colourName.data(), entry.colourName.size(), "colour");
        KeepPlainNameField(entry.engineSound.data(), entry.engineSound.size(), "engine sound");
    }
    // The only write to the global here, after the last check that can fail.
    g_driverProfile = read;
    return true;
}

// Must match the order and sizes ReadProfile expects for the newest version, padding included.
void WriteProfile(DataFile& file) {
    const DriverProfile& p = g_driverProfile;
    WriteDataU32(file, p.reservedValue);
    WriteDataU32(file, p.profileValue);
    for (uint8_t v : {p.controlOption, p.driverPosition, p.gearShiftMode, p.autoGearShift, p.clutchSequential,
                      p.clutchHSequential, p.clutchHShifter})
        WriteDataU8(file, v);
    constexpr uint8_t kZeros[5] = {};
    WriteDataBytes(file, kZeros, 5);
    for (uint8_t v : {p.brakeHelpOther, p.brakeHelpWheel, p.speedDisplay, p.pressureDisplay})
        WriteDataU8(file, v);
    WriteDataBytes(file, p.lessonResults.data(), p.lessonResults.size());
    // Both bits are set because both parts are written in full; without them the next load would
    // empty these parts.
    WriteDataU32(file, kContentEngineSounds | kContentLessonResults);
    WriteDataBytes(file, p.helmet.data(), p.helmet.size());
    WriteDataBytes(file, p.plate.data(), p.plate.size());
    WriteDataU8(file, kCarCount);
    WriteDataBytes(file, kZeros, 3);
    for (const CarProfileEntry& entry : p.cars) {
        WriteDataU32(file, static_cast<uint32_t>(entry.colourIndex));
        WriteDataBytes(file, entry.colourName.data(), entry.colourName.size());
        WriteDataBytes(file, entry.engineSound.data(), entry.engineSound.size());
    }
}

} // namespace

void CarProfileEntry::ClearColourChoice() {
    colourIndex = 0;
    colourName = {};
}

// Besides the aids and units, the entries of all but the last two cars stay as they are, and those
// two keep their engine sound.
void SetDriverProfileDefaults() {
    DriverProfile& p = g_driverProfile;
    p.reservedValue = 0;
    p.profileValue = 32;
    p.controlOption = 0;
    p.lessonResults = {};
    p.helmet = {};
    CopyStringPadded(p.helmet.data(), kDefaultHelmet, p.helmet.size());
    for (int32_t i = 0; i < 2; ++i) {
        // With a catalogue of 20 cars, these are entries 18 and 19.
        CarProfileEntry& entry = p.cars[static_cast<size_t>(kCarCount - 2 + i)];
        entry.colourIndex = -1;
        CopyStringPadded(entry.colourName.data(), kDefaultColourNames[i], entry.colourName.size());
    }
    p.plate = {};
}

void SetLocaleUnitDefaults() {
    // English changes nothing, so values already set to 1 are not put back to 0.
    if (platform::PrimaryLanguage(platform::UserDefaultLanguageId()) == platform::kPrimaryLanguageEnglish)
        return;
    g_driverProfile.driverPosition = 1;
    g_driverProfile.speedDisplay = 1;
    g_driverProfile.pressureDisplay = 1;
}

std::string DriverProfilePath(const char* driverName) {
    return MakeDataPath("data\\misc", driverName, ".ply");
}

bool ReadDriverProfileImage(const uint8_t* bytes, size_t size, bool createDefaults) {
    DataFile file;
    int32_t version = 0;
    const char* error = OpenDataFileFromMemory(file, bytes, size, kProfileMagic, version, kProfileVersion);
    bool read = false;
    // A null error means the image opened; versions below the oldest known are treated like a
    // failed read.
    if (error == nullptr && version >= kOldestProfileVersion) read = ReadProfile(file, version);
    CloseDataFile(file);
    if (!read && createDefaults) SetDriverProfileDefaults();
    return read;
}

bool LoadDriverProfile(bool createDefaults) {
    const char* name = g_settings.plyName;
    const std::string path = DriverProfilePath(name);
    // An empty path means the name was refused, which is reported; a file that does not exist gets
    // no message here.
    if (path.empty()) {
        char line[128];
        std::snprintf(line, sizeof line, msg::DriverNameRefused, name);
        AddSystemLine(line, kColourError);
        if (createDefaults) SetDriverProfileDefaults();
        return false;
    }
    if (!FileExists(path.c_str())) {
        if (createDefaults) SetDriverProfileDefaults();
        return false;
    }
    DataFile file;
    int32_t version = 0;
    bool read = false;
    if (OpenDataFile(file, nullptr, path.c_str(), kProfileMagic, version, kProfileVersion) &&
        version >= kOldestProfileVersion)
        read = ReadProfile(file, version);
    CloseDataFile(file);
    // Without createDefaults a failed read leaves the previous profile in force.
    if (!read && createDefaults) SetDriverProfileDefaults();
    return read;
}

bool SaveDriverProfile() {
    const std::string path = DriverProfilePath(g_settings.plyName);
    if (path.empty()) return false;
    DataFile file;
    if (!CreateDataFile(file, nullptr, path.c_str(), kProfileMagic, kProfileVersion)) return false;
    WriteProfile(file);
    // The single writes are not checked, so success is known only from the close.
    return CloseDataFile(file);
}

CarProfileEntry* FindCarProfileEntry(const char* carCode) {
    const int index = CarIndexForCode(carCode);
    return index < 0 ? nullptr : &g_driverProfile.cars[static_cast<size_t>(index)];
}

const std::array<char, 16>& DriverHelmetSkin() {
    return g_driverProfile.helmet;
}

CarProfileEntry* GetSelectedCarProfileEntry() {
    const int index = CarIndexForName(g_settings.selectedCar);
    return index < 0 ? nullptr : &g_driverProfile.cars[static_cast<size_t>(index)];
}

uint8_t* ClutchAidSetting(int32_t gearboxKind) {
    DriverProfile& p = g_driverProfile;
    switch (gearboxKind) {
    case GEARBOX_H_PATTERN:
        // Only a wheel with gearShiftMode 2 or more uses the shifter's own aid; other controls
        // share the second one. The caller gets the address and can change the setting through it.
        return g_settings.controlType == 1 && p.gearShiftMode > 1 ? &p.clutchHShifter : &p.clutchHSequential;
    case GEARBOX_MOTORBIKE:
    case GEARBOX_SEQUENTIAL:
    case GEARBOX_SEQUENTIAL_CUT:
        return &p.clutchSequential;
    default:
        return nullptr; // paddle shift: always an automatic clutch
    }
}

// Example: a wheel with gearShiftMode 2, an H-pattern car, clutchHShifter 0, clutchOnKey 0 and
// brakeHelpWheel 0 gives 0x10 and 0x80, so 0x90.
uint16_t ComputePlayerFlags(int32_t gearboxKind) {
    const DriverProfile& p = g_driverProfile;
    const bool wheel = g_settings.controlType == 1;
    uint16_t flags = 0;
    const bool automatic = wheel ? p.gearShiftMode == 0 : p.autoGearShift != 0;
    if (automatic) {
        // Includes 0x200, so automatic shifting also rules out the manual clutch bit 0x80 below.
        flags |= 0x208;
    } else {
        if (gearboxKind == GEARBOX_H_PATTERN && wheel && p.gearShiftMode > 1) flags |= 0x10;
        const uint8_t* clutch = ClutchAidSetting(gearboxKind);
        // Null stands for a clutch that is always automatic, so it sets the bit just as an aid
        // switched on does.
        if (clutch == nullptr || *clutch != 0) flags |= 0x200;
    }
    // A manual clutch worked by the controller's clutch axis (not its key).
    if (!(flags & 0x200) && wheel && g_drivingControls.clutchOnKey == 0) flags |= 0x80;
    if ((wheel ? p.brakeHelpWheel : p.brakeHelpOther) != 0) flags |= 0x40;
    return flags;
}

} // namespace qv
