// Reads an AI knowledge file from arbitrary bytes for a 48-node loop: the
// reader either refuses it and keeps nothing, or gives a chain of sections
// that closes the loop once; such a knowledge builds its line (or refuses
// it) without leaving the loop, and writes bytes that read back the same.
//
// Input: a whole .knw file.
#include "core/data_file.h"
#include "race/ai/ai_knowledge.h"
#include "world/drive_path.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kNodes = 48;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A closed loop round a 100 m circle, road ±6 m.
const qv::DrivePath& Loop() {
    static const qv::DrivePath path = [] {
        std::vector<qv::PathNode> nodes(kNodes);
        for (int32_t i = 0; i < kNodes; ++i) {
            const double angle = 6.283185307179586 * i / kNodes;
            qv::PathNode& node = nodes[static_cast<size_t>(i)];
            node.position = {static_cast<int32_t>(std::lround(100 * std::cos(angle) * 65536)),
                             static_cast<int32_t>(std::lround(100 * std::sin(angle) * 65536)), 0};
            node.direction = {static_cast<float>(-std::sin(angle)), static_cast<float>(std::cos(angle)), 0};
            node.leftRoadLimit = -6;
            node.rightRoadLimit = 6;
            node.leftOuterLimit = -10;
            node.rightOuterLimit = 10;
        }
        qv::DrivePath loop;
        loop.flags = qv::PATH_CLOSED_LOOP | qv::PATH_TIMING;
        loop.SetNodes(std::move(nodes));
        return loop;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::AiKnowledge knowledge;
    if (knowledge.ReadImage(data, size, kNodes) != nullptr) {
        Check(knowledge.NodeCount() == 0 && knowledge.SectionCount() == 0);
        return 0;
    }
    Check(knowledge.NodeCount() == kNodes);
    Check(knowledge.SectionCount() >= 2 && knowledge.SectionCount() <= kNodes);
    int32_t spanned = 0;
    for (const qv::PathSpline& section : knowledge.sections) {
        Check(section.startNode >= 0 && section.startNode < kNodes);
        Check(section.endNode >= 0 && section.endNode < kNodes);
        spanned += (section.endNode - section.startNode + kNodes) % kNodes;
    }
    Check(spanned == kNodes);

    qv::DataFile out;
    qv::CreateDataImage(out, qv::kAiKnowledgeVersion);
    knowledge.Write(out);
    std::vector<uint8_t> image = out.buffer;
    std::memcpy(image.data(), qv::kAiKnowledgeMagic, 6);
    qv::AiKnowledge again;
    Check(again.ReadImage(image.data(), image.size(), kNodes) == nullptr);
    Check(again.SectionCount() == knowledge.SectionCount());

    if (knowledge.BuildRacingLine(Loop(), 0.8f)) {
        for (const qv::AiLinePoint& point : knowledge.points) Check(point.offset >= -6 && point.offset <= 6);
    }
    return 0;
}
