// What an AI driver knows about one path for one car: the racing line (a
// lateral offset from the driving path at every node of its driven run, with
// the line's ground position, direction, surface normal, curvature and
// surface), the target speed at every node, the car's braking, drive and
// cornering figures, and the fuel figures of its strategy.
//
// The line comes from the car's knowledge file data\knw\<track code>_<car
// code>.knw (docs/ai-knowledge.md gives its bytes) as a chain of sections,
// cubic splines between section ends whose heading and offset the file gives.
// `BuildRacingLine` solves the splines, places the line on the ground with
// probes and refuses a line that cannot be kept on the road; `PlanTargetSpeeds`
// plans the speeds from the car's grip, and is run again whenever the grip
// changes. The pit-lane line of a driver is a second knowledge whose points
// its driver fills itself.
//
// Axle 0 is the rear axle, axle 1 the front. Positions are 16.16 fixed point,
// everything else metres, seconds and m/s. Everything here feeds the
// simulation, so it is deterministic. Main thread only.
#pragma once

#include "core/fixed_point.h"
#include "core/float_math.h"
#include "world/path_spline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class CarObject;
struct CarSetup;
struct DataFile;
struct DrivePath;

inline constexpr const char* kAiKnowledgeMagic = "QVRKNW";
// Files of other versions are refused: older silently, newer by the header check.
inline constexpr int32_t kAiKnowledgeVersion = 5;
inline constexpr size_t kAiSectionRecordSize = 24;
// Bytes of a knowledge file before its sections (header included).
inline constexpr size_t kAiKnowledgeFixedSize = 8 + 28;

// The line's distance from a road limit when it is built (the file's section
// offsets are clamped to it) and the least it may keep when it is placed: on
// top of the car's half track.
inline constexpr float kAiLineBuildMargin = 1.0f;
inline constexpr float kAiLineRoadMargin = 0.9f;

// PlanTargetSpeeds modes: the car's live tyre state, or its setup (static loads).
enum AiPlanMode : int32_t {
    AI_PLAN_LIVE = 0,
    AI_PLAN_SETUP = 1,
};

// One point of the line, one per path node.
struct AiLinePoint {
    float offset = 0;            // metres to the right of the node, along (dir y, -dir x)
    float targetSpeed = 0;       // m/s
    float curvature = 0;         // 1/m, signed, horizontal
    float verticalCurvature = 0; // 1/m
    float axleGrip0 = 0;         // each axle's friction on the side the curvature turns to
    float axleGrip1 = 0;
    float bankTerm = 0;   // the surface normal's component across the line
    float slopeTerm = 0;  // minus the normal's component along the line
    float bankFactor = 1; // 1 + |bank| banked into the turn, 1 - |bank| away from it
    float distance = 0;   // horizontal metres to the next point
    float surfaceDrag = 0;
    uint8_t leftKind = 0; // surface kinds under the line's edges, 0..11
    uint8_t rightKind = 0;
    uint8_t usedKind = 0;    // the right kind when the curvature is positive, else the left
    uint8_t surfacePaved = 0; // the used kind's paved flag
    uint8_t brake = 0;        // the planned brake fraction on the way to the next point, 0..255
    uint8_t throttle = 0;     // the planned throttle fraction
    FixedVec3 position;
    FloatVec3 direction; // horizontal unit vector
    FloatVec3 normal;    // unit surface normal; the lateral vector while the line is placed

    // The point a fraction t from a to b (the ribbon's in-between points).
    // With `bend`, a point between two points curving the same way is moved
    // onto the arc of their mean radius.
    static AiLinePoint Interpolate(const AiLinePoint& a, const AiLinePoint& b, float t, bool bend);
};

class AiKnowledge : public PathSplineLine {
public:
    CarObject* car = nullptr; // the car the figures are for (not owned)
    float brakeCapacity = 0;  // m/s²
    float downforce0 = 0;     // added normal acceleration per v², axle 0 and axle 1
    float downforce1 = 0;
    float rollStiffness0 = 0;
    float rollStiffness1 = 0;
    // The setup the line was made for: rear wing, front wing, final drive
    // (bytes 8 and 9 and the 16-bit value at 34 of a car setup), and values
    // kept from the file.
    uint8_t setupKeyA = 0;
    uint8_t setupKeyB = 0;
    uint8_t keptByte0 = 0;
    uint8_t keptByte1 = 0;
    int16_t setupKeyC = 0;
    int16_t keptShort = 0;
    float fuelPerLap = 0; // litres
    float keptFloat = 0;
    float lapTime = 0;      // seconds
    float tankCapacity = 0; // litres; the car's once it is measured
    std::vector<AiLinePoint> points;  // one per node of the driven run
    std::vector<PathSpline> sections; // a chain closing the loop once

    AiKnowledge() = default;
    AiKnowledge(const AiKnowledge&) = default;
    AiKnowledge& operator=(const AiKnowledge&) = default;
    ~AiKnowledge() override = default;

    int32_t NodeCount() const { return static_cast<int32_t>(points.size()); }
    int32_t SectionCount() const { return static_cast<int32_t>(sections.size()); }
    bool IsLoaded() const { return !points.empty(); }
    // Frees both arrays and zeroes every figure.
    void Clear();
    // `count` zeroed line points (a pit-lane line the driver fills).
    void Allocate(int32_t count);

    // --- The file -----------------------------------------------------------------
    // Opens a version-5 file (an older one fails silently, a newer one by the
    // header check) and reads it for a driven run of `expectedNodeCount`
    // nodes. A refused file leaves the knowledge cleared; one for another node
    // count shows "Wrong number of nodes". The file itself is never touched.
    bool Load(const char* path, int32_t expectedNodeCount);
    // The body after the header. Null when read, else the reason; on refusal
    // nothing is kept (the knowledge is left cleared).
    const char* Read(DataFile& stream, int32_t version, int32_t expectedNodeCount);
    // A whole file in memory (tests, the fuzz target and the content kit's gate).
    const char* ReadImage(const uint8_t* bytes, size_t size, int32_t expectedNodeCount);
    // The body: the figures, the node count and the section records.
    void Write(DataFile& stream) const;
    bool Save(const char* path) const;

    // --- The line -----------------------------------------------------------------
    // Solves the line from the sections (offsets clamped to the road less
    // `halfTrack` + 1 m), then places it with ProbeLine over every node.
    // False when the line cannot be kept on the road.
    bool BuildRacingLine(const DrivePath& path, float halfTrack);
    // Places the points first..last (wrapping) on the ground: fails when an
    // offset comes closer than `halfTrack` + 0.9 m to a road limit. Then the
    // curvature and surface of those points.
    bool ProbeLine(const DrivePath& path, bool closed, float halfTrack, int32_t first, int32_t last);
    // Curvature, direction, normal, bank and slope terms, distance and surface
    // of the points first..last from their positions and lateral vectors.
    void ComputeCurvature(bool closed, int32_t first, int32_t last);

    // --- The car ------------------------------------------------------------------
    // Tank and brake capacity, downforce coefficients and roll stiffness from `car`.
    void MeasureCar();
    // Car mass plus each wheel's rotational inertia over its radius squared.
    float EffectiveMass() const;
    // Target speeds, brake and throttle bytes for every point. `mainLine` is
    // the main line's points when this is a pit-lane line whose last point
    // takes the main line's target at `limitNode` (-1 none).
    void PlanTargetSpeeds(AiPlanMode mode, float gripFactor, int32_t limitNode, bool closed,
                          const std::vector<AiLinePoint>* mainLine);
    // No faster than `speed` at `node`, and the points before it braking down to it.
    void CapTargetSpeed(AiPlanMode mode, float gripFactor, int32_t node, float speed, bool closed);

    // Grip figures at a line point (acceleration units, m/s²) for grip factor
    // k at speed squared s, with longitudinal load transfer x.
    float CorneringGrip(const AiLinePoint& p, float k, float s) const;
    float CorneringGripShifted(const AiLinePoint& p, float k, float s, float x) const;
    float AxleGrip(const AiLinePoint& p, float k, float s) const;
    float DriveGripAxle0(const AiLinePoint& p, float k, float s, float x, float w0, float w1,
                         float& share) const;
    float DriveGripAxle1(const AiLinePoint& p, float k, float s, float x, float w0, float w1,
                         float& share) const;
    float DriveGripBoth(const AiLinePoint& p, float k, float s, float x) const;
    float BrakingDecel(const AiLinePoint& p, float k, float s) const;
    float TractionAccel(const AiLinePoint& p, float k, float s, float w0, float w1, float engineAccel) const;
    float CorneringDrag(AiPlanMode mode, const AiLinePoint& p, float s, float w0) const;

    // --- Strategy and setup -------------------------------------------------------
    // Start fuel in percent of the tank for the coming session, and the stints
    // it plans (left as given when the race is shorter than one stint).
    int32_t EstimateStartFuel(bool qualifying, int32_t& stints) const;
    // The setup key into a car setup (rear wing, front wing, final drive).
    void CopySetupKey(CarSetup& setup) const;
    bool MatchesSetupKey(const CarSetup& setup) const;
    // The key of a setup, as the content kit writes it.
    void TakeSetupKey(const CarSetup& setup);

    // The line as a coloured ribbon over the points first..last (wrapping;
    // equal: the whole loop). Drawing, defined by the scene (scene/racing_line.cpp).
    void DrawRibbon(int32_t first, int32_t last) const;

    // PathSplineLine: the line as the path's splines read and write it.
    FloatVec2 Direction(int32_t node) const override;
    float Offset(int32_t node) const override;
    void SetOffset(int32_t node, float offset) override;
    void SetPoint(int32_t node, int32_t x, int32_t y) override;

private:
    // What the speed plan's passes take of the car.
    struct PlanFigures {
        float mass = 0; // effective
        float drag = 0;
        float driveFactor = 0;
        float axle0Share = 0.5f;
        float frictionPower = 0; // the engine's friction at its grid speed, at the wheels
    };
    PlanFigures TakePlanFigures() const;
    // Slope, air drag, cornering drag and rolling losses over dt at a point, at speed squared s.
    float PlanLoss(AiPlanMode mode, const PlanFigures& figures, const AiLinePoint& p, float s, float dt) const;
    // The braking pass: backwards from point `from`, each point no faster than it can brake down to the next.
    void BrakeBackFrom(AiPlanMode mode, float k, int32_t from, bool closed);
};

// A car that has taken the flag laps on at in-lap pace until every car has,
// then drives a lap to its garage: its fuel covers this many laps after the
// flag (the fastest car of a mixed field used 2.4 laps' worth on Northgate).
inline constexpr int32_t kAiFuelLapsAfterFlag = 3;

// What EstimateStartFuel reads of the race and the world, for one estimate.
struct StartFuelFacts {
    bool hasPath = false;    // a timing path with nodes
    bool closedPath = true;  // the timing path is a closed lap
    bool hasPitBoxes = false;
    bool pitStopRequired = false; // the race flags ask for a stop (whatever the length)
    int32_t lengthCode = 0;       // the race-length code
};
StartFuelFacts CurrentStartFuelFacts();
// The estimate from given facts (EstimateStartFuel reads the current ones).
int32_t EstimateStartFuelFor(const AiKnowledge& knowledge, const StartFuelFacts& facts, bool qualifying,
                             int32_t& stints);
// The pit fuel (percent of the tank, added to what is left) for the laps
// after a stop and those after the flag, with 5 % to spare, at `perLap`
// litres a lap; `fuelAtBox` is what the tank holds on reaching the box.
int32_t PitFuelPercent(float perLap, float fuelAtBox, float tank, int32_t lapsAfterStop);

// data\knw\<track code>_<car code>.knw of the loaded world (file code,
// configuration, R when reversed); empty without a world.
std::string AiKnowledgeFileName(const char* carCode);
// The same for a car name: false (with the not-found line and the car name)
// for a car the catalogue has no code for.
bool AiKnowledgeFileNameForCar(const char* carName, std::string& path, std::string& carCode);

// The lines a driver shows when its knowledge fails.
void ShowAiKnowledgeLoadFailure(const char* path);
void ShowAiKnowledgeMustBeRegenerated();

} // namespace qv
