/*
 * Fetches an update as a chain of stages, moving on when a download ends. StartUpdate requests the
 * manifest, and RunUpdateFetch takes each result and leads on to the signature, the check of both,
 * and then the offered files one by one, until the stage is Done or Failed. The state lives in
 * g_updateFetch, whose file index and staged list refer to positions in g_updateOffer.files, so
 * the offer must stay unchanged while files are fetched. Once a fetch is under way, a failure goes
 * through Fail, which keeps the reason in the shared state.
 */
#include "links/updater/update_fetch.h"

#include "core/debug_log.h"
#include "links/downloads/http_download.h"
#include "links/downloads/skin_downloads.h"
#include "links/updater/update_offer.h"
#include "links/updater/update_settings.h"
#include "platform/files.h"
#include "platform/save_file.h"

#include <filesystem>
#include <span>

namespace qv {

UpdateFetch g_updateFetch;

namespace {

constexpr const char* kNotSigned = "Update is not signed";
constexpr const char* kFileNotSigned = "Downloaded file does not match the signed list";
constexpr const char* kNoRestarterData = "Could not create the restarter data file";

void Fail(const char* why) {
    g_updateFetch.stage = UpdateStage::Failed;
    g_updateFetch.error = why;
    LogF("update : %s", why);
}

// A refusal has already gone through Fail when this returns false. The stage must be set before
// the call, because setting it afterwards would overwrite Failed.
bool Start(const std::string& url, const std::string& target, uint32_t size, uint32_t crc) {
    platform::CreateFolders(std::filesystem::path(target).parent_path().string());
    if (const char* refused = StartFileDownload(url, target, size, crc)) {
        Fail(refused);
        return false;
    }
    return true;
}

const UpdateOfferFile& CurrentFile() { return g_updateOffer.files[g_updateFetch.file]; }

// The mirror number is range-checked before it indexes the list, so -1 or a number past the end
// means the source.
bool FromMirror() {
    return CurrentFile().mirrorCount != 0 && !g_updateFetch.retryDefault && g_updateFetch.mirror >= 0 &&
           static_cast<size_t>(g_updateFetch.mirror) < g_updateOffer.mirrors.size() &&
           !g_updateOffer.mirrors[static_cast<size_t>(g_updateFetch.mirror)].isSource;
}

// Works for the game folder's copy and the staged one alike, but needs the checked manifest in
// g_updateFetch. An unlisted name or an unreadable file counts as no match.
bool FileOnDiskMatches(const std::string& path, const OfferedFile& file) {
    std::vector<uint8_t> bytes;
    const ManifestEntry* entry = g_updateFetch.manifest.Find(file.name);
    return entry != nullptr && platform::ReadWholeFile(path, bytes) && FileMatches(bytes, *entry, file.crc);
}

bool WriteRestarterData() {
    std::vector<RestartEntry> entries;
    for (const size_t index : g_updateFetch.staged) {
        const UpdateOfferFile& file = g_updateOffer.files[index];
        entries.push_back({file.file.name, file.restarterName});
    }
    const std::vector<uint8_t> bytes = EncodeRestartList(entries);
    return platform::SaveWholeFile(kRestarterData, bytes.data(), bytes.size());
}

// The next file the game folder lacks, or the restarter data after the last.
void FetchNextFile() {
    // The index stays on the file being downloaded, so a call after a mirror failure resumes at
    // the same file. If only the second of three files is missing, the loop skips 0, starts 1 and
    // returns; the next call begins at 2, finds it present and leaves staged holding just 1.
    for (; g_updateFetch.file < g_updateOffer.files.size(); ++g_updateFetch.file) {
        const OfferedFile& file = CurrentFile().file;
        if (FileOnDiskMatches(file.name, file)) {
            LogF("update : %s present", file.name.c_str());
            continue;
        }
        // A mirror's prefix has no scheme, while the source setting carries its own.
        const std::string prefix =
            FromMirror() ? "http://" + g_updateOffer.mirrors[static_cast<size_t>(g_updateFetch.mirror)].prefix
                         : g_updateSettings.source;
        Start(prefix + file.name, StagedUpdatePath(file.name), file.size, file.crc);
        return;
    }
    if (!WriteRestarterData()) return Fail(kNoRestarterData);
    g_updateFetch.stage = UpdateStage::Done;
    LogF("update : %zu files staged", g_updateFetch.staged.size());
}

// The manifest and its signature are in update/: the offer goes on only when
// they are signed and list every offered file with its size.
void CheckManifest() {
    std::vector<uint8_t> manifest;
    std::vector<uint8_t> signature;
    if (!platform::ReadWholeFile(StagedUpdatePath("manifest"), manifest) ||
        !platform::ReadWholeFile(StagedUpdatePath("manifest.sig"), signature))
        return Fail(kNotSigned);
    ManifestCheck check = ReadSignedManifest(manifest, signature, g_updateSettings.key);
    if (!check.refusal.empty()) {
        LogF("update : manifest refused, %s", check.refusal.c_str());
        return Fail(kNotSigned);
    }
    const std::vector<OfferedFile> offered = OfferedUpdateFiles();
    if (!OfferIsSigned(check.manifest, offered)) return Fail(kNotSigned);
    // Stored before FetchNextFile runs, since FileOnDiskMatches looks the names up here.
    g_updateFetch.manifest = std::move(check.manifest);
    g_updateFetch.stage = UpdateStage::Files;
    g_updateFetch.file = 0;
    FetchNextFile();
}

void FileEnded(int32_t result) {
    const OfferedFile& file = CurrentFile().file;
    // The staged file is read back from disk, and a mismatch becomes DL_CORRUPTED so that it takes
    // the same mirror fallback as a failed download.
    if (result == DL_DONE && !FileOnDiskMatches(StagedUpdatePath(file.name), file)) {
        std::error_code error;
        std::filesystem::remove(StagedUpdatePath(file.name), error);
        LogF("update : %s does not match the signed list", file.name.c_str());
        result = DL_CORRUPTED;
    }
    if (result == DL_DONE) {
        LogF("update : downloaded %s", file.name.c_str());
        g_updateFetch.staged.push_back(g_updateFetch.file);
        ++g_updateFetch.file;
        g_updateFetch.retryDefault = false;
        return FetchNextFile();
    }
    if (FromMirror()) {
        LogF("update : %s failed from the mirror, fetched again from the source", file.name.c_str());
        // This makes FromMirror false, so the file gets one more try and a failure there ends the
        // update. Success clears the flag, and the next file may use the mirror again.
        g_updateFetch.retryDefault = true;
        return FetchNextFile();
    }
    Fail(result == DL_CORRUPTED ? kFileNotSigned : "Download failed");
}

} // namespace

const char* StartUpdate(int32_t mirror) {
    if (!UpdatesSigned(g_updateSettings) || g_updateOffer.files.empty() || g_updateOffer.refused) return kNotSigned;
    if (g_updateFetch.stage == UpdateStage::Manifest || g_updateFetch.stage == UpdateStage::Signature ||
        g_updateFetch.stage == UpdateStage::Files)
        return "Could not initialise";
    g_updateFetch = UpdateFetch{};
    g_updateFetch.mirror = mirror;
    std::error_code error;
    // Clears out what an earlier attempt staged before anything new arrives. The error_code form
    // reports a failure without throwing.
    std::filesystem::remove_all(kUpdateFolder, error);
    g_updateFetch.stage = UpdateStage::Manifest;
    if (!Start(g_updateSettings.source + "manifest", StagedUpdatePath("manifest"), 0, 0)) return g_updateFetch.error.c_str();
    return nullptr;
}

void CancelUpdate() {
    ShutDownSkinDownloads();
    // The result is taken and dropped so that it is not counted for a later download.
    TakeFileDownloadResult();
    if (g_updateFetch.stage != UpdateStage::Done) Fail("Download cancelled");
}

void RunUpdateFetch() {
    const int32_t result = TakeFileDownloadResult();
    if (result == 0) return;
    switch (g_updateFetch.stage) {
    case UpdateStage::Manifest:
        if (result != DL_DONE) return Fail(kNotSigned);
        g_updateFetch.stage = UpdateStage::Signature;
        Start(g_updateSettings.source + "manifest.sig", StagedUpdatePath("manifest.sig"), 0, 0);
        return;
    case UpdateStage::Signature:
        if (result != DL_DONE) return Fail(kNotSigned);
        return CheckManifest();
    case UpdateStage::Files: return FileEnded(result);
    default: return;
    }
}

} // namespace qv
