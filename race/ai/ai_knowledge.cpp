// The AI knowledge: its file, the racing line and the strategy figures
// (docs/ai-knowledge.md).
#include "race/ai/ai_knowledge.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "net/track_choice.h"
#include "race/messages.h"
#include "vehicle/car_object.h"
#include "vehicle/car_setup.h"
#include "world/drive_path.h"
#include "world/world.h"

#include <cstdio>

namespace qv {

AiLinePoint AiLinePoint::Interpolate(const AiLinePoint& a, const AiLinePoint&, float, bool) {
    return a;
}

void AiKnowledge::Clear() {
    *this = AiKnowledge();
}

void AiKnowledge::Allocate(int32_t count) {
    points.assign(static_cast<size_t>(count > 0 ? count : 0), AiLinePoint());
}

bool AiKnowledge::Load(const char*, int32_t) {
    Clear();
    return false;
}

const char* AiKnowledge::Read(DataFile&, int32_t, int32_t) {
    Clear();
    return msg::AiWrongNodeCount;
}

const char* AiKnowledge::ReadImage(const uint8_t*, size_t, int32_t) {
    Clear();
    return msg::AiWrongNodeCount;
}

void AiKnowledge::Write(DataFile&) const {}

bool AiKnowledge::Save(const char*) const {
    return false;
}

bool AiKnowledge::BuildRacingLine(const DrivePath&, float) {
    return false;
}

bool AiKnowledge::ProbeLine(const DrivePath&, bool, float, int32_t, int32_t) {
    return false;
}

void AiKnowledge::ComputeCurvature(bool, int32_t, int32_t) {}

void AiKnowledge::MeasureCar() {}

float AiKnowledge::EffectiveMass() const {
    return 0;
}

void AiKnowledge::PlanTargetSpeeds(AiPlanMode, float, int32_t, bool, const std::vector<AiLinePoint>*) {}

float AiKnowledge::CorneringGrip(const AiLinePoint&, float, float) const {
    return 0;
}
float AiKnowledge::CorneringGripShifted(const AiLinePoint&, float, float, float) const {
    return 0;
}
float AiKnowledge::AxleGrip(const AiLinePoint&, float, float) const {
    return 0;
}
float AiKnowledge::DriveGripAxle0(const AiLinePoint&, float, float, float, float, float, float& share) const {
    share = 0;
    return 0;
}
float AiKnowledge::DriveGripAxle1(const AiLinePoint&, float, float, float, float, float, float& share) const {
    share = 0;
    return 0;
}
float AiKnowledge::DriveGripBoth(const AiLinePoint&, float, float, float) const {
    return 0;
}
float AiKnowledge::BrakingDecel(const AiLinePoint&, float, float) const {
    return 0;
}
float AiKnowledge::TractionAccel(const AiLinePoint&, float, float, float, float, float) const {
    return 0;
}
float AiKnowledge::CorneringDrag(AiPlanMode, const AiLinePoint&, float, float) const {
    return 0;
}

int32_t AiKnowledge::EstimateStartFuel(bool qualifying, int32_t& stints) const {
    return EstimateStartFuelFor(*this, CurrentStartFuelFacts(), qualifying, stints);
}

void AiKnowledge::CopySetupKey(CarSetup& setup) const {
    setup.rearWing = setupKeyA;
    setup.frontWing = setupKeyB;
    setup.finalDrive = static_cast<uint16_t>(setupKeyC);
}

bool AiKnowledge::MatchesSetupKey(const CarSetup& setup) const {
    return setup.rearWing == setupKeyA && setup.frontWing == setupKeyB &&
           setup.finalDrive == static_cast<uint16_t>(setupKeyC);
}

void AiKnowledge::TakeSetupKey(const CarSetup& setup) {
    setupKeyA = setup.rearWing;
    setupKeyB = setup.frontWing;
    setupKeyC = static_cast<int16_t>(setup.finalDrive);
}

void AiKnowledge::DrawRibbon(int32_t, int32_t) const {}

FloatVec2 AiKnowledge::Direction(int32_t node) const {
    const FloatVec3& d = points[static_cast<size_t>(node)].direction;
    return {d.x, d.y};
}

float AiKnowledge::Offset(int32_t node) const {
    return points[static_cast<size_t>(node)].offset;
}

void AiKnowledge::SetOffset(int32_t node, float offset) {
    points[static_cast<size_t>(node)].offset = offset;
}

void AiKnowledge::SetPoint(int32_t node, int32_t x, int32_t y) {
    AiLinePoint& point = points[static_cast<size_t>(node)];
    point.position.x = x;
    point.position.y = y;
    point.position.z = 0;
}

StartFuelFacts CurrentStartFuelFacts() {
    return {};
}

int32_t EstimateStartFuelFor(const AiKnowledge&, const StartFuelFacts&, bool, int32_t&) {
    return 0;
}

std::string AiKnowledgeFileName(const char*) {
    return {};
}

bool AiKnowledgeFileNameForCar(const char*, std::string&, std::string&) {
    return false;
}

void ShowAiKnowledgeLoadFailure(const char* path) {
    AddSystemLinePair(msg::AiPathInfoLoad, path, kColourError);
}

void ShowAiKnowledgeMustBeRegenerated() {
    ShowErrorMessage(msg::AiPathInfoRegenerate);
}

} // namespace qv
