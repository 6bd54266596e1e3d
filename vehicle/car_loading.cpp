// Loading a car: the built-in definition block of a catalogue car is read
// into a CarDefinition and taken into the car, whose chosen setup is then
// applied and which is reset on the ground.
#include "vehicle/car_loading.h"

#include "core/car_catalogue.h"
#include "core/data_file.h"
#include "core/file_names.h"
#include "core/message_lines.h"
#include "race/driver_profile.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_data_blocks.h"
#include "vehicle/car_visual_listener.h"
#include "vehicle/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

std::array<char, 4> g_lastLoadedCarCode{};

namespace {

// The body models without a closed roof: their cars keep definition flag bit 0 clear.
constexpr const char* kOpenBodies[] = {"ORO", "DUB", "DUR", "CRF", "ARW", "TFO", "VV8"};

// Comparing four characters takes in the terminating zero of the three-letter names, so a longer
// code that merely begins with one of them does not match.
bool IsOpenBody(const char* code) {
    return std::any_of(std::begin(kOpenBodies), std::end(kOpenBodies),
                       [&](const char* open) { return std::strncmp(code, open, 4) == 0; });
}

} // namespace

// The file is read into a scratch engine, and the kept name is replaced only after that read has
// succeeded.
bool ReadEngineSound(CarObject& car, std::string_view name) {
    const std::string path = MakeDataPath("data\\engine", name, ".eng");
    if (path.empty() || !FileExists(path.c_str())) return false;
    EngineModel stored;
    stored.SetDefaults();
    if (!stored.ReadEngineFile(path.c_str(), nullptr, car.engine)) return false;
    car.engineFileName = {};
    // One byte less than the field is copied into a cleared array, so a long name is cut but stays
    // terminated.
    name.copy(car.engineFileName.data(), car.engineFileName.size() - 1);
    return true;
}

// Tries the profile's choice, then the car's own default file. The result of the second read is
// ignored, so a missing sound does not stop the car from loading.
void CarObject::LoadEngineSound() {
    // The driver's choice for this car first; a choice that does not read is forgotten.
    if (CarProfileEntry* entry = FindCarProfileEntry(fileCode.data()); entry && entry->engineSound[0]) {
        // The stored name may fill its field without a terminator, so its length is bounded by the
        // field size.
        const std::string_view chosen(entry->engineSound.data(),
                                      strnlen(entry->engineSound.data(), entry->engineSound.size()));
        if (ReadEngineSound(*this, chosen)) return;
        entry->ClearEngineSound();
    }
    // No file: no sound (a car built away from a game folder).
    ReadEngineSound(*this, std::string(fileCode.data()) + "_default");
}

// Has to run again whenever `bodyModel` changes, since the nodes and the radius are derived from
// it. Without a model, or without nodes for it, the radius is 0.
void CarObject::BuildModelNodes() {
    bodyNodes = bodyModel ? CarBodyNodesOf(*bodyModel) : nullptr;
    modelRadius = bodyNodes ? bodyNodes->radius : 0;
}

// Gives null for a level outside 0..kMaxModelLods - 1, for a car without body nodes and for an
// empty level, so callers must check the result.
const ModelNode* CarObject::LodNode(int32_t level) const {
    if (!bodyNodes || level < 0 || level >= kMaxModelLods) return nullptr;
    return bodyNodes->levels[static_cast<size_t>(level)].get();
}

// Takes a borrowed pointer: the model must outlive its use by the car. Null is accepted and leaves
// the car without nodes or a physics mesh.
void CarObject::LoadModel(const ObjectModel* model) {
    bodyModel = model;
    BuildModelNodes();
    // The collision mesh: the body's lowest level.
    FreeArrays();
    // The old arrays are freed first and the bounding box is computed afterwards, from the new
    // mesh.
    visual.physicsStatus = bodyModel ? bodyModel->BuildPhysicsMesh(*this, 1.0f, kCarVariantMask) : nullptr;
    ComputeBoundingBox();
    undamagedPoints.clear();
    // Keeps the contact points' undented positions in 16.16: 1.5 m becomes 98304. The copy has to
    // be made before the listener is told of the model, because dents are measured from it.
    for (const ContactPoint& p : points) {
        undamagedPoints.push_back({static_cast<int32_t>(std::lround(p.local.x * 65536)),
                                   static_cast<int32_t>(std::lround(p.local.y * 65536)),
                                   static_cast<int32_t>(std::lround(p.local.z * 65536))});
    }
    // With graphics the car's own drawable model, dented from the undamaged contact points.
    GetCarVisualListener().ModelLoaded(*this);
}

// Copies the definition's head first and returns there for `headerOnly`; otherwise the sound,
// setup, colours, wheels, axles and tables follow, then the body model, and last the setup is
// applied and the car reset. A head-only car has no setup or colour chosen here, nor any wheels
// built.
bool CarObject::TakeDefinition(const CarDefinition& d, int32_t optionWord, int32_t driverBodyIndex,
                               int32_t chosenSetupIndex, CarSetup* outsideSetup, int32_t chosenColourIndex,
                               const ColourConfig* outsideColour, int32_t chosenColourFlags, bool headerOnly,
                               const ObjectModel* body) {
    if (!headerOnly) {
        seatSide = optionWord & 1;
        driverBody = driverBodyIndex;
    }
    flags = d.flags;
    flags2 = d.flags2;
    vehicleClass = d.vehicleClass;
    gearboxType = d.gearboxType;
    driveAxles = d.driveAxles;
    engine = d.engine;
    // A stored factor of 0 means the vehicle class supplies it. Only the car's copy is changed,
    // and `vehicleClass` must be a valid index into the class table.
    if (engine.turboInertiaFactor == 0)
        engine.turboInertiaFactor = VehicleClassTable()[vehicleClass].turboInertiaFactor;
    definitionSetups = d.setups;
    colours = d.colours;
    configurations = d.configurations;
    enginePosition = d.enginePosition;
    seatOffset = d.seatOffset;
    secondSeatOffset = d.secondSeatOffset;
    tankPoint = d.tankPoint;
    pointMassPosition = d.pointMassPosition;
    pointMass = d.pointMass;
    spareWheelPosition = d.spareWheelPosition;
    dentSize = d.dentSize;
    steeringWheelTurn = d.steeringWheelTurn;
    // The second drawing value is the column's tilt; no car yaws its column.
    columnTilt = d.drawingValues[1];
    frontWheelOffsetY = d.frontWheelOffsetY;
    fuelCapacity = d.fuelCapacity;
    shiftTimes = d.shiftTimes;
    hasTractionControl = d.hasTractionControl;
    dashboardType = d.dashboardType;
    dashboardData = {};
    // The array is zeroed first and the length cut to its size, so bytes past `dashboardLength`
    // read as 0.
    dashboardLength = static_cast<uint8_t>(std::min(d.dashboardData.size(), dashboardData.size()));
    std::copy_n(d.dashboardData.begin(), dashboardLength, dashboardData.begin());
    fileCode = d.fileCode;
    wings = d.wings;
    // A seat within 0.2 of the centre line has no other side to move to. This also holds for a
    // head-only load, which leaves the side alone otherwise.
    if (std::fabs(seatOffset.x) < 0.2f || (flags & CARFLAG_NO_SEAT_SIDE)) seatSide = 0;
    if (headerOnly) return true;

    LoadEngineSound();
    // Set after the head-only return, so peeking at another car's setups does not change which car
    // counts as loaded last.
    g_lastLoadedCarCode = fileCode;
    gearCount = d.gearCount;
    gearboxValue = d.gearboxValue;
    animationCode = d.animationCode;
    lights = d.lights;
    ApplyGearboxTimes();

    // The setup and colours: the given record, one of the definition's, or its first.
    if (chosenSetupIndex == -1 && outsideSetup) {
        // With -1 the car points at the caller's record and does not own it. -1 without a record
        // falls through to the default branch, message included.
        setupIndex = -1;
        setup = outsideSetup;
    } else if (chosenSetupIndex >= 0 && chosenSetupIndex < static_cast<int32_t>(definitionSetups.size())) {
        setupIndex = chosenSetupIndex;
        // Points into the car's own list, not into `d`, which may be a local of the caller.
        // Growing or replacing `definitionSetups` later would leave this pointer dangling.
        setup = &definitionSetups[chosenSetupIndex].setup;
    } else {
        setupIndex = 0;
        // Takes element 0, so the definition must bring at least one setup; the colours below need
        // the same.
        setup = &definitionSetups[0].setup;
        AddSystemLine(msg::UsingDefaultSettings, kColourError);
    }
    if (chosenColourIndex == -1 && outsideColour) {
        colourIndex = -1;
        colour = outsideColour;
    } else if (chosenColourIndex >= 0 && chosenColourIndex < static_cast<int32_t>(colours.size())) {
        colourIndex = chosenColourIndex;
        // As with the setup, this points into the car's own copy and lasts only as long as that
        // list is left alone.
        colour = &colours[chosenColourIndex];
    } else {
        colourIndex = 0;
        colour = &colours[0];
        AddSystemLine(msg::UsingDefaultColours, kColourError);
    }
    colourFlags = chosenColourFlags;

    modelCode = d.modelCode;
    // The model code decides whether the body is closed and overrides the flag bit taken from the
    // definition.
    if (IsOpenBody(modelCode.data()))
        flags &= ~CARFLAG_CLOSED_BODY;
    else
        flags |= CARFLAG_CLOSED_BODY;

    pointInfo = d.points;
    links = d.links;
    wheels.assign(d.wheelMounts.size(), CarWheel());
    for (size_t i = 0; i < wheels.size(); ++i) {
        // Both points start out equal; the design point keeps the stored position should the other
        // one be moved.
        wheels[i].designMountPoint = d.wheelMounts[i];
        wheels[i].mountPoint = d.wheelMounts[i];
    }
    for (int a = 0; a < 2; ++a) {
        const CarAxleDefinition& from = d.axles[a];
        CarAxle& to = axles[a];
        // Starting from a fresh axle clears wheel pointers and derived values left from a car
        // loaded earlier into the same object.
        to = CarAxle();
        to.tyreWidth = from.tyreWidth;
        to.tyreProfile = from.tyreProfile;
        to.rimRadius = from.rimRadius;
        to.rimWidth = from.rimWidth;
        to.suspensionType = from.suspensionType;
        // The stored tyre bytes are split around the caster; here the five are joined again, and
        // the last two stored bytes go to the disc.
        to.tyreBytes = {from.tyreBytes[0], from.tyreBytes[1], from.tyreBytes[2], from.wheelBytes[0],
                        from.wheelBytes[1]};
        to.discBytes = {from.wheelBytes[2], from.wheelBytes[3]};
        to.travelReference = from.travelReference;
        to.caster = from.caster;
        to.kingpinInclination = from.kingpinInclination;
        to.uprightAngle = from.uprightAngle;
        to.hubOffset = from.hubOffset;
        to.trackWidth = from.trackWidth;
        to.lowerArmLength = from.lowerArmLength;
        to.upperArmLength = from.upperArmLength;
        to.uprightHalfLength = from.uprightHalfLength;
    }
    modelBytes = d.modelBytes;
    rimModel = d.rimModel;
    partTable.Clear();
    // The pairs live in an array with a single owner, so the table cannot be assigned whole and
    // gets an array of its own. A count of 0 leaves it without one.
    partTable.pairs.count = d.partTable.pairs.count;
    if (d.partTable.pairs.count > 0) {
        partTable.pairs.pairs = std::make_unique<FloatPair[]>(static_cast<size_t>(d.partTable.pairs.count));
        std::copy_n(d.partTable.pairs.pairs.get(), d.partTable.pairs.count, partTable.pairs.pairs.get());
    }
    partTable.names = d.partTable.names;
    partTable.header = d.partTable.header;
    partTable.entries = d.partTable.entries;
    for (int i = 0; i < kAeroSurfaceCount; ++i) {
        // Resets the surface's working values, as the definition supplies just the three base
        // coefficients.
        aero[i] = AeroSurface();
        aero[i].baseLift = d.aero[i].baseLift;
        aero[i].baseDrag = d.aero[i].baseDrag;
        aero[i].sideDrag = d.aero[i].sideDrag;
    }

    // A body handed in by the caller takes precedence over the catalogue model found by code.
    LoadModel(body ? body : CarModelRecordByCode(modelCode.data()));

    ApplySetup(false);
    Reset(0, false, true);
    return true;
}

// Fails for an index without a block, for an image that does not open (a non-zero result) and for
// a damaged definition. After a failed read the contents of `definition` must not be used.
bool ReadBuiltInDefinition(int32_t index, CarDefinition& definition, bool headerOnly) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    GetCarDataBlock(index, data, size);
    if (!data) return false;
    DataFile stream;
    int32_t version = 0;
    if (OpenDataImage(stream, data, size, version, kCarDefinitionVersion)) return false;
    return definition.Read(stream, version, headerOnly);
}

bool LoadCarDefinition(CarObject& car, const char* modelName, int32_t optionWord, int32_t driverBody,
                       int32_t setupIndex, CarSetup* setup, int32_t colourIndex, const ColourConfig* colour,
                       int32_t colourFlags, const char* plateText, bool headerOnly, const char* helmetName,
                       int32_t helmetNumber) {
    // An unknown name returns before the car is touched. Past this point the helmet is already
    // set, even if the definition then fails to read.
    const int32_t index = CarIndexForName(modelName);
    if (index < 0) return false;
    car.SetHelmetName(helmetName, helmetNumber);
    CarDefinition definition;
    if (!ReadBuiltInDefinition(index, definition, headerOnly)) return false;
    if (!headerOnly) {
        // A fixed field of the plate's characters, zero padded, not always terminated.
        car.plateText = {};
        // The copy stops at the field size, so a plate that fills the field has no terminating
        // zero and readers must bound its length.
        if (plateText) std::memcpy(car.plateText.data(), plateText, strnlen(plateText, car.plateText.size()));
        GetCarVisualListener().PlateTextSet(car);
    }
    return car.TakeDefinition(definition, optionWord, driverBody, setupIndex, setup, colourIndex, colour,
                              colourFlags, headerOnly);
}

std::unique_ptr<CarObject> NewCarFromFile(const char* modelName) {
    auto car = std::make_unique<CarObject>();
    // The zero setup and colour indices have no effect here, since a head-only load returns before
    // either is chosen. Callers pick from the copied lists themselves.
    if (!LoadCarDefinition(*car, modelName, 0, 0, 0, nullptr, 0, nullptr, 0, nullptr, true,
                           DriverHelmetSkin().data(), 0)) {
        return nullptr;
    }
    return car;
}

} // namespace qv
