#!/usr/bin/env bash
# The road a person takes to a first race and back, with the mouse for every
# menu, on a fresh game folder: the menu, "Single player", the track screen
# (Cobalt Park, Infield Short, OK: the track loads and the race setup shows
# it), the garage, its car grid (Vortex V8) and OK, "join race", "add AI driver", the
# laps down to one, GO: the race starts under the race setup. At green S puts
# the car in first, the held left button with the pointer centred drives it
# and the pointer right of centre steers: pictures across the hold differ far
# more than two taken on the grid. Esc opens the ESC menu, "Spectate" takes
# the driver out, Tab views the AI driver: its "finished" line and its row in
# the results table. Esc, "end race" (the title logo comes back: deb.log),
# "back", "exit": the credits, which a click ends with exit code 0. A
# screenshot of each screen goes to build/test-images/. A second start shows
# the same track, car, AI driver and lap on the race setup, from cfg.txt and
# the kept grid, the track loaded by the intro; there the keyboard drives, A given as the throttle by a typed
# key command, and A held during the lights is a false start. The virtual clock
# runs 500 ms a pass so the race's minute of game time takes few frames under
# the software renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
virtual_clock_ms=500

# left_of <text> <pixels>: a click that far left of a control's left edge, on its row.
left_of() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "$1")
    xdotool mousemove --window "$window" $((x0 - $2)) $(((y0 + y1) / 2)) click 1
    next_frames
}
# The message lines of every frame from GO on, kept in $work/lines (a line may
# come and go while the test looks elsewhere).
keep_message_lines() {
    while program_running; do
        awk -F'\t' '$1 == "msg" && !seen[$7]++ { print $7 }' "$(controls_file)" >>"$work/lines" 2>/dev/null || true
        sleep 0.1
    done
}
# The AI driver's "finished" line: "<name> finished", or "won the race" while the own car still raced.
finished_line() { grep -E -m1 ' (finished|won the race)$' "$work/lines"; }

start_program /player=Tester
wait_for_screen entry
click_control "Single player"
wait_for_screen track
click_on "Cobalt Park"
click_control "Infield Short"
screenshot road_track >/dev/null
click_control OK
until_true 120 eval '[ "$(current_screen)" = setup ]' || fail "no race setup after the track: $(current_screen)"
wait_for_text "Cobalt Park"
wait_for_text "Infield Short"
# The chosen car turns right of the middle, between its name and the track's.
setup_a=$(latest_shot_after road_setup)
setup_b=$(latest_shot_after road_setup_turned)
height=$(head -1 "$(controls_file)" | cut -f5)
turned=$(control_query differ "$setup_a" "$setup_b" $((height * 17 / 40)) $((height * 31 / 40)))
[ "$turned" -gt 20 ] || fail "the preview car does not turn ($turned per mille of its band changed)"

click_control Garage
wait_for_screen garage
click_control Car
until_true 20 eval '[ "$(current_screen)" != garage ]' || fail "Car opened nothing"
screenshot road_car_grid >/dev/null
click_control "Vortex V8"
wait_for_screen garage
wait_for_text "Vortex V8"
click_control OK
wait_for_screen setup
wait_for_text "Vortex V8"
click_control "join race"
wait_for_text Tester
click_control "add AI driver"
wait_for_text "ai (L)"
wait_for_text "race 3 laps"
left_of "race 3 laps" 25
wait_for_text "race 2 laps"
left_of "race 2 laps" 25
wait_for_text "race 1 lap"
screenshot road_grid >/dev/null
click_control GO
until_true 120 in_game || fail "GO started no race: $(grep msg "$(controls_file)" | tail -3)"
keep_message_lines &
race_ms=$(game_ms)
# The grid's reference pair is taken once the scene has settled: on a busy machine the
# first frames still build the track's meshes, and the road band changes without a move.
until_true 120 eval '[ "$(game_ms)" -ge $((race_ms + 3000)) ]' || fail "the game clock stood still"
grid_a=$(latest_shot_after road_race_start)
until_true 120 eval '[ "$(game_ms)" -ge $((race_ms + 6000)) ]' || fail "the game clock stood still"
grid_b=$(latest_shot_after road_race_start_again)

# Green once the lights (9 s for two drivers) are out; S shifts from neutral into first,
# the left button held with the pointer centred is the throttle, then the pointer right
# of centre steers.
until_true 120 eval '[ "$(game_ms)" -ge $((race_ms + 9500)) ]' || fail "no green"
xdotool keydown s # held over a frame: the race steps see it down
next_frames
xdotool keyup s
centre_x=$(($(head -1 "$(controls_file)" | cut -f4) / 2)) centre_y=$(($(head -1 "$(controls_file)" | cut -f5) / 2))
xdotool mousemove --window "$window" $centre_x $centre_y mousedown 1
held_ms=$(game_ms)
held_a=$(latest_shot_after road_throttle_start)
until_true 120 eval '[ "$(game_ms)" -ge $((held_ms + 4000)) ]' || fail "the game clock stood still"
held_b=$(latest_shot_after road_throttle_held)
xdotool mousemove --window "$window" $((centre_x * 3 / 2)) $centre_y
turn_ms=$(game_ms)
until_true 120 eval '[ "$(game_ms)" -ge $((turn_ms + 2000)) ]' || fail "the game clock stood still"
held_c=$(latest_shot_after road_steered_right)
xdotool mouseup 1
# The hold is compared in the band of the road ahead and the mirrors, the turn in the
# cockpit's band below it, where the steering wheel turns with the car's steering.
road="$((centre_y * 11 / 12)) $((centre_y * 15 / 12))" cockpit="$((centre_y * 15 / 12)) $((centre_y * 2 - 32))"
still=$(control_query differ "$grid_a" "$grid_b" $road)
driven=$(control_query differ "$held_a" "$held_b" $road)
still_cockpit=$(control_query differ "$grid_a" "$grid_b" $cockpit)
steered=$(control_query differ "$held_b" "$held_c" $cockpit)
echo "first_race: per mille of the road's blocks changed on the grid $still, across the hold $driven;" \
    "of the cockpit's on the grid $still_cockpit, after the turn $steered" >&2
[ "$driven" -gt $((still * 4 + 20)) ] || fail "the held button moved nothing ($driven per mille against $still)"
[ "$steered" -gt $((still_cockpit * 4 + 20)) ] || fail "the pointer steered nothing ($steered per mille against $still_cockpit)"

# The ESC menu in the window: "Spectate" takes the own car out; Tab views the AI driver's.
press Escape
wait_for_control Spectate
screenshot road_esc_menu >/dev/null
click_control Spectate
wait_for_text "Tester joined the spectators"
press Tab
screenshot road_spectating >/dev/null
until_true 240 finished_line >/dev/null || fail "the AI driver did not finish: $(cat "$work/lines")"
ai_name=$(finished_line | sed -E 's/ (finished|won the race)$//')
wait_for_text DRIVER
screenshot road_results >/dev/null
cp "$(controls_file)" "$work/results.txt"
control_query has "$work/results.txt" "$ai_name" || fail "no results row of '$ai_name': $(cat "$work/results.txt")"
# The row: place, name, car, best lap.
best=$(awk -F'\t' -v name="$ai_name" 'row && ++k == 2 { print $7; exit } $7 == name { row = 1 }' "$work/results.txt")
[[ "$best" =~ ^[0-9]+:[0-9]{2}\.[0-9]{2}$ ]] || fail "no best lap in $ai_name's row ('$best')"

# The way back: "end race" to the race setup, "back" to the menu, "exit" to the credits,
# which a click ends.
press Escape
click_control "end race"
until_true 30 eval '! in_game' || fail "the race did not end"
grep -q "Exit : set up logo" "$game/deb.log" || fail "deb.log lacks the title logo's return"
wait_for_screen setup
click_control back
wait_for_screen entry
click_control exit
wait_for_screen credits
screenshot road_credits >/dev/null
xdotool mousemove --window "$window" $centre_x $centre_y click 1
wait_for_exit

# A second start keeps every choice: cfg.txt holds the track and the car, the grid
# "cfg" the AI driver and the lap.
for line in "Map Name Cobalt Park" "Config 3" "Selected Car Vortex V8"; do
    grep -q -x "$line" "$game/cfg.txt" || fail "cfg.txt lacks '$line': $(grep -E '^(Map Name|Config|Selected Car)' "$game/cfg.txt")"
done
# This start's intro loads the kept track (the option the game copy's settings set is
# cleared): its progress shows in grey on the status line under the logo, and
# "Single player" opens the race setup at once.
sed -i 's/^Steer KB .*/Steer KB 1/; s/^Editor Options .*/Editor Options 0/' "$game/cfg.txt"
grep -q -x "Steer KB 1" "$game/cfg.txt" || fail "cfg.txt holds no 'Steer KB ' line"
shots=$(ls "$game/data/shots" | wc -l)
QV_SCREENSHOT_AT_MS=1 start_program /player=Tester # the first frame's picture
wait_for_log "Cobalt Park"
until_true 60 eval '[ "$(ls "$game/data/shots" | wc -l)" -gt $shots ]' || fail "no screenshot of the intro"
intro="$game/data/shots/$(ls -t "$game/data/shots" | head -1)"
until_true 10 test -s "$intro"
python3 "$here/../../scripts/golden.py" write "$intro" "${QV_TEST_IMAGES:-$here/../../build/test-images}/road_intro_track.png" >/dev/null
height=$(head -1 "$(controls_file)" | cut -f5)
grey=$(control_query count "$intro" 0 $((height - 24)) 300 "$height" 148 148 148)
[ "$grey" -gt 30 ] || fail "no load progress on the intro's status line ($grey grey pixels)"
until_true 120 eval '[ "$(current_screen)" = entry ]' || fail "the intro did not end: $(current_screen)"
click_control "Single player"
wait_for_screen setup
for text in "Cobalt Park" "Infield Short" "Vortex V8" Tester "race 1 lap"; do wait_for_text "$text"; done
ai_rows=$(awk -F'\t' -v name="$ai_name" '$7 == name' "$(controls_file)" | wc -l)
[ "$ai_rows" -ge 1 ] || fail "the AI driver $ai_name is not on the kept grid: $(cat "$(controls_file)")"
screenshot road_second_start >/dev/null

# Keys from the keyboard ("Steer KB 1", set before this start) and a key given by the
# key command typed on the setup's chat line: A is the throttle. Joined again, S into first and A held
# during the lights move the car off its place: a false start, its time penalty (moved
# under 6 m) or the driver taken out.
false_start() {
    control_query texts "$(controls_file)" msg | grep -E -q '^Tester( : [0-9]+ SECOND TIME PENALTY| - FALSE START - SPECTATE)$'
}
press t
type_text "/key A throttle"
press Return
click_control "join race" # the driver spectated the last race: not on the kept grid
wait_for_text spectate # the own driver on the grid, selected
click_control GO
until_true 120 in_game || fail "GO started no second race"
xdotool keydown a keydown s
next_frames
xdotool keyup s
until_true 120 false_start ||
    fail "no false start with A held during the lights: $(grep msg "$(controls_file)" | tail -3)"
xdotool keyup a
screenshot road_false_start >/dev/null
stop_program
