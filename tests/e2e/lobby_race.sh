#!/usr/bin/env bash
# Three copies on loopback, the host driven as a person drives it:
# Multiplayer -> "Start new host"; four guests, eight cars and three allowed
# cars set on the screen (the name and password are cfg.txt's); GO, and the
# host listens and shows its lobby. Two windowless guests join with the
# password and the lobby lists three connections. The host's options, opened
# from its row while the session runs, lower the guests to two and take VV8
# off the allowed cars: a guest's VV8 is refused, a third guest finds the
# host full. The host's driver is on
# the grid, both guests' take their places, they say they are ready from their
# terminals, GO starts the race, and it runs on all three copies: each one's
# car trace shows the three cars moving. A screenshot of the lobby goes to
# build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/net_copies.bash"
run_in_display "$@"
make_game_copy "$1"
trap 'end_program; stop_copies; rm -rf "$work"' EXIT
write_cfg "Game IP 127.0.0.1" "Game Port 0" "Conn To Master 0" "Game Name Three Cars" "Game Pass hunter2"

# click_in_row <label> <n>: a click on the n-th clickable control right of a
# row's label (a stepper's arrows come first: 1 down, 2 up).
click_in_row() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(awk -F'\t' -v label="$1" -v n="$2" '
        NR > 1 && $7 == label && row == "" { row = $3; left = $2; next }
        NR > 1 && row != "" && $3 == row && $2 > left && $6 == 1 && ++seen == n { print $2, $3, $4, $5; exit }
    ' "$(controls_file)")
    [ -n "$x0" ] || fail "no control $2 on the row '$1'"
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
    next_frames
}

# clear_car <code>: the allowed-cars flag under the car's code.
clear_car() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(awk -F'\t' -v code="$1" 'NR > 1 && $7 == code { print $2, $3, $4, $5; exit }' "$(controls_file)")
    [ -n "$x0" ] || fail "no car $1 in the grid"
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $((y1 + (y1 - y0) / 2)) click 1
    next_frames
}

virtual_clock_ms=0 # the guests' joins wait on the real clock, and so does the host
QV_CAR_TRACE="$work/host.trace"
export QV_CAR_TRACE
start_program /player=Hal
unset QV_CAR_TRACE
wait_for_screen entry
click_control Multiplayer
click_control "Start new host"
wait_for_text "Start New Host"
wait_for_text "Three Cars"
click_in_row "Max guests :" 2
for _ in 1 2 3 4; do click_in_row "Max (real + AI) in race :" 2; done
for code in MHR TAT TA6 ORO DUB CRF OCO DUR DU4 TCU OGT FGT FGR AF6 AF8 AF2 TFO; do clear_car "$code"; done
screenshot lobby_race_setup >/dev/null
click_control GO
wait_for_text "Are you sure you wish to proceed?" # sixteen cars' upload, more than a modem's
click_control yes
until_true 20 eval 'log_texts | grep -q "^host : listening on 127.0.0.1:[1-9]"' || fail "the host did not listen: $(log_texts)"
port=$(log_texts | sed -n 's/^host : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | head -n 1)
wait_for_screen setup
wait_for_text "Connections (1)"
wait_for_text "Start grid (1/8)" 30 # the host's driver took its place

# The guests join with the password, take their places and say they are ready.
for guest in Ann Bob; do
    another_game_copy "$guest"
    mkdir -p "$work/$guest/data/script"
    printf '/mp 127.0.0.1 %s\n' "$port" >"$work/$guest/data/script/autoexec.qvr"
    QV_CAR_TRACE="$work/$guest.trace" start_copy "$guest" "$work/$guest" /player=$guest /pass=hunter2 \
        /dedicated=nogfx /log=deb.log
    copy_wait "$work/$guest" "Ready..." || fail "$guest did not join: $(copy_texts "$work/$guest" | tail -n 20)"
    [ "$guest" = Ann ] && wait_for_text "Connections (2)" 30 # joins are taken one at a time
done
wait_for_text "Connections (3)" 30
for guest in Ann Bob; do wait_for_text "$guest"; done

# The host's options while the session runs (its row's "options"): two guests
# at most and VV8 no longer allowed. The guests learn the new rules at once:
# VV8 is refused where TA2 is taken, and a third guest finds the host full.
click_control options
wait_for_text "No bans"
click_in_row "Max guests :" 1
click_in_row "Max guests :" 1
clear_car VV8
screenshot lobby_race_host_options >/dev/null
click_control back
wait_for_text "Connections (3)"
type_on Ann "/car VV8"
copy_wait "$work/Ann" "This host does not allow you to drive the VV8" 20 ||
    fail "Ann's copy took a car no longer allowed: $(copy_texts "$work/Ann" | tail -n 5)"
for guest in Ann Bob; do type_on "$guest" "/car TA2"; done
another_game_copy Cy
mkdir -p "$work/Cy/data/script"
printf '/mp 127.0.0.1 %s\n' "$port" >"$work/Cy/data/script/autoexec.qvr"
status=0
(cd "$work/Cy" && XDG_RUNTIME_DIR="$work/Cy-run" timeout 60 \
    ./quivra /player=Cy /pass=hunter2 /dedicated=nogfx /log=deb.log >/dev/null </dev/null) || status=$?
[ "$status" -eq 28 ] || fail "a third guest's join ended with $status: $(copy_texts "$work/Cy" | tail -n 5)"
copy_texts "$work/Cy" | grep -q "Host is full" || fail "the third guest was not told the host is full: $(copy_texts "$work/Cy" | tail -n 5)"
# A guest's /join is refused while another join still settles ("a guest is
# connecting"): typed again until both drivers are on the grid.
grid_full() { control_query has "$(controls_file)" "Start grid (3/8)"; }
for _ in $(seq 20); do
    grid_full && break
    for guest in Ann Bob; do type_on "$guest" "/join"; done
    until_true 3 grid_full || true
done
grid_full || fail "the guests' drivers are not on the grid: $(grep -a -i "grid\|Ann\|Bob\|Hal" "$(controls_file)")"
screenshot lobby_three_connections >/dev/null
for guest in Ann Bob; do type_on "$guest" "/ready"; done
wait_for_text ready 30
click_control GO
until_true 60 in_game || fail "the host's race did not start: $(cat "$(controls_file)")"

# Every copy's trace shows the three cars at a step of the race.
cars_traced() { # <trace>: true once one traced step names three cars
    awk '$1 == "pos" { n[$2]++ } END { for (s in n) if (n[s] >= 3) found = 1; exit !found }' "$1" 2>/dev/null
}
for trace in host Ann Bob; do
    until_true 90 cars_traced "$work/$trace.trace" || fail "the race does not run on $trace's copy"
done

for guest in Ann Bob; do stop_copy "$guest" || fail "$guest ended with $?"; done
stop_program
grep -q -x "Max Conns 3" "$game/cfg.txt" || fail "the two guests were not kept: $(grep "Max Conns" "$game/cfg.txt")"
grep -q -x "MP Rules 5" "$game/cfg.txt" || fail "the two cars were not kept: $(grep "MP Rules" "$game/cfg.txt")"
exit 0
