// Fuzzes the settings reader with arbitrary cfg.txt contents: whatever the
// file holds, every setting ends up in its range, within its mask, finite,
// and every text terminated inside its field.
#include "core/settings.h"

#include "platform/secrets.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckKey(const qv::ConfigKey& key) {
    switch (key.kind) {
    case qv::CONFIG_INT: {
        const int32_t value = *static_cast<const int32_t*>(key.value);
        // A default outside the range ("Modem Type ", "Helmet Skins ") stays only when the key was not read.
        Check((value >= key.low && value <= key.high) || value == key.defaults[0]);
        break;
    }
    case qv::CONFIG_INT_MASKED:
        Check((*static_cast<const int32_t*>(key.value) & ~key.high) == 0);
        break;
    case qv::CONFIG_BYTE: {
        const int32_t value = *static_cast<const uint8_t*>(key.value);
        Check(value >= key.low && value <= key.high);
        break;
    }
    case qv::CONFIG_FLOAT: {
        const float value = *static_cast<const float*>(key.value);
        Check(std::isfinite(value) && value >= key.floatLow && value <= key.floatHigh);
        break;
    }
    case qv::CONFIG_VERSION:
    case qv::CONFIG_TEXT:
    case qv::CONFIG_PASSWORD:
    case qv::CONFIG_FILE_NAME: {
        const auto* text = static_cast<const char*>(key.value);
        const size_t length = strnlen(text, key.valueSize);
        Check(length < key.valueSize);
        for (size_t i = 0; i < length; ++i) Check(static_cast<unsigned char>(text[i]) >= 32);
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool keyFolderSet = [] {
        qv::platform::SetSecretKeyFolder(
            (std::filesystem::temp_directory_path() / "quivra-settings-fuzz").string());
        return true;
    }();
    (void)keyFolderSet;

    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "r");
    if (!file) return 0;
    const auto keys = qv::ConfigKeyTable();
    qv::SetConfigDefaults(keys);
    bool seenArray[qv::kConfigKeyCount] = {};
    qv::ReadConfigKeys(file, keys, seenArray, &qv::g_settings.welcomeZ);
    std::fclose(file);
    for (const qv::ConfigKey& key : keys) CheckKey(key);
    return 0;
}
