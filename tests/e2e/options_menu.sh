#!/usr/bin/env bash
# The options menu as a person uses it: the entry screen's Options opens it
# on the Audio page, whose tab is lit and every other tab takes a click; a
# click on a music row and on a volume's minus button
# change them at once; its Channels open the radio editor, where a track is
# added, a file outside the music folder is refused and leaving unsaved asks
# first; Esc leaves the whole menu for the entry screen, and
# the page's closing wrote cfg.txt; Shift+O opens it again, the Display tab
# its page, where a choice and a flag change; the Graphics tab, where the
# sky is set to 16 bit; the Misc tab, where the frame rate steps and a
# declined high-resolution skin choice is taken back; the Screen tab, where
# the listed mode goes full screen and SHIFT+F4 comes back, and F9 takes the
# mode; then the Driver tab, where a
# new driver is made, its plate typed and its helmet picked: closing the
# page keeps them in the new driver's profile.
# A fresh start shows what was saved; a cfg.txt that cannot be written is
# told as the page closes and once more at shutdown. Screenshots go to
# build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
display_screen=1280x1024x24 # larger than the window, so full screen changes the picture's size
run_in_display "$@"
make_game_copy "$1"
write_cfg "Start Windowed 1" # a window smaller than the display
trap 'end_program; rm -rf "$work"' EXIT

cfg_value() { grep "^$1" "$game/cfg.txt" | head -1; }
# The left click on the first control of a kind (the control list's first field).
click_first_of_kind() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(awk -F'\t' -v k="$1" 'NR > 1 && $1 == k { print $2, $3, $4, $5; exit }' "$(controls_file)")
    [ -n "$x0" ] || fail "no control of kind $1"
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click "${2:-1}"
    next_frames
}

start_program /player=Tester
wait_for_screen entry
click_control Options
wait_for_text "Options - Audio"
control_query find "$(controls_file)" Audio >/dev/null || fail "the Audio tab takes no click"
for tab in Screen Graphics View Driver Controls Game Misc; do
    control_query find "$(controls_file)" "$tab" >/dev/null || fail "the $tab tab takes no click"
done
screenshot options_audio >/dev/null

# "Music in setup screens" [on] -> [off]; the car volume's minus button, right: 15.0 -> 14.0.
click_control "[on]"
until_true 20 eval '! control_query has "$(controls_file)" "[on]"' || fail "the music row did not change"
click_first_of_kind 40 3
wait_for_text "Car sound volume (14.0) :"
screenshot options_audio_changed >/dev/null

# The radio editor: a track added; a track file outside the music folder is
# not found; leaving unsaved asks first.
click_control Channels
wait_for_text Tracks
read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" Select)
xdotool mousemove --window "$window" $((x0 - 20)) $(((y0 + y1) / 2)) click 1
next_frames
wait_for_text "Track 2"
click_control Select
type_text '..\cfg'
press Return
wait_for_text "Could not find file"
press Return
press Escape
wait_for_text "Track 2"
screenshot radio_editor >/dev/null
click_control back
wait_for_text "Exit without saving?"
press Return
wait_for_text "Options - Audio"

press Escape
wait_for_screen entry
wait_for_control Options
[ "$(cfg_value "Music Setup ")" = "Music Setup 0" ] || fail "closing the page did not save: $(cfg_value "Music Setup ")"
[ "$(cfg_value "CAR_V ")" = "CAR_V 14.0" ] || fail "the car volume was not saved: $(cfg_value "CAR_V ")"
[ "$(cfg_value "Options ")" = "Options 1" ] || fail "the page shown was not kept: $(cfg_value "Options ")"

# The Display page: its tab, then the frame rate on the right and the small map rotated.
press shift+o
wait_for_text "Options - Audio"
click_control Display
wait_for_text "Options - Display"
click_control right
click_control "[no]"
screenshot options_display >/dev/null
# Its Interface page: a typed scale out of range is refused, "back" returns.
click_control Interface
wait_for_text "Interface centre"
wait_for_text "Big button"
screenshot options_interface >/dev/null
click_control "x 1.00"
wait_for_text "Enter new value for X scale"
type_text 1.2
press Return
wait_for_text "Value must be between 0.5 and 1.0"
press Return
wait_for_control "x 1.00"
click_control back
wait_for_text "Options - Display"

# The Game page: the AI drivers' list, then the function keys' texts.
click_control Game
wait_for_text "Options - Game"
wait_for_text "AI driver 20 :"
click_control "F1 to F8"
wait_for_text "F8 :"
screenshot options_game >/dev/null

# The Misc page: the maximum frame rate one step lower (10 -> 11 ms); a
# high-resolution skin choice asks first, and cancel keeps the old one.
click_control Misc
wait_for_text "Options - Misc"
wait_for_text "100 fps"
read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "Maximum frame rate :")
xdotool mousemove --window "$window" $((x1 + 10)) $(((y0 + y1) / 2)) click 1
next_frames
wait_for_text "90 fps"
screenshot options_misc >/dev/null
click_control 1024
wait_for_text "High resolution skin downloads :"
screenshot options_misc_skins >/dev/null
click_control cancel
wait_for_text "Options - Misc"

# The Screen page: the display's one mode, clicked, goes full screen at its
# size (the picture grows); SHIFT+F4 comes back to the window. F9 takes the
# mode in use after its question.
picture_width() { head -1 "$(controls_file)" | cut -f4; }
bmp_width() { od -An -tu4 -j18 -N4 "$1" | tr -d ' '; }
click_control Screen
wait_for_text "Options - Screen"
screenshot options_screen >/dev/null
windowed=$(picture_width)
[ "$(bmp_width "$(latest_shot_after options_screen_window)")" = "$windowed" ] || fail "the picture is not the window's"
[ "$windowed" -lt 1280 ] || fail "the window fills the display already: $windowed"
click_control "1280 x 1024 (32 bit)"
until_true 30 eval '[ "$(picture_width)" = 1280 ]' || fail "the listed mode did not go full screen: $(picture_width)"
[ "$(bmp_width "$(latest_shot_after options_screen_full)")" = 1280 ] || fail "the full screen picture is not 1280 wide"
press shift+F4
until_true 30 eval '[ "$(picture_width)" = "$windowed" ]' || fail "SHIFT+F4 did not come back to the window: $(picture_width)"
click_control F9
wait_for_text "Assign SHIFT + F9 to mode 1280 x 1024 (32 bit 0 Hz)?"
click_control yes
wait_for_text "Options - Screen"

# The View page outside a race: the default driver view's group.
click_control View
wait_for_text "Options - View"
wait_for_text "Default driver view :"
screenshot options_view >/dev/null

# The Graphics page: the sky at 16 bit.
click_control Graphics
wait_for_text "Options - Graphics"
click_control "16 bit"
wait_for_text "Texture filtering / AF :"
screenshot options_graphics >/dev/null

# The Driver page: a new driver and its number plate.
click_control Driver
wait_for_text "Options - Driver"
[ "$(cfg_value "Show FPS ")" = "Show FPS 2" ] || fail "the frame rate's place was not saved: $(cfg_value "Show FPS ")"
[ $(($(cfg_value "Screen Flags " | cut -d' ' -f3) & 0x40000)) != 0 ] || fail "the rotated map was not saved"
click_control "add new driver"
wait_for_text "Enter name of new driver"
type_text Second
press Return
wait_for_text Tester # now one of the other drivers
[ -f "$game/data/misc/Second.ply" ] || fail "the new driver has no profile: $(ls "$game/data/misc")"
# The plate's button (empty for a new driver) right of its label.
read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "Number plate :")
xdotool mousemove --window "$window" $((x1 + 20)) $(((y0 + y1) / 2)) click 1
next_frames
until_true 20 eval '! control_query has "$(controls_file)" "Options - Driver"' || fail "no entry for the plate"
type_text QV42
press Return
wait_for_text QV42
screenshot options_driver >/dev/null
# The helmet picker lists the helmet skins; the profile keeps the name after "HEL_".
click_control DEFAULT
wait_for_text "Select Skin"
click_control HEL_DEFAULT
wait_for_text "Options - Driver"
wait_for_control DEFAULT
click_control OK
wait_for_screen entry
grep -aq QV42 "$game/data/misc/Second.ply" || fail "the plate is not in the new driver's profile"
grep -aq DEFAULT "$game/data/misc/Second.ply" || fail "the helmet is not in the new driver's profile"
if grep -aq HEL_DEFAULT "$game/data/misc/Second.ply"; then fail "the helmet was kept with its file prefix"; fi
[ "$(cfg_value "Ply Name ")" = "Ply Name Second" ] || fail "the driver was not kept: $(cfg_value "Ply Name ")"
[ "$(cfg_value "Sky Res ")" = "Sky Res 1" ] || fail "the sky choice was not saved: $(cfg_value "Sky Res ")"
[ "$(cfg_value "Min Frame Time ")" = "Min Frame Time 11" ] || fail "the frame rate was not saved: $(cfg_value "Min Frame Time ")"
[ "$(cfg_value "Auto Get Skins ")" = "Auto Get Skins 1" ] || fail "a declined skin choice was kept: $(cfg_value "Auto Get Skins ")"
cfg_value "INFO_F9 " | grep -q " 1280 1024$" || fail "SHIFT + F9's mode was not saved: $(cfg_value "INFO_F9 ")"
stop_program

# A fresh start reads it back and opens the stored page ("Options 9": Misc).
[ "$(cfg_value "Options ")" = "Options 6" ] || fail "the Driver page was not kept: $(cfg_value "Options ")"
sed -i 's/^Options .*/Options 9/' "$game/cfg.txt"
start_program /player=Tester
wait_for_screen entry
click_control Options
wait_for_text "Options - Misc"
click_control Audio
wait_for_text "Car sound volume (14.0) :"
control_query has "$(controls_file)" "[on]" && fail "setup music is on again after the restart"
press Escape
wait_for_screen entry
stop_program
[ "$(cfg_value "Options ")" = "Options 1" ] || fail "the Audio page was not kept: $(cfg_value "Options ")"

# cfg.txt turned into a folder while the program runs: closing the page says
# so in an error line and still closes; shutdown reports it once (exit 26).
start_program /player=Tester
wait_for_screen entry
rm "$game/cfg.txt"
mkdir "$game/cfg.txt"
touch "$game/cfg.txt/inside"
click_control Options
wait_for_text "Options - Audio"
press Escape
wait_for_text "Could not create file : cfg.txt"
wait_for_screen entry
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" = 26 ] || fail "exit code $status after a failed save"
[ "$(grep -c "^Could not save .*cfg.txt : the file on disk is unchanged" "$work/out")" = 1 ] ||
    fail "the failed save was not told once on the terminal: $(cat "$work/out")"
[ "$(ls -A "$game/cfg.txt")" = inside ] || fail "the folder was changed"
