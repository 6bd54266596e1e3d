// Arbitrary bytes as a web server's response head: byte 0 picks the head's
// room (bit 0: a game's 768 bytes), the body limit (bit 1: a file's) and
// whether the download resumes (bit 2) or expects a size (bit 3); the rest,
// split at line feeds, are the lines. Whatever comes, each line ends the
// download with a known result or goes on, and a head that completes names a
// body size within its limit (the expected one when given, a 206 from the
// kept offset when resuming).
#include "links/downloads/http_download.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    const size_t room = (choice & 1) ? kHeaderBytesInGame : kHeaderBytesOutside;
    const uint32_t limit = (choice & 2) ? kFileBodyLimit : kSkinBodyLimit;
    const uint32_t resumeFrom = (choice & 4) ? 1000 : 0;
    const uint32_t expected = (choice & 8) ? 5000 : 0;
    HttpResponseHead head(room, limit, resumeFrom, expected);
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const int32_t code = head.Line(line);
        if (code != DL_RUNNING) {
            if (code <= DL_DONE || code > DL_PROGRAM_ERROR) __builtin_trap();
            return 0;
        }
        if (head.Complete()) {
            const uint32_t total = head.Total();
            if (total == 0 || total > limit || (expected != 0 && total != expected)) __builtin_trap();
            if (resumeFrom != 0 && (head.Status() != 206 || total <= resumeFrom)) __builtin_trap();
            return 0;
        }
    }
    return 0;
}
