/*
 * Turns the text of the settings file into g_updateSettings and answers the questions other code
 * asks of it. ReadUpdateSettings loads the file and ParseUpdateSettings reads it line by line,
 * starting from defaults that have no source and no key. UpdatesSigned needs both of these, and
 * UpdateValueForMaster reports 0 without them, so a missing or unreadable file turns updates off.
 * The hex reader here also serves the manifest's SHA-256 fields.
 */
#include "links/updater/update_settings.h"

#include "core/debug_log.h"
#include "platform/files.h"

#include <cstdio>
#include <vector>

namespace qv {

UpdateSettings g_updateSettings;

namespace {

constexpr const char* kUpdateSettingsFile = "update_cfg.txt";
constexpr size_t kUpdateSettingsMaxBytes = 4096;
constexpr size_t kVersionLength = 8;
constexpr size_t kSourceMaxLength = 200;
constexpr size_t kSiteMaxLength = 39;     // as a mirror record's site name
constexpr size_t kCountryMaxLength = 19;

int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An http or https prefix of printable characters without blanks.
bool IsSourcePrefix(std::string_view text) {
    if (!text.starts_with("https://") && !text.starts_with("http://")) return false;
    if (text.size() > kSourceMaxLength) return false;
    for (const char c : text)
        if (c <= ' ' || c >= 127) return false;
    return true;
}

// "https://host:port/path/" -> "host:port".
std::string_view SourceHost(std::string_view source) {
    // An empty source has no "//" and gives an empty host. Without a slash after the host, the
    // whole rest is taken.
    const size_t scheme = source.find("//");
    if (scheme == std::string_view::npos) return {};
    source.remove_prefix(scheme + 2);
    return source.substr(0, source.find('/'));
}

// A name shown on the update screen: printable, cut to its field's length.
std::string ShownText(std::string_view text, size_t maxLength) {
    std::string shown(text.substr(0, maxLength));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < ' ' || c == 127) c = ' ';
    return shown;
}

// 0..255 in decimal digits.
bool ParseUpdateValue(std::string_view text, int32_t& value) {
    // Three digits at most keep n within 999, so it cannot overflow; "300" then fails the range
    // test. On failure value keeps what it had.
    if (text.empty() || text.size() > 3) return false;
    int32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > 255) return false;
    value = n;
    return true;
}

} // namespace

// Each pair of digits gives one byte, high half first: "3f" is 3 << 4 | 15, or 63. A bad digit
// stops the loop with the earlier bytes already written, so the result counts only when this
// returns true.
bool ReadHex32Bytes(std::string_view text, std::array<uint8_t, 32>& bytes) {
    if (text.size() != 64) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int32_t high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

UpdateSettings ParseUpdateSettings(std::string_view text, std::string_view programVersion) {
    UpdateSettings settings;
    std::string_view version;
    bool versionSeen = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        // The key ends at the first blank, so a "Source Site" line also has the key "Source". Its
        // value does not start with http, which makes the Source branch fail and lets the line
        // reach its own test further down.
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, blank), value = line.substr(blank + 1);
        if (key == "Version") {
            version = value.substr(0, kVersionLength);
            versionSeen = true;
        } else if (key == "Update") {
            ParseUpdateValue(value, settings.update);
        } else if (key == "Source" && IsSourcePrefix(value)) {
            settings.source = value;
        } else if (key == "Key") {
            // The last Key line decides: an unreadable one after a good one clears hasKey again.
            settings.hasKey = ReadHex32Bytes(value, settings.key);
        } else if (line.starts_with("Source Site ")) {
            // 12 is the length of "Source Site " with its closing blank, as 15 is for "Source
            // Country " below.
            settings.sourceSite = ShownText(line.substr(12), kSiteMaxLength);
        } else if (line.starts_with("Source Country ")) {
            settings.sourceCountry = ShownText(line.substr(15), kCountryMaxLength);
        }
    }
    // Done after the loop because the Source line may come later in the file than the others.
    if (settings.sourceSite.empty()) settings.sourceSite = ShownText(SourceHost(settings.source), kSiteMaxLength);
    // A file of another version asks for offers again.
    if (!versionSeen || version != programVersion) settings.update = 1;
    return settings;
}

void ReadUpdateSettings() {
    // Defaults are put back first, so each early return leaves updates off. The size is tested
    // before the file is read, so an oversized file is never loaded.
    g_updateSettings = {};
    const std::optional<uint64_t> size = platform::FileSize(kUpdateSettingsFile);
    std::vector<uint8_t> bytes;
    if (!size || *size > kUpdateSettingsMaxBytes || !platform::ReadWholeFile(kUpdateSettingsFile, bytes)) return;
    g_updateSettings = ParseUpdateSettings({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, VersionText());
}

bool UpdatesSigned(const UpdateSettings& settings) {
    return !settings.source.empty() && settings.hasKey;
}

int32_t UpdateValueForMaster(const UpdateSettings& settings) {
    return UpdatesSigned(settings) ? settings.update : 0;
}

std::string FormatUpdateSize(double megabytes) {
    char text[32];
    // The limits lie where the rounded text changes: 4.96 gives "5 MB" and 4.9 gives "4.9 MB",
    // while 0.46 gives "0.5 MB". At 0.45 the last branch takes over with 460.8, shown as "461 KB".
    if (megabytes > 4.95)
        std::snprintf(text, sizeof text, "%.0f MB", megabytes);
    else if (megabytes > 0.45)
        std::snprintf(text, sizeof text, "%.1f MB", megabytes);
    else
        std::snprintf(text, sizeof text, "%.0f KB", megabytes * 1024);
    return text;
}

} // namespace qv
