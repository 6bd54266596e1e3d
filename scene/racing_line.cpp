#include "scene/racing_line.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "core/messages.h"
#include "gfx/interface_textures.h"
#include "gfx/primitive_batch.h"
#include "race/ai/ai_knowledge.h"
#include "ui/game_keys.h"
#include "vehicle/car_ai_figures.h"
#include "vehicle/car_object.h"
#include "world/drive_path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace qv {
namespace {

// The racing line's half width across its direction, metres.
constexpr float kLineHalfWidth = 0.25f;
// In-between points per metre of line and unit of curvature.
constexpr float kBendPointsPerMetre = 33.333336f;
// A bend never gets more in-between points than this (a file's wild curvature
// must not stall the frame).
constexpr int32_t kMostBendPoints = 64;
constexpr uint32_t kLineAlpha = 96u << 24;

float Metres(int32_t fixed) {
    return static_cast<float>(fixed) * kFixedToMetres;
}

// Rows of `Width` world vertices, each row joined to the one before by
// Width - 1 quads, pushed into the main world batch and flushed whenever the
// next row would not fit: the next batch starts again from the last row.
template <int32_t Width>
class RibbonStrip {
public:
    static constexpr int32_t kRowsPerBatch =
        std::min(kBatchVertexCapacity / Width, kBatchIndexCapacity / ((Width - 1) * 6) + 1);

    RibbonStrip() { Begin(); }
    ~RibbonStrip() { FlushBatch3D(); }
    RibbonStrip(const RibbonStrip&) = delete;
    RibbonStrip& operator=(const RibbonStrip&) = delete;

    void AddRow(const std::array<WorldVertex, Width>& row) {
        if (rows_ == kRowsPerBatch) {
            FlushBatch3D();
            Begin();
            Push(last_);
        }
        const int32_t previous = first_;
        Push(row);
        if (rows_ > 1)
            for (int32_t j = 0; j + 1 < Width; ++j)
                PushQuad3D(previous + j + 1, previous + j, first_ + j, first_ + j + 1);
        last_ = row;
    }

private:
    void Begin() {
        BeginBatch3D(g_interfaceMaterials.raceLine, 0, 0);
        rows_ = 0;
    }
    void Push(const std::array<WorldVertex, Width>& row) {
        first_ = PushVertex3D(row[0].x, row[0].y, row[0].z, row[0].u, row[0].v, row[0].colour);
        for (int32_t j = 1; j < Width; ++j) {
            const WorldVertex& v = row[static_cast<size_t>(j)];
            PushVertex3D(v.x, v.y, v.z, v.u, v.v, v.colour);
        }
        ++rows_;
    }

    int32_t rows_ = 0;
    int32_t first_ = 0; // the index of the newest row's first vertex
    std::array<WorldVertex, Width> last_{};
};

// Steps from first to last, wrapping; the whole loop when they are equal.
int32_t WindowSteps(int32_t first, int32_t last, int32_t count) {
    const int32_t steps = ((last - first) % count + count) % count;
    return steps == 0 ? count : steps;
}

uint32_t LineColour(const AiLinePoint& p) {
    if (p.brake > 0) return kLineAlpha | 0xFF0000u | static_cast<uint32_t>(255 - p.brake) << 8;
    if (p.throttle > 0) return kLineAlpha | static_cast<uint32_t>(255 - p.throttle) << 16 | 0xFF00u;
    return kLineAlpha | 0xFFFF00u;
}

std::array<WorldVertex, 2> LineRow(const AiLinePoint& p) {
    const FloatVec3& n = p.normal;
    const FloatVec3& d = p.direction;
    // Across the line: the normal crossed with the direction points left.
    const float ax = (n.y * d.z - n.z * d.y) * kLineHalfWidth;
    const float ay = (n.z * d.x - n.x * d.z) * kLineHalfWidth;
    const float az = (n.x * d.y - n.y * d.x) * kLineHalfWidth;
    const float x = Metres(p.position.x), y = Metres(p.position.y), z = Metres(p.position.z);
    const uint32_t colour = LineColour(p);
    return {{{x + ax, y + ay, z + az, colour, 0.0f, 0.5f}, {x - ax, y - ay, z - az, colour, 1.0f, 0.5f}}};
}

int32_t BendPoints(const AiLinePoint& a, const AiLinePoint& b) {
    const float wanted =
        std::nearbyint((std::fabs(a.curvature) + std::fabs(b.curvature)) * a.distance * 0.5f * kBendPointsPerMetre);
    if (!(wanted > 0)) return 0;
    return static_cast<int32_t>(std::min(wanted, static_cast<float>(kMostBendPoints)));
}

// The knowledge the racing line shows and the file it came from.
struct ShownLine {
    AiKnowledge knowledge;
    std::string fileName;
    int32_t nodeCount = 0;
};
ShownLine g_shown;

} // namespace

int32_t PathRibbonNodesPerBatch() {
    return RibbonStrip<3>::kRowsPerBatch;
}

void DrawPathRibbon(const DrivePath& path, int32_t first, int32_t last) {
    const int32_t n = path.loopNodeCount;
    if (n <= 0 || first < 0 || first >= n || last < 0 || last >= n) return;
    const auto row = [&path](int32_t node) {
        const auto& rubber = path.nodes[static_cast<size_t>(node)].rubber;
        std::array<WorldVertex, 3> out{};
        for (size_t k = 0; k < 3; ++k) {
            const RubberPoint& p = rubber[k];
            out[k] = {Metres(p.point.x), Metres(p.point.y), Metres(p.point.z), p.colour, 0.5f * static_cast<float>(k), 0.5f};
        }
        return out;
    };
    RibbonStrip<3> strip;
    const int32_t steps = WindowSteps(first, last, n);
    for (int32_t k = 0; k <= steps; ++k) strip.AddRow(row((first + k) % n));
}

void AiKnowledge::DrawRibbon(int32_t first, int32_t last) const {
    const int32_t n = NodeCount();
    if (n <= 0 || first < 0 || first >= n || last < 0 || last >= n) return;
    RibbonStrip<2> strip;
    const int32_t steps = WindowSteps(first, last, n);
    for (int32_t k = 0; k <= steps; ++k) {
        const AiLinePoint& p = points[static_cast<size_t>((first + k) % n)];
        strip.AddRow(LineRow(p));
        if (k == steps) break;
        const AiLinePoint& next = points[static_cast<size_t>((first + k + 1) % n)];
        const int32_t between = BendPoints(p, next);
        for (int32_t i = 1; i <= between; ++i)
            strip.AddRow(LineRow(AiLinePoint::Interpolate(
                p, next, static_cast<float>(i) / static_cast<float>(between + 1), true)));
    }
}

const AiKnowledge* PrepareRacingLine(CarObject* viewed, const DrivePath* path) {
    if (!RacingLineShown() || viewed == nullptr || path == nullptr || path->loopNodeCount <= 0) return nullptr;
    const std::string fileName = AiKnowledgeFileName(viewed->fileCode.data());
    if (fileName == g_shown.fileName && path->loopNodeCount == g_shown.nodeCount && g_shown.knowledge.IsLoaded())
        return &g_shown.knowledge;

    ForgetRacingLine();
    AiKnowledge& line = g_shown.knowledge;
    if (fileName.empty() || !line.Load(fileName.c_str(), path->loopNodeCount)) {
        if (!FileExists(fileName.c_str())) AddSystemLinePair(msg::CouldNotOpenFile, fileName.c_str(), kColourError);
        SetRacingLineShown(false);
        return nullptr;
    }
    if (!line.BuildRacingLine(*path, CarHalfTrack(*viewed))) {
        line.Clear();
        SetRacingLineShown(false);
        return nullptr;
    }
    line.car = viewed;
    line.MeasureCar();
    line.PlanTargetSpeeds(AI_PLAN_LIVE, 1.0f, -1, path->IsClosedLoop(), nullptr);
    // The figures are taken: the knowledge keeps no pointer to a car that may go.
    line.car = nullptr;
    g_shown.fileName = fileName;
    g_shown.nodeCount = path->loopNodeCount;
    return &line;
}

void ForgetRacingLine() {
    g_shown.knowledge.Clear();
    g_shown.fileName.clear();
    g_shown.nodeCount = 0;
}

} // namespace qv
