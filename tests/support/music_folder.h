// The sound system on the audio output's hand-driven test backend with a
// temporary music folder ("Music Dir "), for the music and radio tests. The
// settings, the radio and the message lines come back as they were.
#pragma once

#include "core/settings.h"
#include "tests/support/temp_folder.h"

namespace qv::test {

class MusicFolder : public TempFolder {
public:
    MusicFolder();
    ~MusicFolder();

private:
    ConfigSettings savedSettings;
};

} // namespace qv::test
