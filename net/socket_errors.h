// The names and grades of socket errors, and how a failure is shown.
//
// A fatal error ends the link; a transient one (a full buffer, an
// interrupted call, a route that may come back) leaves it open, and a link
// shows the same transient error only once in a row.
#pragma once

#include "platform/net.h"

#include <cstdint>

namespace qv {

enum SocketErrorGrade : int32_t { SOCKERR_TRANSIENT = 0, SOCKERR_FATAL = 1 };

struct SocketErrorInfo {
    const char* name; // "WOULDBLOCK", "CONNRESET", ...
    SocketErrorGrade grade;
};

SocketErrorInfo DescribeSocketError(platform::NetError error);

// Shows a failed send or receive: a result of 0 as "<prefix> NO DATA SENT";
// otherwise on TCP a fatal error as "FATAL <prefix> <name>" and a transient
// one as "<prefix> <name>" unless it equals `lastError` (which it then
// becomes); on UDP every error as "<prefix> <name>". True only for a fatal
// TCP error.
bool ReportSocketError(int32_t result, platform::NetError error, uint32_t& lastError, bool udp, const char* prefix);

} // namespace qv
