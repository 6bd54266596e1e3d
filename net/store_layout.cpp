#include "net/store_layout.h"

#include "net/connections.h"
#include "net/store_send.h"
#include "world/layout.h"

namespace qv {

namespace {

class StoreLayoutSink final : public LayoutPacketSink {
public:
    void AddStorePacket(const uint8_t* packet, size_t size) override {
        qv::AddStorePacket(packet, static_cast<uint32_t>(size));
    }
    // A chunk's answer waits for the next poll of the frame; an edit goes at once.
    void SendStoreFrame(bool now) override {
        if (now)
            qv::SendStoreFrame();
        else
            g_storeBlock.sendNow = true;
    }
    // Rings name their sender by connection index.
    int32_t OwnConnection() const override { return g_connections.ownIndex; }
};

StoreLayoutSink g_storeLayoutSink;

} // namespace

LayoutPacketSink& StoreLayoutPacketSink() {
    return g_storeLayoutSink;
}

} // namespace qv
