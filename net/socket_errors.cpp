/*
 * Turns a socket error into a name and a grade by table lookup, and the grade into a coloured
 * system line and a verdict for the caller. ReportSocketError keeps no state of its own: the
 * caller owns one lastError for each link and passes it in on every failure.
 */
#include "net/socket_errors.h"

#include "core/colours.h"
#include "core/message_lines.h"
#include "net/messages.h"

#include <array>
#include <cstdio>

namespace qv {

namespace {

using platform::NetError;

constexpr RgbColour kRed = NamedColour(2);

// Indexed by NetError.
constexpr std::array<SocketErrorInfo, platform::NETERR_UNKNOWN + 1> kSocketErrors{{
    {"UNKNOWN", SOCKERR_TRANSIENT}, // NETERR_NONE: a failure without a code
    {"INTR", SOCKERR_TRANSIENT},
    {"ACCES", SOCKERR_FATAL},
    {"FAULT", SOCKERR_FATAL},
    {"INVAL", SOCKERR_FATAL},
    {"WOULDBLOCK", SOCKERR_TRANSIENT},
    {"INPROGRESS", SOCKERR_TRANSIENT},
    {"NOTSOCK", SOCKERR_FATAL},
    {"MSGSIZE", SOCKERR_FATAL},
    {"OPNOTSUPP", SOCKERR_FATAL},
    {"NETDOWN", SOCKERR_FATAL},
    {"NETRESET", SOCKERR_FATAL},
    {"CONNABORTED", SOCKERR_FATAL},
    {"CONNRESET", SOCKERR_FATAL},
    {"NOBUFS", SOCKERR_TRANSIENT},
    {"NOTCONN", SOCKERR_FATAL},
    {"SHUTDOWN", SOCKERR_FATAL},
    {"TIMEDOUT", SOCKERR_FATAL},
    {"HOSTUNREACH", SOCKERR_TRANSIENT},
    {"NOTINITIALISED", SOCKERR_FATAL},
    {"UNKNOWN", SOCKERR_TRANSIENT}, // NETERR_CONNREFUSED: any other error
    {"UNKNOWN", SOCKERR_TRANSIENT}, // NETERR_ADDRINUSE: any other error
    {"UNKNOWN", SOCKERR_TRANSIENT}, // NETERR_ADDRNOTAVAIL: any other error
    {"UNKNOWN", SOCKERR_TRANSIENT},
}};

} // namespace

SocketErrorInfo DescribeSocketError(NetError error) {
    const auto index = static_cast<size_t>(error);
    // A value past the end of the table falls back to its last entry, "UNKNOWN" and transient, so
    // it never ends a link.
    return index < kSocketErrors.size() ? kSocketErrors[index] : kSocketErrors.back();
}

bool ReportSocketError(int32_t result, NetError error, uint32_t& lastError, bool udp, const char* prefix) {
    char line[kMessageLineSize];
    // Tested before the error is looked at: a result of 0 is reported the same way for TCP and
    // UDP, never ends the link and leaves lastError alone.
    if (result == 0) {
        std::snprintf(line, sizeof line, "%s %s", prefix, msg::NoDataSent);
        AddSystemLine(line, kRed);
        return false;
    }
    const SocketErrorInfo info = DescribeSocketError(error);
    if (!udp && info.grade == SOCKERR_FATAL) {
        std::snprintf(line, sizeof line, msg::FatalSocketError, prefix, info.name);
        AddSystemLine(line, kRed);
        return true;
    }
    if (!udp) {
        // Only a transient TCP error gets here, so only it changes lastError. The errors A, A, B,
        // A show as A, B, A: just the direct repeat is dropped.
        if (lastError == static_cast<uint32_t>(error)) return false;
        lastError = static_cast<uint32_t>(error);
    }
    std::snprintf(line, sizeof line, "%s %s", prefix, info.name);
    AddSystemLine(line, kColourError);
    return false;
}

} // namespace qv
