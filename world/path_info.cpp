/*
 * Loads and saves the rubber points of a path's nodes, in a file named after the track's code,
 * configuration and direction. Reading goes through a temporary array and ends in one of two
 * states: the nodes have the file's values, or the whole path has the defaults. The World methods
 * at the end build the name and hand over pathInfoPath, doing nothing for configuration 0 or
 * without that path.
 */
#include "world/path_info.h"

#include "core/colours.h"
#include "core/data_file.h"
#include "core/message_lines.h"
#include "world/messages.h"
#include "world/world.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace qv {

namespace {

constexpr size_t kNodeInfoBytes = kRubberPointCount * 2 * 4;

struct RubberInfo {
    float lateral = 0;
    float shade = 0;
};

} // namespace

std::string PathInfoFileName(const char* fileCode, int32_t configuration, bool reversed) {
    char name[64];
    std::snprintf(name, sizeof name, "data\\knw\\%s%d%s.trs", fileCode, configuration, reversed ? "R" : "");
    return name;
}

void SetDefaultRubberPoints(DrivePath& path) {
    for (PathNode& node : path.nodes) node.SetDefaultRubberPoints();
}

// Success is the only way out before the last line; a failed open, a different node count and
// unsound data fall through to the defaults there.
void ReadPathInfoFile(DrivePath& path, const char* fileName) {
    DataFile stream;
    int32_t version = 0;
    if (OpenDataFile(stream, nullptr, fileName, kPathInfoMagic, version, kPathInfoVersion)) {
        const int32_t count = ReadDataI32(stream);
        if (count != path.NodeCount()) {
            AddSystemLine(msg::PathInfoChanged, kColourInfo);
        } else {
            // Read whole before any node changes, so a damaged file changes nothing.
            std::vector<std::array<RubberInfo, kRubberPointCount>> info;
            // The count is held against the bytes left before memory is taken for it: with three
            // points a node needs 24 bytes, so 100 nodes need 2400.
            bool sound = static_cast<size_t>(count) <= DataFileBytesLeft(stream) / kNodeInfoBytes;
            if (sound) {
                info.resize(static_cast<size_t>(count));
                for (auto& node : info) {
                    for (RubberInfo& point : node) {
                        point.lateral = ReadDataFloat(stream);
                        point.shade = ReadDataFloat(stream);
                        // One NaN or infinity rejects the file as a whole; the flag does not turn
                        // back to true.
                        sound = sound && std::isfinite(point.lateral) && std::isfinite(point.shade);
                    }
                }
            }
            if (sound && !DataFileFailed(stream)) {
                for (size_t i = 0; i < info.size(); ++i) {
                    for (int32_t k = 0; k < kRubberPointCount; ++k) {
                        path.nodes[i].rubber[k].lateral = info[i][k].lateral;
                        path.nodes[i].rubber[k].shade = info[i][k].shade;
                    }
                }
                CloseDataFile(stream);
                return;
            }
            ReportLoadFailed(fileName);
        }
        CloseDataFile(stream);
    }
    SetDefaultRubberPoints(path);
}

bool WritePathInfoFile(const DrivePath& path, const char* fileName) {
    DataFile stream;
    if (!CreateDataFile(stream, nullptr, fileName, kPathInfoMagic, kPathInfoVersion)) {
        ShowErrorMessage(fileName);
        return false;
    }
    // The reader compares this count with the path's, so a file stays usable after edits to the
    // track only while the number of nodes is the same.
    WriteDataU32(stream, static_cast<uint32_t>(path.NodeCount()));
    for (const PathNode& node : path.nodes) {
        for (const RubberPoint& point : node.rubber) {
            WriteDataFloat(stream, point.lateral);
            WriteDataFloat(stream, point.shade);
        }
    }
    // A write that failed on the way keeps the old file; say so as a failed create would.
    if (!CloseDataFile(stream)) {
        ShowErrorMessage(fileName);
        return false;
    }
    return true;
}

void World::FormatPathInfoName(char* buffer, size_t size) const {
    std::snprintf(buffer, size, "%s", PathInfoFileName(fileCode.data(), configuration, reversed).c_str());
}

void World::ReadPathInfo() {
    if (configuration == 0 || !pathInfoPath) return;
    ReadPathInfoFile(*pathInfoPath, PathInfoFileName(fileCode.data(), configuration, reversed).c_str());
}

void World::WritePathInfo() const {
    if (configuration == 0 || !pathInfoPath) return;
    // The result is dropped, as a failure has already been shown by the call.
    WritePathInfoFile(*pathInfoPath, PathInfoFileName(fileCode.data(), configuration, reversed).c_str());
}

} // namespace qv
