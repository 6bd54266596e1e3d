// Layout files and layout packets from arbitrary bytes, on a small world
// with a movable cone it offers to layouts. The first byte picks what the
// rest is: a layout file (read, then written back), or a run of packets as
// they come back through the store (layout edits of 12 bytes and layout
// chunks of 132, from this machine or another). Nothing may read past the
// data, and the layout never holds more than its limits.
#include "core/data_file.h"
#include "core/program_state.h"
#include "vehicle/revolved_shape.h"
#include "world/layout.h"
#include "world/layout_file.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void AddCone(qv::World& world) {
    qv::ObjectShape& shape = world.shapes.emplace_back();
    shape.kind = qv::SHAPE_REVOLVED;
    shape.movable = qv::kShapeMovable;
    shape.layoutOffer = 1;
    shape.density = 4;
    shape.revolved = std::make_unique<qv::RevolvedShape>();
    qv::RevolvedShape& cone = *shape.revolved;
    std::memcpy(cone.shapeName.data(), "cone", 4);
    cone.count = 2;
    cone.pairs = std::make_unique<qv::FloatPair[]>(2);
    cone.pairs[0] = {0.2f, 0.0f};
    cone.pairs[1] = {0.0f, 0.7f};
    cone.sectionCount = 1;
    cone.sectionArray = std::make_unique<qv::RevolvedSection[]>(1);
    cone.sectionArray[0] = {0, 1, 0, 0, 0, 1};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qv::g_hostLevel = data[0] & 0x80 ? 2 : 0;
    // Packets come straight back, as in a tool without a store loop.
    qv::SetLayoutPacketSink(nullptr);
    qv::World world;
    AddCone(world);
    qv::g_world = &world;
    qv::g_layout = {};

    if (data[0] & 1) {
        qv::DataFile stream;
        int32_t version = 0;
        if (!qv::OpenDataFileFromMemory(stream, data + 1, size - 1, qv::kLayoutMagic, version,
                                        qv::kLayoutVersion))
            qv::ReadLayoutObjects(stream, version, true, true);
        qv::DataFile out;
        qv::CreateDataImage(out, qv::kLayoutVersion);
        qv::WriteLayoutBody(out, (data[0] & 2) != 0);
    } else {
        // Packets: a length byte picks 12 or 132, a sender byte, then the packet.
        size_t at = 1;
        while (at + 2 <= size) {
            const size_t length = data[at] & 1 ? qv::kLayoutChunkPacketSize : qv::kLayoutEditPacketSize;
            const int32_t sender = data[at + 1] & 3;
            at += 2;
            std::vector<uint8_t> packet(length, 0);
            std::memcpy(packet.data(), data + at, std::min(length, size - at));
            packet[0] = length == qv::kLayoutChunkPacketSize ? qv::MPS_LAYOUT_CHUNK : qv::MPS_LAYOUT_OBJECT;
            qv::DispatchLayoutPacket(packet.data(), packet.size(), sender);
            at += length;
        }
    }
    if (world.layoutObjectCount > qv::kMaxLayoutObjects || qv::g_layout.circleCount > qv::kMaxLayoutCircles ||
        world.layoutObjectCount != world.ObjectCount()) {
        __builtin_trap();
    }
    qv::StopLayoutTransfer();
    qv::g_layout = {};
    qv::g_world = nullptr;
    return 0;
}
