#include "tests/support/simulation_settings.h"

#include "core/config_key.h"
#include "core/language_files.h"

namespace qv::test {

namespace {

using namespace config_key;

constexpr ConfigSettings& s = g_settings;

// In the order of the files; the order of cfg.txt is app/'s.
#define QV_CONFIG_KEY(name, key) key,
constexpr ConfigKey kKeys[] = {
#include "core/settings_keys.def"
#include "gfx/settings_keys.def"
#include "net/settings_keys.def"
#include "race/settings_keys.def"
#include "vehicle/settings_keys.def"
#include "world/settings_keys.def"
};
#undef QV_CONFIG_KEY

} // namespace

std::span<const ConfigKey> SimulationConfigKeys() {
    return kKeys;
}

} // namespace qv::test
