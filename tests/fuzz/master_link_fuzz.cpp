// Arbitrary bytes from the master server to a listed host, in pieces of the
// size byte 0 gives: the frame reader and the host's handling of each frame
// (and of a registration answer) must stay inside the frame, keep the
// accepted versions within their 16 places and drop no guest but by its id.
#include "net/connections.h"
#include "net/master_host.h"
#include "net/master_link.h"

#include <algorithm>
#include <cstring>

namespace {

void HandleBoth(int32_t size, const uint8_t* bytes) {
    qv::HandleRegisterReply(size, bytes);
    qv::HandleMasterPacket(size, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qv::g_connections = {};
    qv::g_connections.count = 2;
    qv::g_connections.connections[1].masterId = 0x01020304;
    qv::MasterFrameReader reader;
    const size_t piece = std::max<size_t>(1, data[0]);
    for (size_t at = 1; at < size; at += piece) {
        const size_t count = std::min({piece, size - at, static_cast<size_t>(qv::kMasterFrameBufferSize - reader.count)});
        std::memcpy(reader.buffer.data() + reader.count, data + at, count);
        reader.count += static_cast<int32_t>(count);
        if (!qv::FeedMasterFrames(reader, HandleBoth)) break;
        if (reader.count < 0 || reader.count > 255) __builtin_trap(); // only a cut frame waits
    }
    if (qv::g_hostMaster.acceptedVersionCount > 16) __builtin_trap();
    if (qv::g_connections.connections[0].fatalState != 0) __builtin_trap();
    qv::g_hostMaster = {};
    return 0;
}
