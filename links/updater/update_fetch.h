// Fetching an offered update into the staging folder update/: first the
// source's manifest and manifest.sig, checked before anything else is done,
// then each offered file the game folder lacks (same size, CRC-32 and
// SHA-256 counts as present). A file comes from the chosen mirror when its
// record says so, and from the source when that fails (for that file only).
// A staged file counts only when it matches the manifest; qvr_restart.bin
// then lists the staged files for the restarter. Runs on the main thread; the
// downloads run on the download worker, one at a time.
#pragma once

#include "links/updater/restart_list.h"
#include "links/updater/update_manifest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum class UpdateStage { Idle, Manifest, Signature, Files, Done, Failed };

struct UpdateFetch {
    UpdateStage stage = UpdateStage::Idle;
    UpdateManifest manifest;
    size_t file = 0;            // the offered file under way
    int32_t mirror = -1;        // the chosen mirror, -1: the source alone
    bool retryDefault = false;  // the file under way comes from the source after its mirror failed
    std::vector<size_t> staged; // offered files downloaded into update/
    std::string error;          // why it failed
};

extern UpdateFetch g_updateFetch;

// Starts with the manifest: null, or why not.
const char* StartUpdate(int32_t mirror);
// Every frame while an update is fetched: takes a finished download and starts the next.
void RunUpdateFetch();
// The user cancelled: the download under way ends and nothing more is fetched.
void CancelUpdate();

} // namespace qv
