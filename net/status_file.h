// Status files: while this copy hosts or joins a multiplayer game, a small
// text file in the game folder tells outside tools what it is doing.
//
// A guest writes guest.txt, a host host<port>.txt (host63392.txt). Each line
// is one item "name=value", the first "qvr=<version>". A host's file says
// whether its game has a password ("pass=yes" or "pass=no"), never which.
#pragma once

#include <string>

namespace qv {

// The status file of this copy: "guest.txt" or "host<port>.txt"; empty when
// the host's "Game Port " is not a port number.
std::string StatusFileName();
// The lines the status file holds now.
std::string StatusFileText();

// Both do nothing while a multiplayer replay plays.
void WriteStatusFile();
void DeleteStatusFile();
// True when the lines differ from what the file was last written with.
bool StatusFileOutOfDate();

} // namespace qv
