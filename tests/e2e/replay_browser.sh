#!/usr/bin/env bash
# The replay list as a person uses it, from the entry menu: the race runner
# records a short race; "Replays" lists it with a multiplayer replay beside
# it (SPR and MPR rows); a click shows its details, renaming it onto a used
# name says "Name is already used", "Delete" asks first. "play" watches it:
# Space pauses, a drag along the replay bar seeks, the replay plays to the
# recorded race's last step and hash, in sync; Esc opens the replay's menu,
# whose "Replay" plays it again and "end race" brings the menu back; the
# list opens on that replay again.
# Screenshots of the list and the replay go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT
cp "$1/game/quivra-race" "$game/"

# A short race (the step cap ends it) kept as data/spr/short.spr.
status=0
(cd "$game" && timeout 120 ./quivra-race /race=short /track=HA1 /laps=1 /drivers=2 /maxsteps=400 /spr=short \
    >"$work/race.out" 2>&1) || status=$?
[ "$status" -eq 25 ] || fail "the recorded race ended with $status: $(tail -3 "$work/race.out")"
result() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$game/data/results/short.json" "$1"; }
steps=$(result race_steps)
hash=$(result final_hash)
cp "$game/data/spr/short.spr" "$game/data/spr/other.spr"
mkdir -p "$game/data/mpr"
printf 'not yet' >"$game/data/mpr/league_night.mpr"

# The chosen replay's name heads its details (a text, not its row's button).
info_shows() { awk -F'\t' -v t="$1" 'NR > 1 && $1 == 13 && $7 == t { found = 1 } END { exit !found }' "$(controls_file)"; }
wait_for_info() { until_true 20 info_shows "$1" || fail "the details do not show $1"; }

virtual_clock_ms=20 # two race steps a frame
start_program /player=Tester
wait_for_screen entry
click_control Replays
wait_for_screen replay
for row in short other league_night SPR MPR; do wait_for_control "$row"; done
if control_query find "$(controls_file)" play >/dev/null; then fail "'play' before a replay was chosen"; fi

click_control short
wait_for_info short
wait_for_text "Harbour Ring"
wait_for_control play
screenshot replay_list_details >/dev/null

# Renamed onto a used name: refused, both files stay.
click_control Rename
wait_for_text "Enter new name for replay"
press BackSpace BackSpace BackSpace BackSpace BackSpace
type_text other
press Return
wait_for_text "Name is already used"
click_control OK
[ -f "$game/data/spr/short.spr" ] && [ -f "$game/data/spr/other.spr" ] || fail "the refused rename moved a file"

# Delete asks; "no" keeps the file, "yes" deletes it.
click_control other
wait_for_info other
click_control Delete
wait_for_text "Delete replay?"
click_control no
[ -f "$game/data/spr/other.spr" ] || fail "'no' deleted the replay"
click_control Delete
wait_for_text "Delete replay?"
click_control yes
until_true 20 eval '[ ! -e "$game/data/spr/other.spr" ]' || fail "'yes' kept the replay"
until_true 20 eval '! control_query has "$(controls_file)" other' || fail "the deleted replay is still listed"

click_control short
click_control play
until_true 60 in_game || fail "the replay did not start"
grep -q "replay : playing short" "$game/deb.log" || fail "no playing line in deb.log"

# Paused, the full stop steps the replay one step on (it does nothing while it plays).
seeks() { grep -c "replay : seek ended at step" "$game/deb.log" || true; }
press period
[ "$(seeks)" = 0 ] || fail "the full stop seeked while the replay played"
press space
press period
until_true 20 eval '[ "$(seeks)" = 1 ]' || fail "Space did not pause the replay"
screenshot replay_paused >/dev/null
press space

# A drag along the bar (x -0.8 to 0.72 of the window's -1..1) to 80 % of the replay.
bar_y=758
xdotool mousemove --window "$window" 200 "$bar_y"
next_frames
xdotool mousedown 1
xdotool mousemove --window "$window" 400 "$bar_y"
next_frames
xdotool mousemove --window "$window" $((512 + 512 * (152 * 80 / 100 - 80) / 100)) "$bar_y"
next_frames
xdotool mouseup 1
until_true 60 eval '[ "$(seeks)" = 2 ]' || fail "the bar drag did not seek"
landed=$(grep -o "replay : seek ended at step [0-9]*" "$game/deb.log" | tail -1 | awk '{print $NF}')
[ "$landed" -gt $((steps / 2)) ] || fail "the drag to 80 % landed at step $landed of $steps"
until_true 120 grep -q -F "replay : end short at step $steps hash $hash in sync" "$game/deb.log" ||
    fail "the replay did not end on the recorded race: $(grep 'replay :' "$game/deb.log" | tail -3)"
screenshot replay_watched >/dev/null

# The menu's "Replay" plays it again from its start.
plays() { grep -c "replay : playing short" "$game/deb.log" || true; }
played=$(plays)
press Escape
click_control Replay
until_true 20 eval '[ "$(plays)" -gt "$played" ]' || fail "'Replay' did not play the replay again"
press Escape
wait_for_control "end race"
click_control "end race"
wait_for_screen entry
wait_for_control Replays
click_control Replays
wait_for_screen replay
wait_for_control play
wait_for_info short
press Escape
wait_for_screen entry
stop_program
