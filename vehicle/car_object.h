// One simulated car: a rigid body of kind 1 with everything a car is made of.
//
// The car takes its definition (vehicle/car_definition.h): class, flags,
// dimensions, fuel tank, driver position, engine, axles and wheels, body
// points and links, aero surfaces; its current setup (vehicle/car_setup.h)
// turns into physical values when applied. The car's mass, centre of mass and
// inertia are not stored anywhere: they are summed from the parts the car is
// made of (vehicle/car_mass_properties.cpp, docs/car-definitions.md).
//
// Positions are 16.16 metres in the world; car-axis values are float metres
// (x right, y forward, z up) about the car origin; everything else SI.
//
// Main thread only.
#pragma once

#include "core/colours.h"
#include "core/fixed_point.h"
#include "core/float_math.h"
#include "gfx/colour_config.h"
#include "gfx/model_node.h"
#include "race/car_race_fields.h"
#include "race/vehicle_class_table.h"
#include "vehicle/car_body_models.h"
#include "vehicle/car_definition.h"
#include "vehicle/car_setup.h"
#include "vehicle/car_sound_listener.h"
#include "vehicle/car_visual.h"
#include "vehicle/engine_model.h"
#include "vehicle/rigid_body.h"
#include "world/path_follower.h"
#include "world/probe_record.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

struct CarStateSituation;
struct CarWheel;
struct Material;
struct RacePlayer;
struct TextureObject;
class AreaObject;
class CarObject;

// A box of mass the mass properties sum: its centre and half extents in car axes.
struct MassBox {
    float mass = 0;
    FloatVec3 centre;
    FloatVec3 halfSize;

    void Set(float m, const FloatVec3& c, const FloatVec3& h) {
        mass = m;
        centre = c;
        halfSize = h;
    }
};

struct CarAxle {
    uint8_t present = 0;
    uint8_t lockedDrive = 0; // a driven axle with a locked differential
    CarWheel* leftWheel = nullptr;
    CarWheel* rightWheel = nullptr;
    float tyreWidth = 0;
    float tyreProfile = 0;
    float rimRadius = 0;
    float rimWidth = 0;
    uint8_t suspensionType =
        0; // 0 rigid, 1 trailing arm, 2 front fork, 3 strut, 4 double wishbone, 5 trailing arm
    std::array<uint8_t, 5> tyreBytes{};
    std::array<uint8_t, 2> discBytes{}; // brake disc size and offset
    float travelReference = 0;
    float caster = 0;
    float kingpinInclination = 0;
    float uprightAngle = 0;
    float hubOffset = 0;
    float trackWidth = 0;
    float lowerArmLength = 0;
    float upperArmLength = 0;
    float uprightHalfLength = 0;
    int32_t tyreType = 0;
    float brakeTorque = 0;
    std::array<FixedVec3, 3> suspensionPoints{};
    float tyreRadius = 0;
    float crownRadius = 0;
    float treadWidth = 0;
    float rimVolume = 0;
    float tyreAirVolume = 0;
    float bandArea = 0;
    float sidewallArea = 0;
    float contactStiffnessFactor = 0;
    float patchAreaFactor = 0;
    float treadDamping = 0;
    // The caster's sine and cosine, worked out again only when the caster changes.
    mutable float cachedCaster = std::numeric_limits<float>::quiet_NaN();
    mutable float casterSine = 0;
    mutable float casterCosine = 1;

    // --- Graphics (scene/car_wheel_model*.cpp) ----------------------------------------------
    CarAxleVisual visual;
    // The profile points and rings of the wheel's cross-section.
    void BuildWheelProfile(float hubOffset, const ObjectModel* rimModel, bool road, bool kind10, bool outerShade);
    // The rim part of the profile turned about the axis in `segments` steps.
    void BuildRimBarrel(ModelNode& node, int32_t segments, const ObjectModel& rimModel) const;
    void FreeWheelNodes();
};

// Suspension types.
enum SuspensionType : uint8_t {
    SUSPENSION_RIGID = 0,
    SUSPENSION_TRAILING_ARM = 1,
    SUSPENSION_FRONT_FORK = 2,
    SUSPENSION_STRUT = 3,
    SUSPENSION_DOUBLE_WISHBONE = 4,
    SUSPENSION_TRAILING_ARM_2 = 5,
};

// Wheel condition bytes.
enum WheelCondition : uint8_t {
    CONDITION_SOUND = 0,
    CONDITION_DAMAGED = 2,
    CONDITION_BROKEN = 3,
};

inline constexpr int32_t kTyreSegmentCount = 16;
inline constexpr float kAtmosphericPressure = 101387.555f; // Pa
// The tyre's heat model: ambient temperature (K), tread rubber (kg/m³, J/(kg K)),
// air (J/(kg K)) and the rim (J/K per m³ of its volume).
inline constexpr float kAmbient = 293.15f;
inline constexpr float kRubberDensity = 2000;
inline constexpr float kRubberHeat = 910;
inline constexpr float kAirHeat = 1005;
inline constexpr float kRimHeatPerVolume = 1000 * 2700;

// One tread segment: three bands of {thickness, bulk heat, surface heat},
// the two sidewalls' heat, the dirt.
struct TyreSegment {
    std::array<float, 3> thickness{};
    std::array<float, 3> bulkHeat{};
    std::array<float, 3> surfaceHeat{};
    std::array<float, 2> sidewallHeat{};
    float dirt = 0;
};

// One of a wheel's two contact points (the tyre's ground point and its
// shoulder): this step's probe and the contact surface blended over the
// sub-steps, relative to the car's 16.16 position like a body point's.
struct WheelContact {
    ProbeRecord probe;
    FloatVec3 lastPoint;
    FloatVec3 point;
    FloatVec3 blendPoint;
    FloatVec3 lastNormal;
    FloatVec3 normal{0, 0, 1};
    FloatVec3 blendNormal{0, 0, 1};
    float lastFriction = 0;
    float friction = 0; // the tyre grip table's cell (the shoulder: 1)
    float blendFriction = 0;
    uint8_t valid = 0;       // hit something this step
    uint8_t contactByte = 0; // 0 none, 1 a surface, 2 a dusty surface without object
};

struct CarWheel {
    float side = 0; // 1 right, -1 left
    float toe = 0;  // radians
    int32_t axleIndex = 0;
    int32_t positionCode = 0; // 0 rear left, 1 rear right, 2 front left, 3 front right
    uint8_t driven = 0;
    uint8_t marker = 0;
    FloatVec3 designMountPoint; // the definition's
    FloatVec3 mountPoint;
    float mass = 0;
    float spinInertia = 0;
    float tyreRadius = 0;
    float lateralPosition = 0; // of the wheel's centre, car axes
    float rideHeight = 0;      // the setup's ride height reduction of the axle
    float remainingTravel = 0;
    float staticHeight = 0;

    // Suspension (car frame): the pivots, the camber pair, the outputs.
    uint8_t suspensionType = 0;
    FloatVec3 lowerPivot; // x, z used
    float lowerArmRestAngle = 0;
    FloatVec3 upperPivot; // x, z used (double wishbone)
    FloatVec3 strutTop;   // strut
    FloatVec3 reference;  // lower pivot to upper mount, x and z used
    float camberP1 = 0;   // the camber pair the geometry places the wheel axis by
    float camberP2 = 1;
    float contactLateral = 0;
    float restContactLateral = 0;
    FloatVec3 steeringAxis{0, 0, 1};
    FloatVec3 wheelAxis{1, 0, 0};
    FloatVec3 hubOffset; // pivot to wheel centre
    FloatVec3 travelDirection{0, 0, 1};
    FloatVec3 pivotPoint;
    float springStiffness = 0;
    float bumpDamping = 0;
    float reboundDamping = 0;
    float maxTravel = 0;
    float compression = 0;
    float compressionRate = 0;
    float antiRollForce = 0;
    // Damage.
    float springStrength = 0;
    float springDamageRate = 0;
    float armStrength = 0;
    float armDamageRate = 0;
    float travelDamage = 0;
    float upperArmDamage = 0;
    float lowerArmDamage = 0;
    std::array<uint8_t, 4> condition{}; // spring, upper arm, lower arm, toe

    // Tyre.
    std::array<TyreSegment, kTyreSegmentCount> segments{};
    std::array<float, 3> bandLoads{};
    float airHeat = 0;
    float airMass = 0;
    float coldPressure = 0; // Pa above atmosphere
    float pressure = 0;     // gauge, Pa
    float rimHeat = 0;
    uint8_t flat = 0;
    std::array<uint8_t, 8> temperatureBytes{}; // bands 0-2, air, sidewalls 0-1, rim, spare
    std::array<uint8_t, 3> wearBytes{};
    uint8_t dirtByte = 0;
    int32_t contactSurface = 13;
    float contactGrip = 0;
    float rotation = 0;
    float spin = 0;
    float steerAngle = 0;
    // The steering angle's cosine and sine, worked out again only when the angle changes.
    float cachedSteerAngle = std::numeric_limits<float>::quiet_NaN();
    float steerCosine = 1;
    float steerSine = 0;
    float slipLimit = 1;
    float spinThreshold = 1;
    float afterSpinThreshold = 1;
    int32_t skidState = -1;

    // Per-step tyre state (vehicle/car_tyre.cpp).
    float spinStep = 0;    // rad turned in the last sub-step
    float driveTorque = 0; // N m: the drive on entry to the tyre update, the net after it
    float aeroShare = 0;   // N, the wing's separated vertical force carried by this wheel
    float lateralDeflection = 0;
    float forwardDeflection = 0;
    FloatVec3 deflection; // the tread's, world axes
    float verticalDeflection = 0;
    float camberSine = 0;
    float slip = 0;
    float skid = 0; // skid intensity
    float mu = 0;
    float frictionLimit = 0;
    float grip = 0; // grip factor
    float load = 0;
    float contactWidth = 0;
    float contactLength = 0;
    FloatVec3 rollingDirection;
    FloatVec3 tiltedAxis;
    FloatVec3 lastCentre; // world axes, relative to the car's position
    FloatVec3 forcePoint; //
    FloatVec3 softAnchor; //
    FloatVec3 sideAnchor; //
    FloatVec3 contactCentre;
    float sideDepth = 0;
    uint8_t inContact = 0;
    uint8_t sideContact = 0;
    FloatVec3 tyreForce;
    FloatVec3 wheelForce; // on the body
    WheelContact ground;
    WheelContact shoulder;
    int32_t particleCounter = 0;
    FixedVec3 lastMarkPoint;

    CarWheel();
    // One sub-step of the tyre (full mode with a steering sink, simple mode
    // without): contact, load, deflection, slip and friction, the side
    // contact, the suspension force and damage, the spin. `pivot` is the
    // suspension point in world axes relative to the car's position;
    // `external` holds the aerodynamic share on entry and every force on the
    // wheel on return. A body under the wheel gets its reaction through the
    // car's pushes.
    void UpdateTyre(const CarAxle& axle, const FloatMat3& bodyOrientation, const FloatVec3& pivot,
                    float brakeTorque, float* steerSink, float h, float gravity, CarObject& car,
                    FloatVec3& external);
    // The heat exchange between the tread's layers, the air and the rim, once a step.
    void UpdateTyreThermal(const CarAxle& axle, float dt, float airflow, int32_t remote);
    float Pressure() const;
    // How much of its grip the tread uses, 0..1: the tyre's force less the
    // load it carries, against the friction limit (without a limit: all of
    // it while the tread pulls, none otherwise).
    float UsedGrip() const;
    void Reset();
    void ResetDamage();
    void ReadMountPoint(DataFile& stream);
    void BreakSpring();
    void UpdateSuspensionGeometry(const CarAxle& axle);
    // A new tyre: single for a remote car (one segment).
    void InitTyreState(const CarAxle& axle, int32_t single);
    void SplitTyreSegments();
    void MergeTyreSegments();
    int32_t NeedsRepair(int32_t level) const;

    // --- Graphics (scene/car_wheel_model*.cpp, scene/wheel_drawing*.cpp) ----------------------
    CarWheelVisual visual;
    // "WHL<n>": the tyre's outline for the shadow casters.
    void BuildShadowMesh(const CarAxle& axle);
    // Generates the wheel into the world batches, in view axes; 1 when drawn
    // in detail (more than 8 segments).
    int32_t Draw(CarObject& car, const FloatMat3& matrix, const FloatVec3& centre, float hubOffset,
                 const CarAxle& axle, bool withRim, int32_t tyreType, bool outerOnly, int32_t segments,
                 bool flipWinding, bool mirrored);
    // The tyre force's arrow at `anchor` (16.16, world): the grip use colours
    // the flat fins, the suspension travel the upright one.
    void DrawForceArrow(FixedTransform& transform, const FixedVec3& anchor, const FloatVec3& vector,
                        float scale) const;
};

// The vertical force of a tyre pressed `deflection` metres into the ground at
// the gauge `pressure` (Pa), as the car step computes it: the print area grows
// with the deflection, the effective pressure with its squared share of the
// crown. `contactLength` receives the print's length (0 on the rim). Beyond
// the sidewall's bottoming depth the rim carries the rest with `unsprungMass`.
float TyreVerticalForce(const CarAxle& axle, float pressure, float deflection, float unsprungMass,
                        float& contactLength);
// The deflection at which that force carries `load` (N) on flat ground.
float TyreDeflectionUnder(const CarAxle& axle, float pressure, float load, float unsprungMass);
// Soft ground's hold on a wheel: the pull back to its anchor (`stiffness`
// per metre), at most `drag` × `load`, the anchor moved on so that it stays
// there. Off the ground, or with no load to hold it (the limit's square under
// 0.0001), the anchor goes with the wheel's `centre` and there is no pull.
FloatVec3 SoftGroundPull(FloatVec3& anchor, const FloatVec3& centre, float stiffness, float drag, float load,
                         bool inContact);
// The pressure the tread presses on the ground with at `deflection`: the
// gauge `pressure` less what the crown's curvature takes.
float TyreEffectivePressure(const CarAxle& axle, float pressure, float deflection);

// Built-in tyre type table.
struct TyreTypeInfo {
    const char* const* name;
    float constructionFactor;
    float optimalTemperature; // °C
    float heatingFactor;
    float wearFactor;
};
const std::array<TyreTypeInfo, kTyreTypeCount>& TyreTypeTable();

// The four aerodynamic surfaces: rear wing, front wing, underbody, body.
struct AeroSurface {
    uint32_t flags = 0; // bit 0 present
    float angle = 0;
    float baseLift = 0;
    float baseDrag = 0;
    float sideDrag = 0;
    float lift = 0;
    float drag = 0;
    float share = 0;
    FloatVec3 position;
    // The step's values, world axes.
    FloatVec3 force;
    FloatVec3 verticalForce; // separated (flag bits 1 and 2)
    FloatVec3 localAir;      // the wind plus the slipstream
};

// A dent: packed direction bytes, then its strength.
struct CarDent {
    std::array<uint8_t, 4> bytes{};
    uint8_t Strength() const { return bytes[1]; }
};

inline constexpr int32_t kMaxCarDents = 16;
// A remote car whose last state is older than this many steps stops where it is.
inline constexpr int32_t kStaleCarSteps = 150;
// The pit limiter of a world without a speed limit.
inline constexpr uint8_t kNoCarSpeedLimit = 255;
// The tyre's shoulder (side contact) point lies this far beyond the tread's half width, m.
inline constexpr float kShoulderOffset = 0.01f;

// The car's control channels.
enum CarControl : int32_t {
    CTRL_STEER = 0, // 32768 straight ahead
    CTRL_THROTTLE = 1,
    CTRL_BRAKE = 2,
    CTRL_SHIFT_UP = 3,
    CTRL_SHIFT_DOWN = 4,
    CTRL_IGNITION = 5,
    CTRL_HORN = 9,
    CTRL_FLASH = 10,
    CTRL_CLUTCH = 11,
    CTRL_HANDBRAKE = 12,
    CTRL_KEY_EVENT = 13,
    CTRL_GEAR = 14, // 255 no direct request
    CTRL_LOOK = 15,
    CTRL_PIT_LIMITER = 16,
    CTRL_TRACTION = 17,
    kCarControlCount = 18,
};

// The damage strength of a car of the class: a body dents only where it meets
// something at a closing speed above 9.81 × this (m/s). The dent's reference
// size is the definition's `dentSize`.
float CarDamageStrength(int32_t vehicleClass);
inline constexpr float kFuelDensity = 0.74f; // kg per litre

// The damage record (store packet type 2): a header of 8 bytes, then 12 bytes per wheel.
inline constexpr uint8_t kDamagePacketType = 2;
inline constexpr size_t kDamagePacketSize = 56;
inline constexpr size_t kDamagePacketWheels = 4;

// A request to put a car back on the track (24 bytes): where on the driving
// path, and the place the check settles on.
struct CarResetRequest {
    uint8_t type = 0;
    uint8_t playerId = 0;
    uint8_t onSurface = 0; // put it on the road's surface wherever it asked
    uint8_t adjusted = 0;  // the check moved the lateral offset
    int32_t node = 0;
    float lateral = 0; // metres right of the node
    FixedVec3 position;
};
static_assert(sizeof(CarResetRequest) == 24);

// Why a reset place is refused (0: free).
enum ResetRefusal : int32_t {
    RESET_FREE = 0,
    RESET_NEAR_CAR = 1,
    RESET_NEAR_RESET_CAR = 2,
    RESET_YELLOW_FLAG = 3,
    RESET_BAD_NODE = 4,
};

// "Can't reset - " and why (ResetRefusal; any other value "too dangerous").
void ShowResetRefusal(int32_t reason);

// The world objects near a car: up to 16; a full list takes no more.
inline constexpr int32_t kCarNearObjectCount = 16;
struct CarObjectList {
    std::array<const WorldObject*, kCarNearObjectCount> objects{};
    int32_t count = 0;
};

// The dry mass properties: inertia about the car origin, centre, mass, sprung centre, sprung mass.
struct CarMassRecord {
    FloatMat3 inertia;
    FloatVec3 centreOfMass;
    float mass = 0;
    FloatVec3 sprungCentre;
    float sprungMass = 0;
};

class CarObject : public RigidBody {
public:
    CarObject();
    ~CarObject() override;
    int32_t GetBodyKind() const override { return BODY_CAR; }

    // --- Loading (vehicle/car_loading.cpp) ----------------------------------------------
    // Takes a read definition into the car: its values, setups and colours,
    // the setup and colours chosen (an index, or -1 with an outside record the
    // caller keeps alive), the engine sound, then applies the setup and
    // resets the car on the ground. The body is the loaded shared model of
    // the definition's model code, or `body` when one is given.
    bool TakeDefinition(const CarDefinition& definition, int32_t optionWord, int32_t driverBodyIndex,
                        int32_t chosenSetupIndex, CarSetup* outsideSetup, int32_t chosenColourIndex,
                        const ColourConfig* outsideColour, int32_t chosenColourFlags, bool headerOnly,
                        const ObjectModel* body = nullptr);
    void LoadEngineSound();
    // Takes the body model: its node trees, then its collision mesh (the
    // contact points), the bounding box and the undamaged copy of the points;
    // with graphics then the car's own drawable model (BuildModel).
    void LoadModel(const ObjectModel* model);
    // Takes the node trees of the body's levels (CarBodyNodes), shared with
    // every car on the body: what the simulation reads, with or without graphics.
    void BuildModelNodes();
    // The node tree of a level of the body; null past its levels or without a body.
    const ModelNode* LodNode(int32_t level) const;

    // --- Applying a setup (vehicle/car_setup_apply.cpp) -----------------------------------
    void ApplySetup(bool keepBodyLinks);
    void ApplyAddedMassAndRestriction();
    void ApplyAddedMass(int32_t kg);
    void ApplyRestriction(int32_t percent);
    void SetAxleSuspensionPoints();
    void UpdateDashLightMask();
    void ApplyPlayerFlags(uint32_t playerFlags);
    // A tyre change of one axle (a pit stop's): the setup's tyre type within
    // the car's range, the axle's tyre figures and new tyres on its wheels.
    void ChangeAxleTyres(int32_t axle, int32_t tyreType);
    void UpdateAxleWheelModels();
    void UpdateSteeringResponse();
    void ApplyGearboxTimes();
    void ApplyBrakeBalance();
    void ApplySuspensionToWheels();
    // The toe angle the setup gives the axle's wheels.
    float SetupToe(int32_t axle) const;
    void GetDownforceSplit(float& rear, float& front) const;
    void GetRollStiffness(float& rear, float& front) const;

    // --- Setup limits ---------------------------------------------------------------------
    const CarSetup& DefaultSetup() const;
    void GetTyreTypeRange(int32_t& lowest, int32_t& highest) const;
    void GetTyrePressureRange(int32_t axle, int32_t& lowest, int32_t& highest) const;
    void GetRideHeightRange(int32_t axle, float& lowest, float& highest) const;
    float EstimateTopSpeedLoad() const;
    void GetBrakeTorqueLimits(float& lowest, float& highest) const;
    void GetSuspensionLimits(float& springLowest, float& springHighest, float& damperLowest,
                             float& damperHighest, float& antiRollHighest) const;

    // --- Mass properties (vehicle/car_mass_properties.cpp) ------------------------------
    // Pass 1 sums masses and centres, pass 2 the inertia; pass 2 relies on the
    // pass 1 just before it.
    void ComputeMassProperties(int32_t pass);
    void AddMassBox(const MassBox& box, int32_t pass);
    void AddMassLink(const FixedVec3& first, const FixedVec3& second, BodyPointLink& link, int32_t pass);
    void AddSeatMass(float x, float y, float z, float halfWidth, int32_t pass);
    void AddPersonMass(float x, float y, float z, int32_t pass);
    // The dry record plus the fuel, shifted to the centre of mass and inverted.
    void UpdateMassProperties();
    void GetSeatLayout(bool& fiveSeat, bool& secondRow) const;
    // The passenger places the setup fills that the seat layout has: bit n
    // for place n + 1 (beside the driver; the second row's near, middle and
    // far seats). The middle one needs the seats 0.35 m off the middle.
    uint8_t TakenPassengerPlaces() const;

    // --- Reset, repair, checks (vehicle/car_reset.cpp) -------------------------------------
    void ResetRaceState();
    void Repair(int32_t level, bool repairEngine);
    // Places the car at `position` (set beforehand) turned by `heading`, on the ground.
    void Reset(uint16_t heading, bool keepTyres, bool ground);
    void HashPhysicsValues(uint32_t& crcCar, uint32_t& crcWheels, uint32_t& crcEngine,
                           uint32_t& crcRace) const;
    // Settles the request's place from its node and lateral offset (kept
    // within the run-off when it leaves the road or asks for the surface) and
    // says whether the other race cars leave it free.
    ResetRefusal CheckResetPlace(CarResetRequest& request, int32_t ownSlot) const;
    // No other car stands at the settled place, nor is about to be put down
    // near it: the test no reset place skips, however it was chosen.
    bool ResetPlaceClearOfCars(const CarResetRequest& request, int32_t ownSlot) const;
    // A forced reset's place: the request's node or one of the next few,
    // clear of cars. False when none is.
    bool FindForcedResetPlace(CarResetRequest& request, int32_t slot) const;
    // The record of a resynchronisation: finished, penalty kind and reason,
    // pit stops, laps (16 bits), the two take-over marks, best lap, race time.
    void ApplyRaceStateRecord(const uint8_t* record);
    // The host counts a step of driving the wrong way; the warning level it
    // crosses (0 none, 1, 2, 3) goes to the player.
    int32_t CountWrongWay();
    // The host's automatic action on a driver who kept on the wrong way.
    void WrongWayAction();

    // --- Damage record and dents (vehicle/car_damage.cpp) ------------------------------------
    // Fills kDamagePacketSize bytes.
    void BuildDamagePacket(uint8_t* packet, uint8_t playerId) const;
    void ApplyDamagePacket(const uint8_t* packet);
    // The contact points and wheels back at their undamaged places; with
    // `withMesh` the node trees' points, normals and children too.
    void RestoreMesh(bool withMesh = false);
    // Pushes them (and the node trees, when the car has them) in along each
    // dent, in list order.
    void ApplyDents();
    // The node trees alone, the dent centres followed from the undamaged
    // contact points: a model rebuild leaves the simulation's shape as it is.
    void DentModelNodes();
    void DentShapes(bool withSimulation);

    // --- Graphics: the model build (scene/car_model*.cpp) --------------------------------------
    // The car's own drawable model (graphics only; the shared trees keep none
    // of a car's): a copy of the body with the plate strip of its slot, the
    // skin's texture names ("<file code>_<skin>", the default skin's while
    // `needsDownload`) and its colours; the textures resolved in skin state 1
    // (the skin budget) into `modelMaterials` and `modelTextures`
    // (`skinMissing` when one could not be had); a node tree per level with
    // its undamaged copy; then the dents again on the trees alone.
    void BuildModel(bool needsDownload);
    // Every drawable mesh of the car (graphics on).
    void BuildGraphics();
    // The batched body meshes and the lamp meshes; once until ClearModelRecords.
    void BuildBodyMeshes();
    // The eight lamp groups from the model's named parts; their meshes with `withMeshes`.
    void FindLampParts(bool withMeshes);
    void BuildLampGroup(int32_t group, const ObjectModel& model, const char* const* names, int32_t nameCount,
                        uint8_t side, bool withMesh);
    // A group of `mesh` from the points of the level's parts among `parts`.
    void AddLampParts(Mesh& mesh, const ModelNode& levelNode, const Material* material,
                      const std::array<const ModelPart*, kLampGroupParts>& parts, uint32_t colour,
                      uint8_t side) const;
    void SetSkinTextureNames(bool useDefault);
    void ApplyColours();
    // The plate mappings of the model at the strip of the car's plate slot.
    void SetPlateMapping();
    void CollectWheelParts();
    void ClearWheelParts();
    void SetEnvironmentTexture();
    // After a device rebuild or a skin change: the meshes go and are built again on demand.
    void ReloadGraphics();
    void ReloadSkin();
    void FreeModel();
    // The batched body meshes, so that the next draw builds them from the (dented) trees.
    void FreeBodyMeshBatches();
    void ClearModelRecords();
    void ReleasePlateTexture();
    // 1 when the car's skin has to be downloaded.
    int32_t SkinNeedsDownload();
    bool DefersHeldSkins() const;
    // The helmet skin the driver wears (scene/helmet_model.h), chosen again;
    // ApplyHelmetSkin once a download of it arrived.
    void LoadHelmetSkin();
    void ApplyHelmetSkin();
    // A new driver body (-1 none): its animations load at the next draw.
    void SetDriverBody(int32_t index);

    // --- Graphics: drawing (scene/car_drawing*.cpp) -----------------------------------------------
    // Draws the car in pass `pass` (1 wheels, 2 cockpit, 3 external, 4 custom).
    void Draw(int32_t pass, int32_t* distanceOut = nullptr, const uint8_t* visibilityMap = nullptr,
              int32_t visibilityBit = 0);
    void PrepareDrawTransform(FixedTransform& viewTransformOut);
    // The car's part of the scene's transparent pass.
    void DrawSecondPass(bool blend);
    // Which lamp groups (LampKind) are lit.
    void GetLightStates(std::array<uint8_t, kLampGroupCount>& lit) const;

    // --- Graphics: wheels (scene/car_wheel_model*.cpp, scene/wheel_drawing*.cpp) -------------------
    // The rim model in the colours' second set, then both axles' wheel
    // profiles (device-free); with the tyre figures.
    void BuildWheelProfiles();
    void BuildWheelMeshes();
    void FreeWheelGraphics();
    void DrawWheels(const FixedTransform& viewTransform, int32_t lodDistance, bool full, int32_t cosX, int32_t cosY);

    // --- Graphics: the driver (scene/driver_animations.cpp) -------------------------------------
    // The steering animation of the driver's body, once; none without bodies or a file.
    void LoadDriverAnimations();
    // Poses the driver for the steering; the head point (car axes, metres).
    // False for a car without a driver pose.
    bool PoseDriver(FloatVec3& headOut);
    void FreeDriverAnimations();

    // --- Graphics: suspension links and force arrows (scene/suspension_links.cpp) ---------------
    // The visible links (all: every link) at `lodDistance` (16.16 m) with the
    // view's z direction cosine (16.16), in view space.
    void DrawSuspensionLinks(bool all, int32_t lodDistance, int32_t cosZ);
    // The wheel's lower and upper pivots on its steering axis and its hub (16.16, car axes).
    void GetWheelPivotPoints(const CarWheel& wheel, FixedVec3& lower, FixedVec3& upper, FixedVec3& hub) const;
    // One arrow per wheel (its tyre force) and per aerodynamic surface.
    void DrawForceArrows();

    // --- Graphics: shadows (scene/car_shadows*.cpp) --------------------------------------------
    void ComputeShadowRequests(const uint8_t* visibilityMap, int32_t visibilityBit);
    // Adds the world objects around a 16.16 ground point to sunShadowObjects.
    void GatherSunShadowObjects(int32_t x, int32_t y, const uint8_t* visibilityMap, int32_t visibilityBit);
    void AddSunShadowObject(const WorldObject& object);
    // Fills the engine's shadow caster `index` with the car's ground or sun shadow.
    void SetShadowCaster(int32_t index, bool ground, bool highQuality);

    // --- Sound (sound/car_sound_sources.cpp) ---------------------------------------------
    // Mixes the car into the car-sound mixer's blocks (sound/car_sound_mixer.h):
    // `inside` the listener sits in this car, `kind` the listener kind,
    // `muted` beyond the audible cars (its voices fade out).
    void MixSound(int32_t frames, int32_t inside, int32_t kind, int32_t muted);

    // --- Near objects -----------------------------------------------------------------
    // Contact detection empties the lists when it records near objects and
    // offers the car each world object it probes the car against. A reset
    // empties them too.
    void ClearNearObjectLists();
    // Takes the object into nearObjects unless that list is full, the object's
    // lowest point is not below the top of the car's box at the predicted
    // pose, or it takes no shadows.
    void AddNearObject(const WorldObject& object);
    // That test into a list (AddNearObject's, AddSunShadowObject's).
    void AddObjectBelowTop(CarObjectList& list, const WorldObject& object) const;
    // --- The physics step (vehicle/car_step.cpp) ------------------------------------------
    void CollideWithObject(const WorldObject& object, bool upper, bool front, bool rear) override;
    void CollideWithBody(RigidBody& other, const FixedVec3& relative) override;
    void CollideWithGround() override;
    void FinishContacts() override;
    void PrepareStep(float dt) override;
    void RebasePosition() override;
    bool BeginStep(float dt) override;
    void StepMotion(float dt, float gravity) override;
    void EndStep(float dt) override;
    bool StepWaitsForEarlierBodies() const override;
    bool LaterBodiesWaitForStep() const override;
    void OpenStep() override;
    // Another car's race rules read these: before the car's step until it is done.
    float SpeedSeenByOthers() const { return stepOpen ? speedBeforeStep : speed; }
    const AreaObject* SpeedLimitAreaSeenByOthers() const {
        return stepOpen ? speedLimitAreaBeforeStep : race.speedLimitArea;
    }
    float GetYawRate() const;
    // A local car not stepped this step (asleep).
    void UpdateAtRest();
    // Runs the car's physics ticks up to the frame's game time (a car shown
    // outside a race): at most 100 ms are caught up.
    void RunToClock();
    void FlushOdometer();
    // The report RebasePosition made due, sent from the step's end.
    void SendDueOdometerReport();

    // --- Following another machine's car (vehicle/car_state_record.cpp) -------------------
    // Takes a car state taken at the car's step `recordStep`: its controls,
    // and its pose unless the car stands where the state says, then the steps
    // it is behind caught up (vehicle/car_state_record.h).
    void ApplyStatePacket(const uint8_t* record, int32_t recordStep, const CarStateSituation& situation);
    // One step of a remote car's dead reckoning; false, moving nothing, once
    // its last state is more than 150 steps old (the car is then stale).
    bool ExtrapolateRemoteMotion();
    // The car becomes this machine's (a take-over) or another's: its tyres
    // switch between one tread segment and sixteen, and remote-only state clears.
    void TakeLocalControl();
    void ReleaseLocalControl();

    // --- Pedals, steering, aids, gears (vehicle/car_controls.cpp) ---------------------------
    float SteerAngleFromInput(uint16_t value) const;
    void SubStepSteering(float h);
    void UpdateSteeringGeometry();
    // The turning side and radius of the steering angle.
    void SetTurningGeometry();
    void StartBrakeHelp();
    void UpdateAbs(float dt);
    // 0 stay, 1 shift down, 2 shift up.
    int32_t DecideAutoShift(float speedOfEngine) const;
    float EngineSpeedFromRoadSpeed() const;
    // The ratio of a gear index: 0 reverse (negative), 1 neutral (0), 2.. forward gears.
    float GearRatioOf(int32_t gearIndex) const;
    // The pedals and aids of one step (before and after the steering target).
    void UpdateClutchInput(float dt);
    void UpdateThrottleAndBrake(float dt);
    void UpdateTractionDecision();
    void ApplyTractionCut();
    void RequestGearChanges();
    void RequestAutoShift();
    void PerformShift(bool fromHeldButton);
    // The ignition, pit limiter and traction control requests; a local
    // driver's request the car cannot follow says why.
    void ApplyToggleRequests();
    // The starter turns the engine; the starter is heard when it turned a
    // stopped engine and its sound is on.
    void StartEngineWithStarter();
    void AdvanceIndicatorBlink();
    uint32_t SumControlInputs() const;

    // --- Drivetrain and tyres (vehicle/car_drivetrain.cpp, vehicle/car_tyre.cpp) --------
    void UpdateWheels(float h, int32_t simple, float gravity);

    // --- Race progress (race/car_race_progress.cpp) ---------------------------------------
    // The car's race slot (also kept in raceSlot), -1 without one.
    int32_t FindRacePlayer();
    // 1 when the stopped state changed this step; a car that moves off
    // before the green light is penalised.
    int32_t CheckStandstillAndFalseStart();
    void SendFalseStartTimePenalty(int32_t slot);
    void SendFalseStartPenalty(int32_t slot);
    void SendRaceExitEvent(uint8_t reason);
    // The car's driver retires it from the race unfinished (MPS_RACE_CONTROL subtype 13).
    void SendRetirement();
    // A layout with its own start position: at the car's race-start step its
    // lap starts and it is timed from the first split on.
    void StartLayoutRunTiming();
    // The delayed packets, then the false start by distance from the start place.
    void CheckStartDistanceAndSendDelayed();
    // Timing line `line` (1 the finish) passed.
    void CrossTimingLine(int32_t line);
    // 1 for a split or a lap; `count` is the track's timing-line count.
    int32_t RecordTimingLine(int32_t line, int32_t count);
    // The car's place along the driving path and the lines it crosses.
    void UpdateRaceProgress(float dt, int32_t fullUpdate);
    // Moves the rubber points of the car's node towards the line it drives.
    void LearnDrivenLine(DrivePath& path);
    void CheckRouteCircles();
    void ReportRouteViolation(uint8_t reason);
    void CheckLayoutTimingLine();
    // 0 when no request was made.
    int32_t RequestReset(bool byDriver);
    void CheckAutoReset();
    void PlaceBackOnPath(int32_t node);
    // On an open driving path the race progress may put the car back on it (a reset).
    bool MayBePutBackOnPath() const;
    // Sets the position and the previous position (no velocity change).
    void PlaceAt(const FixedVec3& point);
    // Not on the track: three or more wheels on off-road surface kinds.
    bool IsOnTrack() const;
    bool HasWheelOnSurfaceKind4Or8() const;
    void UpdateDrivenDistance(float dt);
    // 1 every 100th step in a row at rest.
    int32_t CheckRestState();
    // The rest test's conditions on the car's motion and engine speed, which
    // nothing in the step before the test changes.
    bool StillEnoughToRest() const;
    bool HasBodyWithinReach() const;
    // Clears the motion and lets the car rest (the list drops it).
    void PutToRest();

    // --- Pit lane and pit stops (race/car_pit_lane.cpp) -----------------------------------
    void UpdatePitLaneAndStop(int32_t slot, float dt, int32_t stoppedChanged);
    void EnterPitLane();
    void CheckPitLaneSpeed(uint8_t playerId);
    void StartPitStop(RacePlayer& player);
    bool WheelNeedsRepair(const CarWheel& wheel) const;
    void RunPitWork(float dt);
    // The tyre types and setup change a requested setup asks for; non-zero
    // when more than the tyres changes.
    uint32_t ApplyRequestedSetup(const CarSetup& requested);
    void SendPitInstructions(int32_t slot);
    void SendPitStop(uint8_t playerId);
    void SendPitDone(uint8_t playerId);
    void SendPitLane(uint8_t playerId);
    void StallAfterLongStop();
    // The tank after a pit stop's refuelling by the driver's pit fuel share.
    float PitFuelTarget() const;

    // --- Limits and flags (race/car_race_flags.cpp) -------------------------------------
    void CheckLimitsFlagsAndDamage(int32_t slot);
    void CheckBlueFlag(int32_t slot);
    void CheckYellowFlag(int32_t slot);
    void UpdateStateSendCredit();
    // Dents from the step's hard impacts: each contact that stopped growing is
    // judged once, at the closing speed the step started with. The motion
    // marks the contacts (and how far each slid); the step's end judges them,
    // as the other body's velocity stands then in the list's order.
    void MarkContactImpacts();
    void ApplyContactImpacts();
    // Both at once, from `velocityAtStart`.
    void ApplyContactDents(const FloatVec3& velocityAtStart);

    // --- Small operations -------------------------------------------------------------
    // 1 when stored (the dents then change the car's shape at its next
    // step), 0 when dropped (16 stored, none weaker than it).
    int32_t AddDent(const CarDent& dent);
    void SetFuelPercent(int32_t percent);
    bool IsRoadCarType() const;
    bool DefaultTractionControl() const;
    void ClearSteeringState();
    void RenewWornTyres(int32_t level);
    void MarkAxleWheels(int32_t axle);
    // The car stands where it is until it is reset.
    void HaltForReset();
    // No reset pending and slower than 2 m/s.
    bool CanRequestReset() const;
    // The fuel after a pit stop that adds `refuelPercent` of the tank, or a
    // full tank without a pit record (none given).
    float FuelAfterRefuel(std::optional<int32_t> refuelPercent) const;
    void ClearStatusTexts();
    void ClearTakeOverRequest();
    // Keeps at most 15 characters of the name.
    void SetHelmetName(const char* name, int32_t number);
    void FreeBodyLists();

    // --- Definition and identity ------------------------------------------------------
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int32_t vehicleClass = 0;
    std::array<char, 4> modelCode{};
    std::array<char, 4> fileCode{};
    int32_t seatSide = 0;
    int32_t driverBody = -1;
    int32_t isRemote = 0;
    int32_t plateSlot = -1;          // the number-plate slot of plateText; -1 without graphics
    std::array<char, 8> plateText{}; // not always terminated
    int32_t helmetNumber = 0;
    std::array<char, 16> helmetSkin{};

    CarMassRecord base; // the definition's
    CarMassRecord dry;  // in use: with the added mass, without fuel
    FloatVec3 sprungCentreWithFuel;
    float bodyMass = 0; // without driver and fuel
    float lowestPointZ = 0;
    float groundClearance = 0;
    FloatVec3 spinAxis;

    EngineModel engine;
    std::array<char, 32> engineFileName{}; // the engine file the sound came from
    CarSoundStatePointer
        sound; // the sound system's state of this car, or null (vehicle/car_sound_listener.h)

    float fuel = 0; // litres
    FloatVec3 fuelBoxHalfSize;
    FloatVec3 enginePosition{0, 1.5f, 0};
    FloatVec3 seatOffset;
    FloatVec3 secondSeatOffset;
    FloatVec3 tankPoint{0, -1.5f, 0};
    FloatVec3 pointMassPosition;
    float pointMass = 0;
    FloatVec3 spareWheelPosition{0, -2, 0};
    std::array<FloatVec3, 4> passengerSeats{};
    FloatVec3 fuelTankPosition;
    float dentSize = 0;
    float steeringWheelTurn = 6.2831853f;
    // The steering column's tilt about x and yaw about z (radians): they stand the drawn wheel up.
    float columnTilt = 0;
    float columnYaw = 0;
    float frontWheelOffsetY = 0;
    float fuelCapacity = 0;

    // Step state.
    uint32_t stepCount = 0;
    uint32_t resetStep = 0;
    float steerAngle = 0;
    float steerInputAngle = 0;
    float steerRate = 0;
    std::array<float, 9> steerState{};
    float frontWheelSpinInertia = 1;
    std::array<float, 2> steerGain{1, 1};
    float steerResponse = 1;
    std::array<float, 3> shiftTimes{};
    int32_t hasTractionControl = 0;
    float tyreRadiusRatio = 1;
    float topSpeedEstimate = 0; // m/s
    uint8_t dashboardType = 0;
    std::array<uint8_t, kCarDashboardDataSize> dashboardData{};
    uint8_t dashboardLength = 0; // bytes of dashboardData the definition gave
    uint32_t dashLightMask = 0;

    std::array<float, 4> aeroTotals{}; // drag, lift, base drag, base lift

    std::vector<BodyPointRecord> pointInfo;
    std::vector<BodyPointLink> links;
    std::vector<FixedVec3> undamagedPoints;

    // Setups and colours.
    std::vector<NamedSetup> definitionSetups;
    int32_t setupIndex = 0;
    CarSetup* setup = nullptr; // the definition's, or one the caller keeps alive
    // In a race: the setup the car runs (its own copy of the slot's choice,
    // which is what the next pit stop fits) and the pit setup the driver
    // edits in the pit instructions until it goes out as the new choice.
    CarSetup raceSetup{};
    CarSetup pitSetup{};
    // What the driver sets on the move (brake balance, anti-roll bars): taken
    // from the setup at the race start; the setup gets it by store packet,
    // on every machine at once.
    struct LiveSettings {
        uint32_t brakeBalance = 50; // front share, percent
        float rearAntiRoll = 0;     // N/m
        float frontAntiRoll = 0;
    } liveSettings;
    void TakeLiveSettingsFromSetup();
    std::vector<ColourConfig> colours;
    int32_t colourIndex = 0;
    int32_t colourFlags = 0;
    const ColourConfig* colour = nullptr;
    std::vector<CarConfigurationName> configurations;

    // Drivetrain.
    int32_t solidAxle = 0;
    int32_t gearboxType = 1;
    int32_t gearCount = 7;
    float gearboxValue = 0;
    std::array<float, 7> gearRatio{};
    float frontTorqueSplit = 0;
    float finalDrive = 0;
    float halfWidth = 0;
    uint8_t driveAxles = DRIVE_BOTH;
    uint8_t distancePacketPending = 0;
    float drivetrainEfficiency = 0;
    std::array<float, 2> axleDriveShare{}; // rear, front
    float wheelbase = 0;
    float rearAxleY = 0;
    float frontAxleY = 0;
    uint8_t gear = 1;
    uint8_t targetGear = 1;

    std::vector<CarWheel> wheels;
    std::array<CarAxle, 2> axles{};
    std::array<char, 8> animationCode{};
    std::array<RgbColour, kCarLightCount> lights{};
    std::array<uint8_t, 4> modelBytes{};
    ObjectModel rimModel;
    CarPartTable partTable;
    const ObjectModel* bodyModel = nullptr; // the shared body model of modelCode; null when not loaded
    std::shared_ptr<const CarBodyNodes> bodyNodes; // the body's node trees; null without a body
    int32_t modelRadius = 0;                       // the largest node radius of the levels, 16.16
    std::vector<Material*> modelMaterials;     // per surface of the body, then of its sub-models depth first
    std::vector<TextureObject*> modelTextures; // the distinct textures of modelMaterials
    bool skinMissing = false;
    // Rear min, max, offset, spare, front min, max, offset, spare.
    std::array<uint8_t, 8> wings{};
    std::array<AeroSurface, kAeroSurfaceCount> aero{};

    // Race state kept in the car.
    uint8_t tractionControlOn = 0;
    // The take-over marks, 255 none: the connection asking to take this car
    // over, and the one its owner offered it to.
    uint8_t takeOverFrom = 255;
    uint8_t takeOverTo = 255;
    uint8_t pitLimiterSpeed = 0;
    uint8_t resetPending = 0;
    FixedVec3 resetPosition;
    uint8_t resetWaiting = 0;
    uint8_t collidesReduced = 0;
    uint8_t absOn = 0;
    uint8_t openRoof = 0;
    int32_t wrongWayCounter = 0;
    int32_t stateLate = 0; // -1 until the first state, 1 late or stale
    uint32_t lastStateStep = 0;
    uint8_t contactsOnce = 0; // the next state enables contacts whatever the distance
    std::array<uint8_t, 68> lastState{};
    float speed = 0;

    // Applied values.
    uint8_t appliedRestriction = 0;
    uint8_t appliedMass = 0;
    uint8_t appliedMassPosition = 0;
    // Gear assistance.
    int32_t autoShift = 0;
    int32_t shiftHelp = 0;
    int32_t autoGearsWanted = 0;
    int32_t autoClutch = 0;
    int32_t flag40 = 0;

    // Status.
    int32_t statusCode = 0;
    std::array<char, 32> statusText{};
    std::array<char, 64> statusInfo{};

    int32_t dentCount = 0;
    int32_t dentsChanged = 0;
    std::array<CarDent, kMaxCarDents> dents{};

    // The world objects of the last recording contact detection that reach
    // below the car's top, and the drawing's two lists of shadow receivers
    // among the objects around the car.
    CarObjectList nearObjects;
    CarObjectList groundShadowObjects;
    CarObjectList sunShadowObjects;
    // --- Controls and step state ------------------------------------------------------------
    std::array<uint16_t, kCarControlCount> controls{};
    int32_t countdownMs = 0;
    int32_t showroom = 0; // shown by the interface screens: no wheels' heat, marks or particles
    float brake = 0;
    float handbrake = 0;
    float shiftClutchTimer = 0;
    float throttleCutTimer = 0;
    float ignitionCutTimer = 0;
    float blipTimer = 0;
    float brakeHelpTimer = 0;
    uint8_t revMatchWait = 0;
    uint8_t aidFlags =
        0; // bit 0 traction control fitted, bit 1 throttle restored, bit 2 engine-braking reduction
    uint8_t brakeHelp = 0;
    float tcState = 1;
    float savedThrottle = 0;
    uint8_t tcActing = 0;
    float absReference = 0;
    std::array<uint8_t, 4> absRelease{};
    float steerTarget = 0;
    float steerPreviousTarget = 0;
    float steerInterpolated = 0;
    float steerTargetRate = 0;
    float rollMemory = 0;
    float steerTorquePass = 0;
    float steerTorqueSum = 0;
    float steerTorque = 0; // averaged over the step
    float turnRadius = 0;
    int32_t turnSide = 0;
    float overallRatio = 0;
    float wheelEngineSpeed = 0; // implied by the driven wheels
    float outputShaftSpeed = 0;
    FloatVec3 filteredAcceleration;
    FloatVec3 filteredForce;
    FloatVec3 gForce;
    float airspeed = 0;
    float fuelUsed = 0;
    float fuelUseRate = 0;
    float smoothPower = 0;
    float limiterCut = 0; // the rev limiter's share of the last step's torque (0 while it does not act)
    uint8_t brakeLight = 0;
    uint8_t reverseLight = 0;
    uint8_t headlight = 0;
    uint8_t lightsOn = 0;
    uint8_t indicators = 0;
    int32_t blinkMs = 0;
    uint8_t lastGear = 1;
    int32_t gearChangeCount = 0; // shifts into a gear the car sound has still to play
    uint8_t starterSound = 0;    // the starter motor is heard
    uint8_t shiftUpHeld = 0;
    uint8_t shiftDownHeld = 0;
    int32_t shiftDelay = 0;
    uint8_t autoShiftFlag = 0;
    uint8_t standstill = 1;
    int32_t standstillWarmUp = 0;
    uint32_t controlSignature = 0;
    uint32_t lastInputStep = 0;
    uint8_t idleWarning = 0;
    int32_t contactsTouching = 0; // wheels in contact after the last step
    FixedVec3 wind3;
    FloatVec3 wind;
    // The wake the slipstream reads.
    FloatVec3 wakeVelocity;
    FloatVec3 airDirection;
    float wakeNear = 0;
    float wakeFar = 0;
    float wakeSide = 0;
    int32_t stepDistance = 0;
    float odometer = 0; // metres driven since the car was loaded (its dashboard shows them)
    int32_t odometerPending = 0;
    int32_t fuelUsePending = 0;
    // The odometer report the motion's re-base made due, sent at the step's end.
    uint8_t odometerReportDue = 0;
    int32_t odometerReportFuel = 0;
    int32_t odometerReportMetres = 0;
    // Carried from the step's first part to the motion and the end.
    int32_t stepSlot = -1;
    FloatVec3 stepStartVelocity;
    // The contacts the motion marked as impacts: point index and slide (m).
    struct ContactImpact {
        uint8_t point = 0;
        float slide = 0;
    };
    std::vector<ContactImpact> contactImpacts;
    float speedBeforeStep = 0;                          // while stepOpen
    const AreaObject* speedLimitAreaBeforeStep = nullptr; // while stepOpen
    uint32_t wallClockTarget = 0;
    uint32_t simulatedTime = 0;
    int32_t pathNode = -1; // the driving-path node at the car, -1 when not located
    int32_t raceSlot = -1;
    float stateSeconds = 0;
    std::unique_ptr<PathFollower> pathFollower;

    // Timing, laps, penalties and pit work (race/car_race_fields.h).
    CarRaceFields race;

    // What the drawing keeps (empty without graphics).
    CarVisual visual;
};

} // namespace qv
