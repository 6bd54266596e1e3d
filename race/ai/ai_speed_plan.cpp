// The AI knowledge's speed plan: the car's figures and the target speeds
// along the line, from the car's grip (docs/ai-knowledge.md).
#include "race/ai/ai_knowledge.h"

namespace qv {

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

} // namespace qv
