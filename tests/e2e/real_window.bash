# Helpers for end-to-end tests that use the program as a person does (sourced
# after game_copy.bash): the game copy runs in a window on Xvfb with Mesa's
# software renderer; keys, typing and clicks go through XTEST (xdotool, never
# its --window for keys, which sends synthetic events); the program writes
# its controls to a file after every frame (QV_CONTROL_LIST), so clicks land
# where a control is drawn and waits poll that file, deb.log and the process
# with deadlines, never a fixed sleep. Screenshots are taken with Ctrl+S and
# kept as PNG files in build/test-images/ to be looked at.
#
#   run_in_display "$@"      first thing in the test: runs the test again inside
#                            its own Xvfb (1024 x 768 x 24 unless $display_screen says
#                            otherwise, with_display) unless it is inside already
#   start_program [option]   starts the game copy; sets $program_pid and $window
#                            (the virtual clock takes $virtual_clock_ms a pass, 10 unless set,
#                            0 the real clock;
#                            the sound goes to $audio_output, QV_AUDIO's value, null unless set)
#   stop_program             SIGTERM, and the exit code must be 0
#   wait_for_exit            the program ends by itself within 20 s with exit code 0
#   wait_for_control <text>  a clickable control showing exactly <text> (20 s)
#   click_control <text> [button]   a click at its centre (3: the right button)
#   wait_for_screen <name> [seconds]  the current screen's name in the control list (20 s)
#   wait_for_text <text>     any control or message line shows exactly <text>
#   wait_frames <n>          n more frames drawn (game time passes)
#   press <key>...           xdotool key names ("ctrl+3", "Return", "slash")
#   type_text <text>         typed with 30 ms between keys
#   screenshot <name> [key]  build/test-images/<name>.png; prints its path (key: "s"
#                            while Ctrl is held down already, else Ctrl+S)

here_real_window=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

run_in_display() {
    if [ -z "${QV_IN_TEST_DISPLAY:-}" ]; then
        QV_IN_TEST_DISPLAY=1 exec "$here_real_window/with_display" -s "-screen 0 ${display_screen:-1024x768x24}" \
            bash "$0" "$@"
    fi
}

controls_file() { echo "$work/controls.txt"; }

# The waits poll many times a second while the program draws: a poll starts
# no process where a builtin serves, since every start costs the CPU the
# program's frames need. pause_poll waits 50 ms in a read that times out on
# a pipe no one writes to.
pause_poll() {
    if [ -z "${poll_pipe_fd:-}" ]; then
        [ -p "$work/poll-pipe" ] || mkfifo "$work/poll-pipe"
        exec {poll_pipe_fd}<>"$work/poll-pipe"
    fi
    read -r -t 0.05 -u "$poll_pipe_fd" _ || true
}

# until <seconds> <command>...: true once the command succeeds, false at the deadline.
until_true() {
    local deadline=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $deadline ]; do
        if "$@"; then return 0; fi
        program_running || { echo "the program ended: $(tail -5 "$work/out" 2>/dev/null)" >&2; return 1; }
        pause_poll
    done
    return 1
}

# read_header: the control list's first line ("controls", frame, game ms,
# width, height, screen, in game) into the array $header.
read_header() {
    header=()
    IFS=$'\t' read -r -a header <"$work/controls.txt" 2>/dev/null || true
}

program_running() { [ -z "${program_pid:-}" ] || kill -0 "$program_pid" 2>/dev/null; }

# control_query find|rect|has|texts <file> <text or kind>: the control list read
# with awk (polled often: no interpreter to start); mean and count of a
# screenshot's pixels with control_list.py.
control_query() {
    case "$1" in
    find) awk -F'\t' -v t="$3" 'NR > 1 && $7 == t && $6 == 1 { print int(($2 + $4) / 2), int(($3 + $5) / 2); found = 1; exit }
                                END { exit !found }' "$2" ;;
    rect) awk -F'\t' -v t="$3" 'NR > 1 && $7 == t { print $2, $3, $4, $5; found = 1; exit } END { exit !found }' "$2" ;;
    has) awk -F'\t' -v t="$3" 'NR > 1 && $7 == t { found = 1; exit } END { exit !found }' "$2" ;;
    texts) awk -F'\t' -v k="$3" 'NR > 1 && $1 == k { print $7 }' "$2" ;;
    *) python3 "$here_real_window/control_list.py" "$@" ;;
    esac
}

# box_is <text> <x0> <y0> <x1> <y1>: the control's box lies within 2 pixels of that one.
box_is() {
    local x0 y0 x1 y1 got want pair
    read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "$1")
    for pair in "$x0 $2" "$y0 $3" "$x1 $4" "$y1 $5"; do
        read -r got want <<<"$pair"
        [ $((got - want)) -ge -2 ] && [ $((got - want)) -le 2 ] || return 1
    done
}

find_window() {
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quivra$' 2>/dev/null | head -1)
    [ -n "$window" ]
}

start_program() {
    rm -f "$game/deb.log" "$(controls_file)"
    (cd "$game" && exec env LIBGL_ALWAYS_SOFTWARE=1 QV_AUDIO="${audio_output:-null}" QV_NO_MESSAGE_BOXES=1 QV_VIRTUAL_CLOCK_MS="${virtual_clock_ms:-10}" \
        QV_CONTROL_LIST="$(controls_file)" ./quivra "$@") >"$work/out" 2>&1 &
    program_pid=$!
    # The hidden window the graphics probe with comes and goes first: the shown one is wanted,
    # and a search that meets a window being destroyed is tried again.
    window=
    until_true 60 find_window || fail "no window: $(cat "$work/out")"
    xdotool windowfocus "$window"
    until_true 60 test -s "$(controls_file)" || fail "no control list"
}

# For the test's EXIT trap: the program ended (killed when still running).
end_program() {
    [ -n "${program_pid:-}" ] || return 0
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
}

stop_program() {
    kill -TERM "$program_pid"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=
    [ "$status" -eq 0 ] || fail "exit code $status after SIGTERM: $(tail -20 "$work/out")"
}

wait_for_exit() {
    local deadline=$((SECONDS + 20))
    while program_running; do
        [ $SECONDS -lt $deadline ] || fail "the program did not end: $(tail -5 "$work/out")"
        pause_poll
    done
    local status=0
    wait "$program_pid" || status=$?
    program_pid=
    [ "$status" -eq 0 ] || fail "exit code $status: $(tail -20 "$work/out")"
}

# The frame number of the control list.
frame_number() {
    read_header
    echo "${header[1]:-}"
}
frame_reached() {
    read_header
    [ "${header[1]:-0}" -ge "$1" ]
}

wait_frames() {
    read_header
    local until=$((${header[1]:-0} + $1))
    until_true 60 frame_reached $until || fail "no frames drawn"
}

# Waits until the program has drawn two more frames (what a key did shows).
next_frames() { wait_frames 2; }

wait_for_control() {
    until_true 20 control_query find "$(controls_file)" "$1" >/dev/null || fail "no control '$1': $(cat "$(controls_file)")"
}

current_screen() {
    read_header
    echo "${header[5]:-}"
}
screen_is() {
    read_header
    [ "${header[5]:-}" = "$1" ]
}

wait_for_screen() { # <name> [seconds, 20 unless given]
    until_true "${2:-20}" screen_is "$1" || fail "screen is $(current_screen), not $1"
}

# wait_for_text <text>: a control or message line shows exactly <text>.
wait_for_text() { # <text> [seconds, 20 unless given]
    until_true "${2:-20}" control_query has "$(controls_file)" "$1" || fail "nothing shows '$1': $(cat "$(controls_file)")"
}

click_control() {
    wait_for_control "$1"
    local xy
    xy=$(control_query find "$(controls_file)" "$1")
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove --window "$window" $xy click "${2:-1}"
    next_frames
}

press() {
    xdotool key --delay 30 "$@"
    next_frames
}

type_text() {
    xdotool type --delay 30 "$1"
    next_frames
}

# typed <line>: the line through the chat line, as a person types it,
# chat_gap_frames (6 unless a script sets more) after the last one.
typed() {
    wait_frames "${chat_gap_frames:-6}"
    press t
    type_text "$1"
    press Return
}

# True while a race runs (the game session), with or without a screen over it.
in_game() {
    read_header
    [ "${header[6]:-}" = 1 ]
}

# The game's clock in milliseconds.
game_ms() {
    read_header
    echo "${header[2]:-}"
}

# click_on <text>: a click at the centre of a control showing <text>, clickable or not
# (a label over a clickable box).
click_on() {
    until_true 20 control_query rect "$(controls_file)" "$1" >/dev/null || fail "nothing shows '$1'"
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "$1")
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
    next_frames
}
# The number of screenshots in the game copy, in $shot_count (a glob: no process started).
count_shots() {
    local shots=("$game/data/shots"/*.bmp)
    [ -e "${shots[0]}" ] || shots=()
    shot_count=${#shots[@]}
}
more_shots_than() {
    count_shots
    [ "$shot_count" -gt "$1" ]
}
screenshot() {
    local shots="$game/data/shots" before
    count_shots
    before=$shot_count
    xdotool key "${2:-ctrl+s}"
    until_true 30 more_shots_than "$before" || fail "no screenshot $1"
    local shot images
    shot=$(ls -t "$shots"/*.bmp | head -1)
    until_true 10 test -s "$shot"
    images="${QV_TEST_IMAGES:-$here_real_window/../../build/test-images}"
    mkdir -p "$images"
    python3 "$here_real_window/../../scripts/golden.py" write "$shot" "$images/$1.png" >/dev/null
    echo "$images/$1.png"
}

# latest_shot_after <name>: a screenshot kept as <name>.png; prints the BMP it came from.
latest_shot_after() {
    screenshot "$1" >/dev/null
    echo "$game/data/shots/$(ls -t "$game/data/shots" | head -1)"
}
