#!/usr/bin/env bash
# The track screen as a person meets it. From the entry screen, with no track
# loaded, "Single player" opens it; a click on Cobalt Park's box, "Infield
# Short" and "OK" load the track and the race setup opens showing it. From the
# race setup, "Track", Lakeside's box, "Endurance", the "REV" beside it and
# "OK" send the choice to this machine's host: "Loading track" alone, then
# the race setup shows the new track, configuration and "[reversed]";
# cfg.txt keeps them. Screenshots of the track screens, the loading and the
# race setup go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; rm -rf "$work"' EXIT

# click_label <text>: a click at the centre of a label (a track's name over its box).
click_label() {
    local rect
    until_true 20 control_query rect "$(controls_file)" "$1" >/dev/null || fail "no label '$1'"
    rect=$(control_query rect "$(controls_file)" "$1")
    # shellcheck disable=SC2086 # x0 y0 x1 y1
    set -- $rect
    xdotool mousemove --window "$window" $((($1 + $3) / 2)) $((($2 + $4) / 2)) click 1
    next_frames
}

# click_beside <row text> <text>: a click on the clickable control showing
# <text> in the same row as the control showing <row text> (a REV button).
click_beside() {
    local xy
    xy=$(awk -F'\t' -v r="$1" -v t="$2" '
        NR > 1 && $7 == r { row = int(($3 + $5) / 2) }
        NR > 1 && $7 == t && $6 == 1 { n++; at[n] = int(($2 + $4) / 2) " " int(($3 + $5) / 2); y[n] = int(($3 + $5) / 2) }
        END { for (i = 1; i <= n; ++i) if (y[i] == row) { print at[i]; exit } exit 1 }' "$(controls_file)") ||
        fail "no '$2' beside '$1': $(cat "$(controls_file)")"
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove --window "$window" $xy click 1
    next_frames
}

start_program /player=Tester
wait_for_screen entry
click_control "Single player"
wait_for_screen track
click_label "Cobalt Park"
wait_for_control "Infield Short"
click_control "Infield Short"
wait_for_control OK
screenshot track_screen >/dev/null
click_control OK
# The track loads a stage a frame (the entry screen is current meanwhile).
until_true 180 eval '[ "$(current_screen)" = setup ]' || fail "no race setup after the load: $(current_screen)"
wait_for_text "Infield Short"
screenshot track_screen_setup >/dev/null

click_control Track
wait_for_screen track
wait_for_control Infield
screenshot track_screen_from_setup >/dev/null
click_label Lakeside
wait_for_control Endurance
click_control Endurance
click_beside Endurance REV
screenshot track_screen_lakeside >/dev/null
click_control OK
wait_for_text "Loading track"
screenshot track_screen_loading >/dev/null
# 1500 ms of game time for the host's answer, which the store runs meanwhile.
until_true 60 eval '[ "$(current_screen)" = setup ]' || fail "no race setup after the request: $(current_screen)"
wait_for_text Endurance 60
wait_for_text "[reversed]"
screenshot track_screen_setup_lakeside >/dev/null
stop_program
grep -q "^Map Name Lakeside" "$game/cfg.txt" || fail "cfg.txt: $(grep -i "map name" "$game/cfg.txt")"
grep -q "^Config 7" "$game/cfg.txt" || fail "cfg.txt: $(grep -i "^config" "$game/cfg.txt")"
grep -q "^Flip 1" "$game/cfg.txt" || fail "cfg.txt: $(grep -i "^flip" "$game/cfg.txt")"
