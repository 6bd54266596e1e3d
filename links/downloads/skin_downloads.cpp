/*
 * Fetches skins and files over HTTP on a single worker thread, one download at a time. The main
 * thread queues skin requests, starts the first one when the worker is free, and later collects
 * the finished bytes from a one-place hand-over slot. Outside a game a collected skin is decoded
 * and saved at once; in a game it is held until its caller applies it. File downloads share the
 * worker, cancel flag and message line but write their target themselves. InitDownloadLocks resets
 * the state, and ShutDownSkinDownloads must join the worker before the program ends.
 */
#include "links/downloads/skin_downloads.h"

#include "core/car_catalogue.h"
#include "core/colours.h"
#include "core/data_file.h"
#include "core/debug_log.h"
#include "core/message_lines.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/string_helpers.h"
#include "gfx/texture_files.h"
#include "links/downloads/http_download.h"
#include "links/messages.h"
#include "net/join_guest.h"
#include "net/multiplayer_state.h"
#include "net/tcp_link.h"
#include "platform/crypto.h"
#include "platform/dds.h"
#include "platform/files.h"
#include "platform/image.h"
#include "platform/time_of_day.h"
#include "race/game_session.h"
#include "race/race_state.h"
#include "scene/skin_files.h"
#include "ui/hud_messages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace qv {

namespace {

constexpr int32_t kCarSkinPictureSize = 512;
constexpr int32_t kHelmetSkinPictureSize = 256;
constexpr std::string_view kDefaultSkinName = "DEFAULT"; // built in: never downloaded
constexpr size_t kSkinPrefixLimit = 3;     // a car code or "HEL"

// A queue entry. hiRes selects another address form and picture format; headOnly asks just whether
// the skin exists, so a successful end hands over no data.
struct SkinRequest {
    bool hiRes = false;
    bool headOnly = false;
    std::string prefix;
    std::string skin;
};

// A finished download whose data is still the body as received, a DDS file when hiRes is set and a
// JPEG otherwise. SaveDownloadedSkin does the decoding.
struct HeldSkin {
    bool hiRes = false;
    std::string prefix;
    std::string skin;
    std::vector<uint8_t> data;
};

// The queue, under the queue lock.
std::mutex g_queueLock;
// Entries 0 to g_queued - 1 are packed without gaps. Entry 0 stays in place while the worker
// fetches it, so a second request for the same skin is still recognised.
std::array<SkinRequest, kSkinQueueSize> g_queue;
int32_t g_queued = 0;
// The one-line message and the head-only mark, under the message lock.
std::mutex g_messageLock;
std::string g_message;
// 0 for none, 1 for a missing car skin, 2 for a missing helmet. While it is set, ReportEnd writes
// no other message.
int32_t g_missingMark = 0;
// The finished skin, under the hand-over lock.
std::mutex g_handOverLock;
// While set, StartNextSkinDownload starts nothing, so the single slot below is not overwritten
// before the main thread empties it.
bool g_skinReady = false;
HeldSkin g_readySkin;
// Main thread only.
std::vector<HeldSkin> g_held;
SkinRequest g_underWay; // the request the worker runs, for the display's bottom line
bool g_fileUnderWay = false; // the worker runs a file download
// Stays joinable after its function has returned, so it is joined before each new start; assigning
// over a joinable std::thread would terminate the program.
std::thread g_worker;
// Both threads.
std::atomic<bool> g_running{false};
// Raised while ShutDownSkinDownloads waits for the worker and lowered afterwards; the jobs of both
// kinds hold a pointer to it.
std::atomic<bool> g_cancel{false};
// Set by result code 30; cleared by InitDownloadLocks and when the high-resolution option is
// applied again.
std::atomic<bool> g_highResOff{false}; // until the program restarts
std::atomic<bool> g_serverUnreachable{false};
std::atomic<int32_t> g_silenceMs{kDownloadSilenceMs};
// Holds 0 when there is nothing to take, which works because no finished download ends with
// DL_RUNNING.
std::atomic<int32_t> g_fileResult{0}; // the last file download's end, until taken
DownloadProgress g_fileProgress;

bool IsHelmet(std::string_view prefix) {
    return EqualsNoCase(prefix, kHelmetSkinPrefix);
}

// Ignores case and leaves the resolution out, so an ordinary and a high-resolution request for one
// skin count as the same.
bool SameSkin(std::string_view prefix, std::string_view skin, const std::string& p, const std::string& s) {
    return EqualsNoCase(prefix, p.c_str()) && EqualsNoCase(skin, s.c_str());
}

// Called from the worker too, hence the lock. There is room for one message: a newer one replaces
// one that has not been shown yet.
void SetMessage(std::string text) {
    std::lock_guard lock(g_messageLock);
    g_message = std::move(text);
}

// The server setting: "host[:port]" (http) or "http://" / "https://" before it.
// Empty when none is set or it is not printable host text without blanks.
struct SkinServer {
    std::string base; // "http://host[:port]"
    bool https = false;
};

// A host name or dotted address, with a port when one follows a colon.
bool IsHostText(std::string_view text) {
    // all_of is true for empty text, so callers test for emptiness themselves. A slash, an @ or a
    // percent sign fails here, which keeps paths and user parts out of the host.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':';
    });
}

SkinServer ReadSkinServer() {
    // strnlen stops at the buffer's end, so a setting that fills its array without a terminating
    // zero is still read within bounds.
    std::string_view text(g_settings.skinServer, strnlen(g_settings.skinServer, sizeof g_settings.skinServer));
    SkinServer server;
    if (text.starts_with("https://")) {
        server.https = true;
        text.remove_prefix(8);
    } else if (text.starts_with("http://")) {
        text.remove_prefix(7);
    }
    // A slash after the host counts as no server at all, since it is not host text. So does a
    // scheme in capitals, because the prefixes above are matched by exact case and its slashes
    // remain.
    if (text.empty() || !IsHostText(text)) return {};
    server.base = std::string(server.https ? "https://" : "http://") + std::string(text);
    return server;
}

// The high-resolution service's check of the user: the first four bytes of
// HMAC-SHA-256 keyed with the online password over "QVR skin <user>"; the
// password itself never leaves the machine.
uint32_t HighResCheckValue(std::string_view user) {
    const std::string_view password(g_settings.onlinePass, strnlen(g_settings.onlinePass, sizeof g_settings.onlinePass));
    const std::string message = "QVR skin " + std::string(user);
    const auto mac = platform::HmacSha256(
        {reinterpret_cast<const uint8_t*>(password.data()), password.size()},
        {reinterpret_cast<const uint8_t*>(message.data()), message.size()});
    // Most significant byte first: digest bytes 12 34 56 78 (hex) give 0x12345678, so the printed
    // value reads like the first eight digits of the digest.
    return static_cast<uint32_t>(mac[0]) << 24 | static_cast<uint32_t>(mac[1]) << 16 |
           static_cast<uint32_t>(mac[2]) << 8 | mac[3];
}

std::string SkinRequestUrl(const SkinServer& server, const SkinRequest& request) {
    const std::string name = request.prefix + "_" + request.skin;
    if (request.hiRes) {
        std::string user(g_settings.onlineName, strnlen(g_settings.onlineName, sizeof g_settings.onlineName));
        if (user.empty()) user.assign(g_settings.plyName, strnlen(g_settings.plyName, sizeof g_settings.plyName));
        char check[12];
        // Padded to eight digits, so the user name that follows it in the address begins at a
        // fixed place. Eight digits and the terminating zero fit the 12-byte buffer.
        std::snprintf(check, sizeof check, "%08X", HighResCheckValue(user));
        // %26 is an escaped ampersand: user and skin name stay inside the one parameter s, where a
        // bare ampersand would begin another parameter.
        return server.base + "/skin.php?s=" + check + EscapeForUrl(user) + "%26" + EscapeForUrl(name);
    }
    // The picture size is a folder of the address and the names keep their case: prefix XYZ with
    // skin Red asks for /XYZ/512/XYZ_Red.JPG.
    const int32_t size = IsHelmet(request.prefix) ? kHelmetSkinPictureSize : kCarSkinPictureSize;
    return server.base + "/" + EscapeForUrl(request.prefix, false) + "/" + std::to_string(size) + "/" +
           EscapeForUrl(name, false) + ".JPG";
}

void RemoveFirstRequest() {
    std::lock_guard lock(g_queueLock);
    if (g_queued == 0) return;
    // With three requests queued, entries 1 and 2 move to 0 and 1; then the old last slot is
    // cleared and the count becomes 2.
    std::move(g_queue.begin() + 1, g_queue.begin() + g_queued, g_queue.begin());
    g_queue[static_cast<size_t>(--g_queued)] = {};
}

// "SKIN : <the code's text> - <prefix>_<skin>".
std::string SkinResultLine(int32_t code, const std::string& prefix, const std::string& skin) {
    char line[160];
    // A line beyond 159 characters is cut to fit, terminating zero included.
    std::snprintf(line, sizeof line, "%s %s - %s_%s", msg::SkinLabel, DownloadResultText(code), prefix.c_str(),
                  skin.c_str());
    return line;
}

// What a download's end leaves behind: the message, the head-only mark.
void ReportEnd(const SkinRequest& request, int32_t code) {
    // Runs on the worker for finished downloads and on the main thread for refused requests and
    // for skins that cannot be held. Success leaves nothing here.
    if (code == DL_DONE) return;
    if (code == DL_NO_CREDIT) g_highResOff = true;
    if (code == DL_NO_RESOLVE || code == DL_NO_SOCKET || code == DL_NO_CONNECT) g_serverUnreachable = true;
    std::lock_guard lock(g_messageLock);
    // For a head-only request, not found is an answer and not an error, so it sets the mark and
    // leaves the message line alone.
    if (code == DL_NOT_FOUND && request.headOnly) {
        g_missingMark = IsHelmet(request.prefix) ? 2 : 1;
        return;
    }
    if (g_missingMark == 0) g_message = SkinResultLine(code, request.prefix, request.skin);
}

void RunSkinDownload(SkinRequest request, HttpDownloadJob job) {
    HttpDownloadOutcome outcome = RunHttpDownload(job);
    // Handed over before the request leaves the queue and before g_running falls, so the main
    // thread finds the skin in the slot as soon as it sees the worker idle.
    if (outcome.code == DL_DONE && !request.headOnly) {
        std::lock_guard lock(g_handOverLock);
        g_readySkin = {request.hiRes, request.prefix, request.skin, std::move(outcome.body)};
        g_skinReady = true;
    }
    ReportEnd(request, outcome.code);
    RemoveFirstRequest();
    // Must stay last. Once it is false the main thread may start the next download from entry 0,
    // which by then has to be the following request.
    g_running = false;
}

// A file download's address: "Server name error" unless it is http or https
// with a plain host, "Path name error" unless a path of printable text
// without blanks follows.
const char* RefusedFileUrl(std::string_view url) {
    const bool https = url.starts_with("https://");
    if (!https && !url.starts_with("http://")) return msg::FileDownloadServerName;
    url.remove_prefix(https ? 8 : 7);
    const size_t slash = url.find('/');
    // Without a slash substr takes the whole rest, so a bad host is reported as such before the
    // absent path is.
    const std::string_view host = url.substr(0, slash);
    if (host.empty() || !IsHostText(host)) return msg::FileDownloadServerName;
    if (slash == std::string_view::npos) return msg::FileDownloadPathName;
    const std::string_view path = url.substr(slash);
    // Blanks and control characters, line ends among them, are refused, so the path cannot break
    // out of the request line. Bytes above 126 fail as well, whether char is signed or not.
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 127; });
    return plain ? nullptr : msg::FileDownloadPathName;
}

// The body written beside the target and then moved onto it: a failed write
// never leaves part of a file under the target's name.
bool WriteDownloadedFile(const std::string& target, const std::vector<uint8_t>& body) {
    const std::string part = target + ".part";
    std::FILE* file = platform::OpenFile(part, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(body.data(), 1, body.size(), file) == body.size();
    // fclose comes first in the condition because buffered bytes may reach the disk only then and
    // its failure counts as a failed write. The order also has the file closed before it is
    // renamed or deleted.
    if (std::fclose(file) != 0 || !written || !platform::RenameFile(part, target)) {
        platform::DeleteFile(part);
        return false;
    }
    return true;
}

void RunFileDownload(HttpDownloadJob job, std::string target) {
    HttpDownloadOutcome outcome = RunHttpDownload(job);
    int32_t code = outcome.code;
    // The saving happens on the worker as well, so a disk error replaces the successful code
    // before anyone can read the result.
    if (code == DL_DONE && !WriteDownloadedFile(target, outcome.body)) code = DL_NOT_SAVED;
    if (code != DL_DONE) {
        const char* label = outcome.resumeLabel != nullptr ? outcome.resumeLabel : msg::DownloadLabel;
        SetMessage(std::string(label) + " " + DownloadResultText(code));
    }
    LogF("download : %s ended with %d", job.url.c_str(), code);
    // Stored before g_running falls: TakeFileDownloadResult answers 0 while the file download runs
    // and must find the code in place right after.
    g_fileResult = code;
    g_running = false;
}

// The picture of a downloaded skin as the DXT1 file of its download folder;
// false when the bytes are no sound picture or the file cannot be saved.
bool SaveDownloadedSkin(const HeldSkin& skin) {
    const std::string name = FormatSkinName(skin.prefix, skin.skin);
    const std::string path = DownloadedSkinPath(name, skin.hiRes);
    if (path.empty() || skin.data.empty()) return false;
    platform::DdsImage dds;
    // Both formats are decoded and saved again from the decoded picture, so bytes that do not
    // decode are not written to the skin folder.
    if (skin.hiRes) {
        if (!platform::DecodeDds(skin.data.data(), skin.data.size(), dds)) return false;
    } else {
        platform::Image picture;
        if (!platform::DecodeJpeg(skin.data.data(), skin.data.size(), picture)) return false;
        dds = Dxt1DdsFromPicture(picture);
    }
    // The && makes the folder exist before the file is saved into it.
    return platform::CreateFolders(skin.hiRes ? "data\\skins_y" : "data\\skins_x") &&
           platform::SaveDdsFile(path, dds);
}

// The race's players who use the skin load it again when next asked.
void MarkSkinUsers(const HeldSkin& skin) {
    RaceState* race = g_raceState;
    if (race == nullptr) return;
    const bool helmet = IsHelmet(skin.prefix);
    // Clearing the loaded bit is all that is done here. Helmets are matched by name alone, car
    // skins by the car's code and the colour name together.
    for (int32_t i = 0; i < race->playerCount; ++i) {
        RacePlayer& player = race->players[static_cast<size_t>(i)];
        if (helmet) {
            if (EqualsNoCase(skin.skin, player.join.helmet.data())) player.skinsLoaded &= ~kGridSkinHelmet;
            continue;
        }
        const char* code = CarCodeForName(player.carChoice.carName.data());
        if (code != nullptr && EqualsNoCase(skin.prefix, code) &&
            EqualsNoCase(skin.skin, player.carChoice.colour.name.data()))
            player.skinsLoaded &= ~kGridSkinCar;
    }
}

void ApplySkin(const HeldSkin& skin) {
    // In a game the display names the skin for the pass that saves it.
    if (g_gameSession != nullptr) ShowSkinTransfer(true, skin.prefix.c_str(), FormatSkinName(skin.prefix, skin.skin).c_str());
    // Undecodable bytes and a failed save both end in the line below with the code for not saved;
    // the players' loaded bits then stay as they were.
    if (SaveDownloadedSkin(skin)) {
        LogF("skins : downloaded %s_%s", skin.prefix.c_str(), skin.skin.c_str());
        MarkSkinUsers(skin);
        return;
    }
    AddSystemLine(SkinResultLine(DL_NOT_SAVED, skin.prefix, skin.skin).c_str(), kColourError);
}

// A guest in a multiplayer game downloads what its host allows: the host's
// word at the join (the track packet's flags bit 1) and its flags word's bit 0 clear.
bool HostAllowsDownloads(bool forGame) {
    if (!g_multiplayer.gameActive || g_netTransport.isHost) return true;
    if ((g_multiplayer.masterFlags & 1) != 0) return false;
    // The flag from the join counts only for skins wanted for the game; other requests pass once
    // the host's flags word allows them.
    return !forGame || (g_joinProgress.trackFlags & 2) != 0;
}

bool DownloadsPossible(std::string_view prefix, bool forGame, bool headOnly) {
    if (ReadSkinServer().base.empty() || !HostAllowsDownloads(forGame)) return false;
    if (g_hostLevel != HOST_LEVEL_ORDINARY || g_graphicsOn == 0) return false;
    // An option of 0 turns downloads of that kind off, but a head-only question may still be
    // asked.
    return SkinDownloadOption(prefix) != 0 || headOnly;
}

// Every waiting request of one kind leaves the queue; the first, which may be under way, stays.
void DropWaitingRequests(bool helmets) {
    std::lock_guard lock(g_queueLock);
    const auto waiting = g_queue.begin() + 1;
    // At least 1, so with an empty queue the range is empty and does not run backwards from entry
    // 1 to entry 0.
    const auto end = g_queue.begin() + std::max(g_queued, 1);
    const auto kept = std::remove_if(
        waiting, end, [helmets](const SkinRequest& r) { return IsHelmet(r.prefix) == helmets; });
    std::fill(kept, end, SkinRequest{});
    // With four requests of which 1 and 3 are helmets, dropping helmets leaves 0 and 2 and a count
    // of 2. The minimum keeps an empty queue at 0, since kept is at least one past the start.
    g_queued = std::min(g_queued, static_cast<int32_t>(kept - g_queue.begin()));
}

// Tells AddSkinRequest whether a file already in the download folder answers the request or is to
// be fetched again.
enum DownloadedCopy : uint8_t { DOWNLOADED_COPY_SERVES, DOWNLOADED_COPY_OUT_OF_DATE };

// Queues a request unless refused or not needed: a skin here, held or
// queued already, or (unless known to be out of date) downloaded before.
bool AddSkinRequest(std::string_view prefix, std::string_view skin, bool forGame, bool hiRes, bool headOnly,
                    DownloadedCopy copy) {
    // False means refused. True means the skin is taken care of, which includes the cases below
    // where nothing is added because it is here, held or queued.
    if (!IsSkinNameAllowed(prefix, skin) || !DownloadsPossible(prefix, forGame, headOnly)) return false;
    const std::string name = FormatSkinName(prefix, skin);
    int32_t queued = 0;
    {
        std::lock_guard lock(g_queueLock);
        queued = g_queued;
    }
    // Held skins use up room as well as queued ones. The queue lock is released before the append
    // further down, but the worker only shortens the queue, so the free slot found here is still
    // free then.
    if (queued + static_cast<int32_t>(g_held.size()) + (g_running ? 1 : 0) >= kSkinQueueSize) {
        AddSystemLinePair(msg::SkinQueueFull, name.c_str(), kColourError);
        return false;
    }
    if (!headOnly && (SkinExists(prefix, skin) ||
                      (copy == DOWNLOADED_COPY_SERVES && platform::IsFile(DownloadedSkinPath(name, hiRes)))))
        return true;
    for (const HeldSkin& held : g_held)
        if (SameSkin(prefix, skin, held.prefix, held.skin)) return true;
    std::lock_guard lock(g_queueLock);
    for (int32_t i = 0; i < g_queued; ++i)
        if (SameSkin(prefix, skin, g_queue[static_cast<size_t>(i)].prefix, g_queue[static_cast<size_t>(i)].skin))
            return true;
    g_queue[static_cast<size_t>(g_queued++)] = {hiRes, headOnly, std::string(prefix), std::string(skin)};
    return true;
}

// A skin a race player uses is asked for unless it is here, or downloaded
// no older than the player's skin time (never later than now).
void QueuePlayerSkin(std::string_view prefix, std::string_view skin, uint32_t skinTime, bool hiRes) {
    if (skin.empty() || skin == kDefaultSkinName || SkinExists(prefix, skin)) return;
    const std::string path = DownloadedSkinPath(FormatSkinName(prefix, skin), hiRes);
    const uint32_t fileTime = path.empty() ? 0 : GetFileTimeMinutes(path.c_str());
    // Without the cap, a file saved this minute would count as older than a skin time that lies
    // ahead of this machine's clock. Times are in minutes: with skin time 1000 and the clock at
    // 1200, a file of 900 is fetched again and one of 1000 is kept.
    const uint32_t wanted = std::min(skinTime, platform::FileTimeMinutes(platform::CurrentFileTime()));
    // Reached only when the file is missing or too old, so AddSkinRequest must not accept the old
    // copy as an answer.
    if (fileTime == 0 || fileTime < wanted)
        AddSkinRequest(prefix, skin, true, hiRes, false, DOWNLOADED_COPY_OUT_OF_DATE);
}

// The view points into the caller's buffer and must not outlive it; a field filled to its end
// without a terminating zero is read within bounds.
std::string_view TextOf(const char* text, size_t size) {
    return {text, strnlen(text, size)};
}

} // namespace

void SkinDownloadOptionApplied(bool helmets, int32_t option) {
    // Done first, even when the option is now 0, so requests made under the former setting do not
    // go on.
    DropWaitingRequests(helmets);
    if (option == 0) return;
    const bool hiRes = option == 2;
    if (hiRes) g_highResOff = false; // chosen and confirmed again
    if (g_raceState == nullptr || !g_multiplayer.gameActive) return;
    for (int32_t i = 0; i < g_raceState->playerCount; ++i) {
        const RacePlayer& player = g_raceState->players[static_cast<size_t>(i)];
        if (helmets) {
            // helmetPresent serves as the skin time that QueuePlayerSkin compares with the file;
            // skinPresent does the same for cars.
            QueuePlayerSkin(kHelmetSkinPrefix, TextOf(player.join.helmet.data(), player.join.helmet.size()),
                            player.join.helmetPresent, hiRes);
        } else if (player.hasChoice) {
            const PlayerCarChoice& choice = player.carChoice;
            const char* code = CarCodeForName(choice.carName.data());
            if (code != nullptr)
                QueuePlayerSkin(code, TextOf(choice.colour.name.data(), choice.colour.name.size()),
                                choice.skinPresent, hiRes);
        }
    }
}

SkinNameParts SplitSkinTextureName(std::string_view name) {
    const size_t underscore = name.find('_');
    // HEL_Blue_2 splits at its first underscore into HEL and Blue_2. ABCD_x has it at index 4,
    // beyond the limit of 3, and gives two empty parts. The parts are views into the given name.
    if (underscore == 0 || underscore > kSkinPrefixLimit) return {}; // npos too
    return {name.substr(0, underscore), name.substr(underscore + 1)};
}

int32_t SkinDownloadOption(std::string_view prefix) {
    // "Helmet Skins " follows "Auto Get Skins " until it is set.
    return IsHelmet(prefix) && g_settings.helmetSkins >= 0 ? g_settings.helmetSkins : g_settings.autoGetSkins;
}

void InitDownloadLocks() {
    // The worker has to be gone before the state is cleared, or it could still write a skin, a
    // message or a queue change into the fresh state.
    ShutDownSkinDownloads();
    {
        std::lock_guard lock(g_queueLock);
        g_queue = {};
        g_queued = 0;
    }
    {
        std::lock_guard lock(g_messageLock);
        g_message.clear();
        g_missingMark = 0;
    }
    {
        std::lock_guard lock(g_handOverLock);
        g_skinReady = false;
        g_readySkin = {};
    }
    g_held.clear();
    g_underWay = {};
    EndSkinTransfer();
    g_cancel = false;
    g_highResOff = false;
    g_serverUnreachable = false;
}

// Any earlier download of the skin counts as good enough here, whatever its age, unless only the
// head is asked for.
bool QueueSkinDownload(std::string_view prefix, std::string_view skin, bool forGame, bool hiRes, bool headOnly) {
    return AddSkinRequest(prefix, skin, forGame, hiRes, headOnly, DOWNLOADED_COPY_SERVES);
}

void StartNextSkinDownload() {
    if (g_running) return;
    // Does not block for long: lowering g_running is the last thing the worker does.
    if (g_worker.joinable()) g_worker.join();
    {
        std::lock_guard lock(g_handOverLock);
        if (g_skinReady) return; // the last one is still to be handed over
    }
    SkinRequest request;
    {
        std::lock_guard lock(g_queueLock);
        if (g_queued == 0) return;
        // A copy: the entry itself stays queued until the worker ends and removes it.
        request = g_queue[0];
    }
    const SkinServer server = ReadSkinServer();
    if (server.base.empty()) {
        // With no usable server no request could succeed, so the whole queue goes and not just the
        // first entry.
        std::lock_guard lock(g_queueLock);
        g_queue = {};
        g_queued = 0;
        return;
    }
    // High resolution only over https (the check value must not travel in the clear), and not after code 30.
    const int32_t refusal = !request.hiRes ? DL_RUNNING : g_highResOff ? DL_NO_CREDIT : !server.https ? DL_NO_HIGH_RES
                                                                                                      : DL_RUNNING;
    // DL_RUNNING stands for no refusal. A refused request is reported and removed without a
    // thread, and the next one waits for the next call.
    if (refusal != DL_RUNNING) {
        ReportEnd(request, refusal);
        RemoveFirstRequest();
        return;
    }
    HttpDownloadJob job;
    job.url = SkinRequestUrl(server, request);
    job.headOnly = request.headOnly;
    job.headerBytes = g_gameSession != nullptr ? kHeaderBytesInGame : kHeaderBytesOutside;
    job.bodyLimit = kSkinBodyLimit;
    job.silenceMs = g_silenceMs;
    job.cancel = &g_cancel;
    // Called on the worker, so it goes through SetMessage and its lock.
    job.say = [](const char* text) { SetMessage(text); };
    LogF("skins : requesting %s_%s%s", request.prefix.c_str(), request.skin.c_str(), request.headOnly ? " (head)" : "");
    // Set before the thread exists; set afterwards, it could overwrite the false of a worker that
    // had already finished and block every later download.
    g_running = true;
    // The main thread's own copy, so the display can name the skin without taking the queue lock.
    g_underWay = request;
    g_fileUnderWay = false;
    if (!request.headOnly) ShowSkinTransfer(false, request.prefix.c_str(), request.skin.c_str());
    g_worker = std::thread(RunSkinDownload, request, std::move(job));
}

// Returns nullptr once the download runs, otherwise the text of the refusal. A running skin
// download also refuses it, as both kinds use the one worker.
const char* StartFileDownload(std::string_view url, std::string_view target, uint32_t expectedSize,
                              uint32_t expectedCrc) {
    if (g_running || target.empty()) return msg::FileDownloadNotInitialised;
    // 0 means the size is not checked, so only 1 to 3 are refused here.
    if (expectedSize >= 1 && expectedSize <= 3) return msg::FileDownloadTooSmall;
    if (const char* refused = RefusedFileUrl(url)) return refused;
    if (g_worker.joinable()) g_worker.join();
    HttpDownloadJob job;
    job.url = url;
    job.headerBytes = kHeaderBytesOutside;
    job.bodyLimit = kFileBodyLimit;
    job.expectedSize = expectedSize;
    job.expectedCrc = expectedCrc;
    job.silenceMs = g_silenceMs;
    job.cancel = &g_cancel;
    job.say = [](const char* text) { SetMessage(text); };
    job.progress = &g_fileProgress;
    // Cleared before the start, so FileDownloadPercent answers -1 again and not the last
    // download's share.
    g_fileProgress.received = 0;
    g_fileProgress.total = 0;
    LogF("download : requesting %s", job.url.c_str());
    // A result of the previous file download that was not taken is dropped here.
    g_fileResult = 0;
    g_running = true;
    g_fileUnderWay = true;
    try {
        g_worker = std::thread(RunFileDownload, std::move(job), std::string(target));
    } catch (const std::system_error&) {
        // No worker will lower the flag in this case, and left true it would refuse all later
        // downloads.
        g_running = false;
        return msg::DownloadNoThread;
    }
    return nullptr;
}

int32_t TakeFileDownloadResult() {
    // The exchange hands out each result once. A skin download started since does not hide it,
    // because g_fileUnderWay is false then.
    return g_running && g_fileUnderWay ? 0 : g_fileResult.exchange(0);
}

int32_t FileDownloadPercent() {
    const uint64_t total = g_fileProgress.total;
    if (total == 0) return -1;
    // 750 of 1000 bytes give 75. The 64-bit type is needed: 268435456 bytes times 100 does not fit
    // in 32 bits. The minimum keeps the answer at 100 or less.
    return static_cast<int32_t>(std::min<uint64_t>(g_fileProgress.received, total) * 100 / total);
}

void HandOverDownloadedSkin() {
    // The bottom line names the download under way, and a save only for the pass that made it.
    if (g_running && !g_fileUnderWay && !g_underWay.headOnly)
        ShowSkinTransfer(false, g_underWay.prefix.c_str(), g_underWay.skin.c_str());
    else
        EndSkinTransfer();
    HeldSkin skin;
    {
        std::lock_guard lock(g_handOverLock);
        if (!g_skinReady) return;
        // Moved out under the lock and worked on after it is released, so the worker does not wait
        // for decoding or disk writes.
        skin = std::move(g_readySkin);
        g_readySkin = {};
        g_skinReady = false;
    }
    if (g_sessionState == SESSION_STATE_IDLE || g_settings.showFps == 0) {
        char line[96];
        std::snprintf(line, sizeof line, msg::SkinDownloaded, skin.prefix.c_str(), skin.skin.c_str());
        AddSystemLine(line, kColourInfo);
    }
    // Without a game the skin is saved right away. In a game it goes to g_held, where it waits for
    // ApplyHeldSkin or ApplyAllHeldSkins.
    if (g_gameSession == nullptr) return ApplySkin(skin);
    if (static_cast<int32_t>(g_held.size()) >= kHeldSkinLimit || skin.data.empty()) {
        // The false is headOnly, so this gives an ordinary message line; the skin's data is let
        // go.
        ReportEnd({skin.hiRes, false, skin.prefix, skin.skin}, DL_NOT_SAVED);
        return;
    }
    g_held.push_back(std::move(skin));
}

void ShowDownloadMessage(const RgbColour& colour) {
    std::string text;
    {
        std::lock_guard lock(g_messageLock);
        // The swap empties the shared message, so each is shown once, and the line is added after
        // the lock is released.
        text.swap(g_message);
    }
    if (!text.empty()) AddSystemLine(text.c_str(), colour);
}

void ApplyHeldSkin(std::string_view prefix, std::string_view skin) {
    const auto found = std::find_if(g_held.begin(), g_held.end(),
                                    [&](const HeldSkin& held) { return SameSkin(prefix, skin, held.prefix, held.skin); });
    if (found == g_held.end()) return;
    // Taken out before erase, which destroys the element and invalidates the iterator.
    const HeldSkin taken = std::move(*found);
    g_held.erase(found);
    ApplySkin(taken);
}

void ApplyAllHeldSkins() {
    std::vector<HeldSkin> held;
    // g_held is empty before the first skin is saved, so its places are free again at once.
    held.swap(g_held);
    for (const HeldSkin& skin : held) ApplySkin(skin);
}

void FormatSkinDownloadProgress(char* buffer, size_t size, int32_t done, int32_t total) {
    if (size == 0) return;
    std::string prefix, skin;
    {
        std::lock_guard lock(g_queueLock);
        if (g_queued > 0) {
            prefix = g_queue[0].prefix;
            skin = g_queue[0].skin;
        }
    }
    const int32_t n = std::snprintf(buffer, size, msg::SkinDownloading, prefix.c_str(), skin.c_str());
    // n is the length the first text needed. If it did not fit, the buffer is already cut and
    // terminated and no count is added. With 20 characters in 64 bytes, the count gets the
    // remaining 44.
    if (n >= 0 && static_cast<size_t>(n) < size)
        std::snprintf(buffer + n, size - static_cast<size_t>(n), " ^8(%d/%d)", done, total);
}

void ShutDownSkinDownloads() {
    if (!g_worker.joinable()) return;
    g_cancel = true;
    g_worker.join();
    // Lowered again only after the join, so the old worker has seen it and the next download does
    // not begin cancelled.
    g_cancel = false;
}

std::vector<std::string> QueuedSkinNames() {
    std::vector<std::string> names;
    std::lock_guard lock(g_queueLock);
    // Includes the request under way, which is still entry 0.
    for (int32_t i = 0; i < g_queued; ++i)
        names.push_back(FormatSkinName(g_queue[static_cast<size_t>(i)].prefix, g_queue[static_cast<size_t>(i)].skin));
    return names;
}

std::vector<std::string> HeldSkinNames() {
    std::vector<std::string> names;
    for (const HeldSkin& held : g_held) names.push_back(FormatSkinName(held.prefix, held.skin));
    return names;
}

bool SkinDownloadRunning() {
    // True for a file download as well as for a skin.
    return g_running;
}

bool SkinServerConfigured() {
    return !ReadSkinServer().base.empty();
}

int32_t QueuedSkinCount() {
    std::lock_guard lock(g_queueLock);
    return g_queued;
}

void DropWaitingSkinDownloads() {
    std::lock_guard lock(g_queueLock);
    // The entry under way must stay, because the worker removes the first entry when it ends; were
    // it dropped here, a request added meanwhile would be removed in its place.
    const int32_t kept = g_running ? std::min(g_queued, 1) : 0;
    std::fill(g_queue.begin() + kept, g_queue.end(), SkinRequest{});
    g_queued = kept;
}

bool TakeSkinServerUnreachable() {
    // Read and cleared in one step, so a failure the worker reports at the same moment is not
    // lost.
    return g_serverUnreachable.exchange(false);
}

int32_t TakeSkinMissingMark() {
    std::lock_guard lock(g_messageLock);
    // Taking the mark also lets ReportEnd write messages again.
    return std::exchange(g_missingMark, 0);
}

void SetSkinDownloadSilenceMs(int32_t ms) {
    // Copied into a job when it is built, so a download already running keeps its former time-out.
    g_silenceMs = ms;
}

} // namespace qv
