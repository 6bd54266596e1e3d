#!/usr/bin/env bash
# The Audio page heard as a person uses it, through the sound the program
# writes (the capture output on the virtual clock): a typed music volume
# and a dragged interface volume scale what is heard by the volume law; the
# dragged volume reaches the buttons' click once the slider has rested;
# choosing the channel already chosen changes nothing heard; Skip plays the
# menu channel's other track, Select refuses a missing file and plays an
# existing one; another channel chosen is lit and kept in cfg.txt.
# Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
audio_output="capture:$work/audio.wav"

# Two tracks of the same piece in every channel, and a third channel: Skip
# and the channels have a choice.
cp "$game/data/ogg/Open Road.ogg" "$game/data/ogg/Other Road.ogg"
python3 - "$game/data/ogg/radio.rad" <<'EOF'
import struct, sys
channels, tracks = ["Menu", "Race", "Night"], ["Open Road", "Other Road"]
data = b"KXRDIO" + struct.pack(">H", 246) + struct.pack("<i", len(channels))
data += b"".join(c.encode().ljust(32, b"\0") for c in channels)
data += struct.pack("<i", len(tracks))
data += b"".join(t.encode().ljust(40, b"\0") + bytes([1, 1, 1, 0, 0, 0, 0, 0]) for t in tracks)
open(sys.argv[1], "wb").write(data)
EOF
write_cfg "MUSIC 10.0" "BEEPS 10.0" "Music Setup 1" "Music Channel 1" "Options 1"

cfg_value() { grep "^$1" "$game/cfg.txt" | head -1; }
# nth_of_kind <kind> <n>: the middle of the n-th control of that kind.
nth_of_kind() {
    awk -F'\t' -v k="$1" -v n="$2" 'NR > 1 && $1 == k && ++seen == n { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' \
        "$(controls_file)"
}
slider_kind=28 minus_kind=40
music_slider=5 interface_slider=6 skid_minus=2
# The text now playing: the label left of Skip.
now_playing() {
    awk -F'\t' 'NR > 1 && $7 == "Skip" { print label; exit } NR > 1 { label = $7 }' "$(controls_file)"
}

start_program /player=Tester
wait_for_screen entry
click_control Options
wait_for_text "Options - Audio"
wait_for_text "Music volume (10.0) :"
first_track=$(now_playing)
[ "$first_track" = "Open Road" ] || [ "$first_track" = "Other Road" ] || fail "no radio track playing: '$first_track'"

# The music volume typed, once it has been heard for a while: 10 -> 14.
wait_frames 300
# shellcheck disable=SC2046 # x and y
xdotool mousemove --window "$window" $(nth_of_kind $slider_kind $music_slider) click 3
next_frames
type_text 14
press Return
wait_for_text "Music volume (14.0) :"
wait_frames 300 # past a ring turn: the new volume heard for a while
# A click at the interface volume 10.
# shellcheck disable=SC2046
xdotool mousemove --window "$window" $(nth_of_kind $minus_kind $skid_minus) click 1
wait_frames 100

# The interface volume dragged to the right over several frames.
read -r x y < <(nth_of_kind $slider_kind $interface_slider)
xdotool mousemove --window "$window" "$x" "$y" mousedown 1
next_frames
for step in 1 2 3 4; do
    xdotool mousemove --window "$window" $((x + step * 6)) "$y"
    next_frames
done
xdotool mouseup 1
next_frames
beeps=$(awk -F'\t' 'NR > 1 && match($7, /^Interface volume \(.*\) :$/) { print substr($7, 19, RLENGTH - 21); exit }' "$(controls_file)")
[ -n "$beeps" ] && [ "$beeps" != 10.0 ] || fail "the drag did not change the interface volume: '$beeps'"
echo "audio_options: the interface volume dragged to $beeps" >&2
wait_frames 20
# A click at the new interface volume, then the channel already chosen.
# shellcheck disable=SC2046
xdotool mousemove --window "$window" $(nth_of_kind $minus_kind $skid_minus) click 1
wait_frames 100
click_control Race
wait_frames 300
[ "$(now_playing)" = "$first_track" ] || fail "the chosen channel changed the track: $(now_playing)"
screenshot audio_options_volumes >/dev/null

# Skip: the menu channel's other track.
click_control Skip
until_true 20 eval '[ "$(now_playing)" != "$first_track" ]' || fail "Skip did not change the track: $(now_playing)"
echo "audio_options: '$first_track' skipped to '$(now_playing)'" >&2
wait_frames 300

# Select: a missing file is refused, an existing one plays.
click_control Select
type_text "No Road"
press Return
wait_for_text "Could not find file"
press Return
press BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
type_text "Open Road"
press Return
wait_for_text "[Selected]"
wait_frames 300
screenshot audio_options_selected >/dev/null

# Another channel: lit in the selected text's white (the old one no longer), and kept.
white_in() { # <shot> <text>
    # shellcheck disable=SC2046 # the rectangle
    control_query count "$1" $(control_query rect "$(controls_file)" "$2") 255 255 255
}
click_control Night
wait_frames 4
shot=$(latest_shot_after audio_options_channel)
[ "$(white_in "$shot" Night)" -gt 0 ] && [ "$(white_in "$shot" Race)" = 0 ] ||
    fail "the chosen channel is not the lit one: $(white_in "$shot" Night) and $(white_in "$shot" Race) white pixels"
stop_program
[ "$(cfg_value "Music Channel ")" = "Music Channel 2" ] || fail "the channel was not kept: $(cfg_value "Music Channel ")"
[ "$(cfg_value "MUSIC ")" = "MUSIC 14.0" ] || fail "the music volume was not kept: $(cfg_value "MUSIC ")"
python3 "$here/audio_levels.py" "$work/audio.wav" "$game" 10 14 10 "$beeps" 3 || fail "the captured levels"
