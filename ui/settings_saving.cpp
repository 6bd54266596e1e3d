#include "ui/settings_saving.h"

#include "core/settings.h"
#include "gfx/card_settings.h"
#include "race/driver_profile.h"
#include "ui/interface_colours.h"

namespace qv {

bool SaveAllSettings() {
    bool saved = WriteConfigFile();
    saved = WriteCardSettings() && saved;
    saved = SaveInterfaceColours() && saved;
    saved = SaveDriverProfile() && saved;
    return saved;
}

} // namespace qv
