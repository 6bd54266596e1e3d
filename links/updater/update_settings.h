// update_cfg.txt: whether and from where updates may come. Read once at
// start-up; the program never writes it.
//
//   Version <up to 8 characters>   the program version the file belongs to
//   Update <0..255>                0: no update offers (another version's file reads as 1)
//   Source <http or https URL prefix>
//   Key <64 hex digits>            the Ed25519 public key updates are signed with
//   Source Site <text>             the source's name in the mirror list when the
//   Source Country <text>          master names no mirror (default: its host; "-")
//
// Updates stay off unless the file names both a source and a key: without
// them the master is told 0 (no offers) and an offer is ignored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct UpdateSettings {
    int32_t update = 1;
    std::string source;                  // empty: none
    std::array<uint8_t, 32> key{};
    bool hasKey = false;
    std::string sourceSite;              // default: the source's host
    std::string sourceCountry = "-";
};

extern UpdateSettings g_updateSettings;

void ReadUpdateSettings();
// The text of an update_cfg.txt, for `programVersion` (a bad line is skipped).
UpdateSettings ParseUpdateSettings(std::string_view text, std::string_view programVersion);
// 64 hex digits (either case) as 32 bytes: a key or a SHA-256.
bool ReadHex32Bytes(std::string_view text, std::array<uint8_t, 32>& bytes);
// Both a source and a key: an update can be checked.
bool UpdatesSigned(const UpdateSettings& settings);
// The "Update " value the master hears: 0 unless updates can be checked.
int32_t UpdateValueForMaster(const UpdateSettings& settings);
// A size in megabytes as the update screen shows it: "5 MB", "0.5 MB", "461 KB".
std::string FormatUpdateSize(double megabytes);

} // namespace qv
