// An update offer as the master sends it: one 136-byte record per file, each
// after the first asked for with "AUI", then the mirrors of 144 bytes, each
// asked for with "MIR" (at most 25; none sent: the update's source is the one
// place, shown under its site name). The offer is only a list of
// names, sizes and places to fetch from; nothing is fetched or run unless
// update_cfg.txt names a signed source (else deb.log says the offer was
// ignored) and the signed manifest lists every file with its size.
//
// File record: [9] file count, [10] mirror count (nonzero: fetched from the
// chosen mirror), [11] replaced by the restarter, [80..119] name, [120..127]
// restarter name, [128] size (u32), [132] CRC-32 (u32). Mirror record: [4..83]
// URL prefix (host and path ending in '/', without scheme), [84..123] site
// name, [124..143] country.
#pragma once

#include "links/updater/update_manifest.h"
#include "net/host_list.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

inline constexpr size_t kUpdateFileRecordSize = 136;
inline constexpr size_t kUpdateMirrorRecordSize = 144;
inline constexpr size_t kUpdateMirrorLimit = 25;

struct UpdateOfferFile {
    OfferedFile file;
    std::string restarterName;
    uint8_t mirrorCount = 0; // nonzero: fetched from the chosen mirror
    bool byRestarter = false;
};

struct UpdateMirror {
    std::string prefix; // "host/path/"; empty for the update's source
    std::string site;
    std::string country;
    bool isSource = false; // the source of update_cfg.txt, when the master names no mirror
};

struct UpdateOffer {
    std::vector<UpdateOfferFile> files;
    size_t announced = 0;        // files the first record announced
    size_t expectedMirrors = 0;  // set by FinishUpdateFiles
    size_t mirrorRecords = 0;    // mirror records taken (a dropped one too)
    std::vector<UpdateMirror> mirrors;
    uint64_t totalBytes = 0;
    bool refused = false;        // a record named a file no update may write
    bool shown = false;          // the update screen has opened for it
};

extern UpdateOffer g_updateOffer;

// The first file record: true when updates are signed and it announces at
// least one file (the list then starts over); else the offer is ignored and
// deb.log says why.
bool BeginUpdateFiles(std::span<const uint8_t> record);
// A further file record, while fewer than announced are held.
void AddUpdateFile(std::span<const uint8_t> record);
// A mirror, while fewer than 25 are held; a prefix that is not printable
// host/path text without blanks is dropped.
void AddUpdateMirror(std::span<const uint8_t> record);
// True when every announced record came.
bool AllUpdateFilesIn();
// After the last file record: the mirror count the master will send (0: the
// update's source alone is used, added as the one mirror).
size_t FinishUpdateFiles();
// Every announced file record and every expected mirror record came.
bool UpdateOfferComplete();
// The offered files as the manifest check takes them.
std::vector<OfferedFile> OfferedUpdateFiles();
// One record of the master's update packets, by its size: the first file
// record begins the offer (unless one is shown), later ones add to it until
// all are in (then FinishUpdateFiles), a mirror record adds a mirror while
// mirrors are expected. Records nobody asked for change nothing. The reply
// says whether an offer began and which record the link asks for next.
UpdateRecordReply TakeMasterUpdateRecord(int32_t size, const uint8_t* bytes);
void FreeUpdate();

// The update check the host list runs before its first list of a run, when
// updates are wanted and signed: true once, and the local file records are
// made ready then.
bool UpdateCheckDue();
// The next local file record for the master's "SUT": the program's own files
// as they are here, an update file record without its first 8 bytes ([1]
// record count, [3] 1: replaced by the restarter, [72..111] name, [120] size,
// [124] CRC-32). False when none is left.
bool NextLocalFileRecord(uint8_t (&record)[kLocalFileRecordSize]);

} // namespace qv
