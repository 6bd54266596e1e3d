/*
 * Makes circular driving paths and turns path records into file images and back. CircleNode and
 * CirclePoint share the same angle convention, so a point computed for a node's angle lies beside
 * that node. PathRecordImage writes through a temporary file, while ReadPathImage reads straight
 * from memory.
 */
#include "tests/support/test_paths.h"

#include "core/data_file.h"
#include "core/det_math.h"
#include "tests/support/temp_folder.h"

namespace qv::test {

namespace {

constexpr char kMagic[] = "KXWORL";
constexpr int32_t kVersion = 251;
constexpr float kTwoPi = 6.28318530717958647692f;

int32_t ToFixed(float metres) {
    return RoundPathFloat(metres * 65536.0f);
}

PathNode CircleNode(float radius, float angle) {
    PathNode node;
    const float c = dmath::Cos(angle), s = dmath::Sin(angle);
    node.position = {ToFixed(radius * c), ToFixed(radius * s), 0};
    // The tangent of an anticlockwise circle: at angle 0 the node is at (radius, 0) and points
    // along +y.
    node.direction = {-s, c, 0};
    node.leftRoadLimit = -kCircleRoadHalfWidth;
    node.rightRoadLimit = kCircleRoadHalfWidth;
    node.leftOuterLimit = -kCircleOuterHalfWidth;
    node.rightOuterLimit = kCircleOuterHalfWidth;
    node.camera = -1;
    return node;
}

} // namespace

FixedVec3 CirclePoint(float radius, float angle, float lateral) {
    // The right of an anticlockwise circle points outwards.
    const float r = radius + lateral;
    return {ToFixed(r * dmath::Cos(angle)), ToFixed(r * dmath::Sin(angle)), 0};
}

DrivePath MakeCirclePath(int32_t loopNodes, int32_t pitNodes, uint32_t flags) {
    DrivePath path;
    path.flags = flags;
    std::vector<PathNode> nodes;
    const float spacing = kTwoPi / static_cast<float>(loopNodes);
    for (int32_t i = 0; i < loopNodes; ++i)
        nodes.push_back(CircleNode(kCircleRadius, spacing * static_cast<float>(i)));
    // Pit nodes half a loop spacing apart, centred on node 0's angle.
    for (int32_t i = 0; i < pitNodes; ++i) {
        // With 16 loop nodes and 3 pit nodes the spacing is 22.5 degrees, so the pit nodes stand
        // at -11.25, 0 and 11.25 degrees. An even count leaves no pit node at angle 0.
        const float angle =
            spacing * 0.5f * (static_cast<float>(i) - static_cast<float>(pitNodes - 1) * 0.5f);
        PathNode node = CircleNode(kCircleRadius - 15.0f, angle);
        node.flags = kPathNodePitLane;
        // Pit nodes follow the loop's, so loop node numbers do not depend on pitNodes.
        nodes.push_back(node);
    }
    path.SetNodes(std::move(nodes));
    path.images.resize(1);
    return path;
}

std::string PathImageHeader() {
    // The version is stored high byte first: 251 becomes 0x00, 0xFB, which makes a header of 8
    // bytes.
    return std::string(kMagic, 6) + static_cast<char>(kVersion >> 8) + static_cast<char>(kVersion & 0xFF);
}

std::string PathRecordImage(const DrivePath& path) {
    TempFolder folder;
    const std::string name = folder / "path.bin";
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, name.c_str(), kMagic, kVersion)) return {};
    const bool written = path.Write(stream);
    // The close is tested first, so the stream is closed even when the write failed.
    if (!CloseDataFile(stream) || !written) return {};
    return folder.Read("path.bin");
}

bool ReadPathImage(DrivePath& path, const std::string& image) {
    DataFile stream;
    int32_t version = 0;
    // The opener returns null on success; anything else means the header was refused.
    if (OpenDataFileFromMemory(stream, image.data(), image.size(), kMagic, version, kVersion)) return false;
    return path.Read(stream);
}

} // namespace qv::test
