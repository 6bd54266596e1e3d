// The track chosen for the next race and the codes that name a track with its
// configuration ("HA2", "PI4R").
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// The first track of the track table, configuration 1, not reversed, light
// scheme 0 ("Map Name ", "Config ", "Flip ", "Lighting ").
void SetDefaultTrack();

// "%s%d%c": the two-letter code, the configuration number and 'R' when reversed.
void FormatTrackCode(char* out, size_t size, const char* code, int32_t config, bool reversed);
// The code of the selected track and configuration; empty when "Map Name "
// names no built-in track.
void FormatCurrentTrackCode(char* out, size_t size);

} // namespace qv
