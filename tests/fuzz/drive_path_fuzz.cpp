// Fuzzes the driving path record of a world file: the reader either refuses
// the bytes or gives a path that keeps its rules, and everything done with a
// path afterwards stays inside it.
//
// Input: the record as it follows the world file's header.
#include "core/data_file.h"
#include "world/drive_path.h"
#include "world/path_follower.h"
#include "world/path_spline.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The array also holds a terminating zero, so code that builds a header by hand must take just the
// first six characters.
constexpr char kMagic[] = "KXWORL";
constexpr int32_t kVersion = 251;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The name is built once per process, and its random part keeps fuzzers running side by side from
// overwriting each other's scratch file.
const std::string& ScratchPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("quivra-drive_path_fuzz-" + std::to_string(std::random_device{}()) + ".bin"))
            .string();
    return path;
}

// Order matters: two lists holding the same entries in a different sequence count as different.
bool SameList(const qv::ObjectMaskList& a, const qv::ObjectMaskList& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const qv::ObjectMaskEntry &x = a.entries[i], &y = b.entries[i];
        if (x.objectIndex != y.objectIndex || x.mask != y.mask || x.spare != y.spare) return false;
    }
    return true;
}

// The header must open, since both callers supply a valid one; only the record after it may be
// refused, and that is the result returned.
bool Read(qv::DrivePath& path, const std::vector<uint8_t>& image) {
    qv::DataFile stream;
    int32_t version = 0;
    Check(!qv::OpenDataFileFromMemory(stream, image.data(), image.size(), kMagic, version, kVersion));
    return path.Read(stream);
}

// The whole file image of a path, through the engine's writer.
std::vector<uint8_t> Image(const qv::DrivePath& path) {
    qv::DataFile stream;
    Check(qv::CreateDataFile(stream, nullptr, ScratchPath().c_str(), kMagic, kVersion));
    Check(path.Write(stream));
    // The stream has to be closed before the file is opened again for reading, or buffered bytes
    // could be absent from the image.
    Check(qv::CloseDataFile(stream));
    std::FILE* file = std::fopen(ScratchPath().c_str(), "rb");
    Check(file != nullptr);
    std::vector<uint8_t> bytes;
    // An int holds the result because a 0xFF byte must stay distinct from EOF; a char could end
    // the loop early.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    std::remove(ScratchPath().c_str());
    return bytes;
}

// Every field the record holds, bit for bit.
bool SameNodes(const std::vector<qv::PathNode>& a, const std::vector<qv::PathNode>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const qv::PathNode &x = a[i], &y = b[i];
        // The floats are gathered in arrays so that memcmp compares their bits: a NaN equals an
        // identical NaN, while 0.0 and -0.0 differ.
        const float xf[] = {x.direction.x,    x.direction.y,    x.direction.z,    x.leftRoadLimit,
                            x.rightRoadLimit, x.leftOuterLimit, x.rightOuterLimit};
        const float yf[] = {y.direction.x,    y.direction.y,    y.direction.z,    y.leftRoadLimit,
                            y.rightRoadLimit, y.leftOuterLimit, y.rightOuterLimit};
        if (x.flags != y.flags || !(x.position == y.position) || std::memcmp(xf, yf, sizeof xf) != 0 ||
            x.echo != y.echo || x.camera != y.camera) {
            return false;
        }
        for (int k = 0; k < qv::kVisibilityMapCount; ++k) {
            if (!SameList(x.masks[k], y.masks[k])) return false;
        }
    }
    return true;
}

bool SamePath(const qv::DrivePath& a, const qv::DrivePath& b) {
    if (a.flags != b.flags || a.loopNodeCount != b.loopNodeCount || !SameNodes(a.nodes, b.nodes) ||
        !SameNodes(a.secondNodes, b.secondNodes) || a.images.size() != b.images.size()) {
        return false;
    }
    for (int k = 0; k < qv::kVisibilityMapCount; ++k) {
        if (!SameList(a.initialMasks[k], b.initialMasks[k])) return false;
    }
    for (size_t i = 0; i < a.images.size(); ++i) {
        const qv::LightMapImage &x = a.images[i], &y = b.images[i];
        if (x.width != y.width || x.height != y.height || x.colours != y.colours || x.extra != y.extra)
            return false;
    }
    return true;
}

// Minimal line for the spline to work on: each node faces the same way and has a stored offset
// that starts at zero. An index outside the nodes throws from at() or trips the Check in SetPoint,
// so a stray index from the spline ends the run.
class StraightLine : public qv::PathSplineLine {
public:
    explicit StraightLine(const qv::DrivePath& path) : offsets(path.nodes.size()) {}
    qv::FloatVec2 Direction(int32_t) const override { return {0, 1}; }
    float Offset(int32_t node) const override { return offsets.at(static_cast<size_t>(node)); }
    void SetOffset(int32_t node, float offset) override { offsets.at(static_cast<size_t>(node)) = offset; }
    void SetPoint(int32_t node, int32_t, int32_t) override {
        Check(node >= 0 && node < static_cast<int32_t>(offsets.size()));
    }

    std::vector<float> offsets;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(kMagic, kMagic + 6);
    // The version is stored high byte first, so 251 becomes the bytes 0 and 251.
    image.push_back(kVersion >> 8);
    image.push_back(kVersion & 0xFF);
    image.insert(image.end(), data, data + size);

    qv::DrivePath path;
    if (!Read(path, image)) {
        Check(!path.HasNodes());
        return 0;
    }

    // The pit lane is one run behind a driven run long enough for its kind.
    const int32_t loop = path.loopNodeCount;
    Check(loop >= 0 && loop <= path.NodeCount());
    // With 10 nodes and a loop count of 8, nodes 0 to 7 must be driven and nodes 8 and 9 pit lane.
    for (int32_t i = 0; i < path.NodeCount(); ++i) Check(path.nodes[i].IsPitLane() == (i >= loop));
    if (path.HasNodes()) Check(loop >= (path.IsClosedLoop() ? qv::kMinClosedLoopNodes : 1));

    // Written and read again it is the same path: smoothing has nothing left to do.
    qv::DrivePath again;
    // Parsed paths are compared, not bytes, because the reader may have changed what the input
    // held.
    Check(Read(again, Image(path)));
    Check(SamePath(again, path));

    // Reversed twice it is the same path again, whatever the image rotation.
    const int32_t rotation = size >= 4
                                 ? static_cast<int32_t>(data[size - 4] | data[size - 3] << 8 |
                                                        data[size - 2] << 16 | uint32_t{data[size - 1]} << 24)
                                 : 0;
    // The rotation is the input's last four bytes, low byte first: 01 00 00 00 gives 1 and FF FF
    // FF FF gives -1. Those bytes also belong to the record.
    path.Reverse(rotation);
    path.Reverse(rotation);
    // The reread copy equals the path before reversal, so it serves as the reference here.
    Check(SamePath(path, again));

    qv::PathTimingContext context;
    context.timingPath = path.IsTimingPath();
    path.ComputeTimingNodes(context);

    // Without driven nodes, loop - 1 would be -1 and the middle node would not exist.
    if (loop == 0) return 0;
    qv::FollowerWorld world;
    world.path = &path;
    world.lightSchemeCount = static_cast<int32_t>(path.images.size());
    auto follower = std::make_unique<qv::PathFollower>();
    const int32_t node = follower->Locate(&world, path.nodes[static_cast<size_t>(loop) / 2].position, true);
    // Finding no node is acceptable, but a node that is found must lie on the driven run, not in
    // the pit lane.
    Check(node >= -1 && node < loop);
    if (node >= 0) Check(follower->NextNode() >= 0 && follower->NextNode() < loop);

    StraightLine line(path);
    qv::PathSpline spline;
    // For a loop of 9 the node arguments are 8 and 4, for a loop of 1 both are 0, so they stay
    // within the driven run.
    spline.Build(path, &line, loop - 1, loop / 2, -1.0f, 1.0f, 0.5f);
    spline.WriteLaterals(path, line);
    spline.WritePoints(path, line);
    bool finish = false;
    // The answer is ignored; the call only has to finish without a crash or a failed index check.
    spline.IsBlocked(path, line, nullptr, finish, 1.0f, 0);
    return 0;
}
