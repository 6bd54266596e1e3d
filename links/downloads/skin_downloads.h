// Car and helmet skins that a player uses and this machine lacks, fetched
// from the skin server ("Skin Server " of cfg.txt; empty: no downloads) one
// at a time on a worker thread (links/downloads/http_download.h).
//
// Requests wait in a queue of at most 64; a finished skin is handed to the
// main thread, which outside a game turns it into the DXT1 file
// data\skins_x\<prefix>_<skin>.dds (data\skins_y for the second size) at
// once, and in a game holds it (at most 64) until a car or helmet loading
// that skin applies it, or the game ends. Every name passes the skin name
// check (a catalogue code or "HEL", a plain skin name of at most 15
// characters) before it is asked for or written; a downloaded picture is
// decoded, bounds-checked, before anything is saved.
//
// Locks: the queue lock (the queue, taken by the worker to remove its
// request and by the main thread to add, start and list), the message lock
// (the one-line message and the head-only marks) and the hand-over lock (the
// finished skin). The worker never touches graphics, files or the race.
#pragma once

#include "core/colours.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr int32_t kSkinQueueSize = 64;
inline constexpr int32_t kHeldSkinLimit = 64;

// A skin texture name "<prefix>_<skin>" cut at its underscore, which stands
// after a prefix of one to three characters (a car code or "HEL"). Both parts
// are empty when there is none there: "DEFAULT" alone names no skin.
struct SkinNameParts {
    std::string_view prefix;
    std::string_view skin;
};
SkinNameParts SplitSkinTextureName(std::string_view name);
// The download option that rules a prefix's skins: "Helmet Skins " for
// helmets, "Auto Get Skins " for cars (0 off, 1 on, 2 the second size).
int32_t SkinDownloadOption(std::string_view prefix);

// Empties the queue, the held skins and the message (start-up, tests).
void InitDownloadLocks();
// True when queued, already here, or already held; false when refused:
// downloads off (no server, the option off unless `headOnly`, a dedicated
// host or no window; on a guest, the host's flags forbid them or, for a
// game's own requests (`forGame`), the host gave no leave at the join), a
// name that is not a skin name, or a full queue ("Can't download skin -
// queue is full : <name>").
bool QueueSkinDownload(std::string_view prefix, std::string_view skin, bool forGame, bool hiRes,
                       bool headOnly);
// Starts the first queued request when no download runs or waits.
void StartNextSkinDownload();
// A file fetched on the same worker (one download at a time): `url` an http
// or https address whose path is plain printable text, the body written to
// `target` (a path the caller checked) only when its size and CRC-32 match
// the expected ones (a size of 0 checks neither). Null when started, else
// why not: "Could not initialise" (a download runs), "Too small" (a size of
// 1 to 3), "Server name error", "Path name error", "Could not create thread".
const char* StartFileDownload(std::string_view url, std::string_view target, uint32_t expectedSize,
                              uint32_t expectedCrc);
// The last file download's result code once it ended (1 saved, else its
// failure, also left as "DOWNLOAD : <text>" for ShowDownloadMessage); 0
// while one runs or none ended since the last call.
int32_t TakeFileDownloadResult();
// The file download under way: the percentage of its body received, or -1
// before its size is known.
int32_t FileDownloadPercent();
// Main loop, every pass: a finished skin is saved (outside a game) or held.
void HandOverDownloadedSkin();
// The worker's one-line message, if any, as a line in `colour` (info by default).
void ShowDownloadMessage(const RgbColour& colour = kColourInfo);
// A car or helmet loading its skin: a held one is saved first (case ignored).
void ApplyHeldSkin(std::string_view prefix, std::string_view skin);
// A game ended: every held skin is saved.
void ApplyAllHeldSkins();
// "Downloading Skin : <prefix>_<skin> ^8(<done>/<total>)" for the request under way.
void FormatSkinDownloadProgress(char* buffer, size_t size, int32_t done, int32_t total);
// At exit: a download under way is cancelled (it ends with "Download
// cancelled") and the worker joined.
void ShutDownSkinDownloads();

// A skin download option changed (`helmets`: "Helmet Skins ", else "Auto
// Get Skins "): the waiting requests of that kind go (the one under way
// stays); a high-resolution choice allows high-resolution downloads again;
// an option left on queues the skins the players of a multiplayer race use
// that are neither here nor downloaded as new as the player's skin time.
void SkinDownloadOptionApplied(bool helmets, int32_t option);

// What the option pages list: the queued and the held skins' names.
std::vector<std::string> QueuedSkinNames();
std::vector<std::string> HeldSkinNames();
bool SkinDownloadRunning();
// A skin server is set: without one nothing is ever downloaded.
bool SkinServerConfigured();
// The requests waiting or under way.
int32_t QueuedSkinCount();
// Drops every request that is not under way.
void DropWaitingSkinDownloads();
// True once after a download that could not reach the skin server (no name
// lookup, no socket, no connection).
bool TakeSkinServerUnreachable();
// The head-only marks: 1 a car skin, 2 a helmet skin was not found.
int32_t TakeSkinMissingMark();
// The time without data after which a download ends (tests shorten it).
void SetSkinDownloadSilenceMs(int32_t ms);

} // namespace qv
