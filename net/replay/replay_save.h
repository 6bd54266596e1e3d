// Saving a closed recording (temp_spr, temp_mpr) under a name the user or
// the program chose: one rule for both kinds of replay.
//
// Main thread only.
#pragma once

#include <string>

namespace qv {

// The texts and paths of one kind of replay.
struct ReplaySaveKind {
    std::string (*path)(const std::string& name); // the file of a plain name
    const char* tempName;
    const char* couldNotRename; // "Could not rename SPR -"
    const char* saved;          // "Saved SP replay -"
};

// Renames the kind's temporary file to `name` made plain (MakePlainReplayName).
// Without `replace`, a used name is followed by _2, _3 and so on, each rename
// refusing to replace a file that appeared meanwhile; with it, the old file
// is replaced in one rename. Shows the saved line or the failure with its
// reason; `savedName` gets the name used. True when saved.
bool SaveReplayFileAs(const ReplaySaveKind& kind, const char* name, bool replace, std::string* savedName);

} // namespace qv
