// The one check every file name from outside passes (typed commands, scripts,
// network peers, RaceLink programs, replays) before it names a file.
//
// Such a name is a plain base name that stays inside the folder of its kind:
// it is joined to that fixed folder here, never used as a path of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// A plain base name: not empty, shorter than maxLength (a terminated field of
// maxLength bytes holds it), no '/', '\\' or "..", no leading '.', no control
// characters (bytes below 32 and 127).
bool IsPlainFileName(std::string_view name, size_t maxLength);
// A fixed name field from outside (a file, a peer): terminated in its last
// byte, and cleared, with a log line naming `what`, when it is neither empty
// nor a plain file name. True when the name was kept.
bool KeepPlainNameField(char* field, size_t size, const char* what);

// folder + '\\' + name + extension, as in MakeDataPath("data\\script", name, ".qvr").
// Empty when the name is not plain (at any length): an empty path opens nothing.
std::string MakeDataPath(std::string_view folder, std::string_view name, std::string_view extension);

// A path as the user finds it on disk, for messages: '\\' shown as '/'.
std::string PathForMessage(std::string_view path);

} // namespace qv
