// Arbitrary frames from the master and from checked hosts to the host list:
// byte 0 picks the list's state and whether the meeting room is open, then
// frames [size][bytes] go alternately to the master's handler and to a check
// slot's. The list must keep at most its 1024 hosts and the room its 32
// users, and every name and text they keep must stay terminated and printable.
#include "net/host_list.h"
#include "net/meeting_room.h"

#include <cstring>

namespace {

bool Printable(const char* text, size_t size) {
    const size_t length = strnlen(text, size);
    if (length == size) return false;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qv::HostList& list = qv::g_hostList;
    list = {};
    list.active = true;
    list.state = qv::HOSTLIST_WAIT_LIST + data[0] % 2;
    list.slots[0] = {2, 0, 0};
    list.received.resize(1);
    list.received[0].checkState = qv::HOSTCHECK_NAME_ASKED + data[0] / 2 % 2;
    qv::ClearMeetingRoom(data[0] / 4 % 2, 0);
    bool toMaster = true;
    for (size_t at = 1; at < size && list.active;) {
        const size_t frame = data[at];
        if (frame == 0 || at + 1 + frame > size) break;
        uint8_t bytes[256];
        std::memcpy(bytes, data + at + 1, frame); // the handlers get exactly the frame
        if (toMaster) qv::HandleHostListPacket(static_cast<int32_t>(frame), bytes);
        else if (!list.received.empty()) qv::HandleHostCheckReply(0, static_cast<int32_t>(frame), bytes);
        toMaster = !toMaster;
        at += 1 + frame;
        if (list.received.size() > qv::kMaxListedHosts) __builtin_trap();
    }
    for (const qv::HostListEntry& e : list.received)
        if (!Printable(e.name, sizeof e.name) || !Printable(e.versionText, sizeof e.versionText) ||
            !Printable(e.trackText, sizeof e.trackText))
            __builtin_trap();
    if (!Printable(list.masterText, sizeof list.masterText)) __builtin_trap();
    const qv::MeetingRoom& room = qv::g_meetingRoom;
    if (room.userCount < 0 || room.userCount > qv::kRoomUsers) __builtin_trap();
    for (const qv::RoomUser& user : room.users)
        if (!Printable(user.name, sizeof user.name)) __builtin_trap();
    for (const qv::RoomLine& line : room.lines)
        if (!Printable(line.name, sizeof line.name) || !Printable(line.text, sizeof line.text)) __builtin_trap();
    qv::ClearMeetingRoom(0, 0);
    list = {};
    return 0;
}
