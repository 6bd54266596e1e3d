/*
 * Reads and writes the small map of a path, and works out the circuit's length while reading. The
 * reader fills a local preview and moves it to the caller's once all checks have passed, so a
 * failed read leaves an empty one and not half a map. The writer puts out the fields in the order
 * in which the reader takes them, so the two must change together.
 */
#include "world/path_preview.h"

#include "core/data_file.h"
#include "core/message_lines.h"
#include "world/drive_path.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace qv {

namespace {

// Three 32-bit coordinates and seven floats, 40 bytes; a field added to the record must be counted
// here too.
constexpr size_t kPreviewNodeBytes = 3 * 4 + 7 * 4;

} // namespace

std::string PathPreviewFileName(const char* trackCode, int32_t configuration) {
    char name[64];
    std::snprintf(name, sizeof name, "data\\smx\\%s%d.pth", trackCode, configuration);
    return name;
}

bool ReadPathPreview(PathPreview& preview, const char* fileName) {
    preview = PathPreview{};
    DataFile stream;
    int32_t version = 0;
    if (!FileExists(fileName)) return false;
    if (!OpenDataFile(stream, nullptr, fileName, kPathPreviewMagic, version, kPathPreviewVersion)) {
        ReportLoadFailed(fileName);
        return false;
    }
    PathPreview read;
    const int32_t count = ReadDataI32(stream);
    read.startNode = ReadDataI32(stream);
    // Dividing the bytes left avoids the overflow that count times 40 could bring, and a negative
    // count must be caught before the cast makes it huge.
    if (count < 0 || static_cast<size_t>(count) > DataFileBytesLeft(stream) / kPreviewNodeBytes) {
        ReportLoadFailed(fileName);
        return false;
    }
    read.nodes.resize(static_cast<size_t>(count));
    bool finite = true;
    for (PathPreviewNode& node : read.nodes) {
        ReadFixedVec(node.position, stream);
        node.direction.x = ReadDataFloat(stream);
        node.direction.y = ReadDataFloat(stream);
        node.direction.z = ReadDataFloat(stream);
        node.leftOuterLimit = ReadDataFloat(stream);
        node.rightOuterLimit = ReadDataFloat(stream);
        node.leftRoadLimit = ReadDataFloat(stream);
        node.rightRoadLimit = ReadDataFloat(stream);
        // The map is drawn from these; a value that is no number has no place on it.
        for (float v : {node.direction.x, node.direction.y, node.direction.z, node.leftOuterLimit,
                        node.rightOuterLimit, node.leftRoadLimit, node.rightRoadLimit}) {
            finite = finite && std::isfinite(v);
        }
    }
    if (!CloseDataFile(stream) || !finite) {
        ReportLoadFailed(fileName);
        return false;
    }
    // The modulo adds the closing leg: three nodes give 0-1, 1-2 and 2-0. Without nodes the body,
    // and so a modulo by zero, is not reached.
    for (size_t i = 0; i < read.nodes.size(); ++i) {
        const size_t next = (i + 1) % read.nodes.size();
        read.circuitLength += FixedDistance(read.nodes[i].position, read.nodes[next].position);
    }
    preview = std::move(read);
    return true;
}

bool WritePathPreview(const DrivePath& path, int32_t startNode, const char* fileName) {
    DataFile stream;
    // Failures come back as false without a message, here and from the close; telling the user is
    // left to the caller.
    if (!CreateDataFile(stream, nullptr, fileName, kPathPreviewMagic, kPathPreviewVersion)) return false;
    WriteDataU32(stream, static_cast<uint32_t>(path.loopNodeCount));
    WriteDataU32(stream, static_cast<uint32_t>(startNode));
    for (const PathNode& node : path.LoopNodes()) {
        WriteFixedVec(node.position, stream);
        for (float v : {node.direction.x, node.direction.y, node.direction.z, node.leftOuterLimit,
                        node.rightOuterLimit, node.leftRoadLimit, node.rightRoadLimit}) {
            WriteDataFloat(stream, v);
        }
    }
    return CloseDataFile(stream);
}

} // namespace qv
