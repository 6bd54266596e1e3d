// Layout packets through the store: a layout edit, a layout chunk and the
// race-length packet a shared layout sends are queued in this machine's store
// block and run, after the store gate's sender rule, when their frame comes
// back out of the sender's ring (world/layout.h). The program wires it in at
// start-up; without it the layout code applies its packets at once.
// Main thread only.
#pragma once

namespace qv {

class LayoutPacketSink;

LayoutPacketSink& StoreLayoutPacketSink();

} // namespace qv
