# Helpers for the multiplayer end-to-end tests (sourced after game_copy.bash):
# copies of the program that talk over 127.0.0.1, each in its own game
# folder, with its terminal output in $work/<name>.out and its standard input
# a pipe the test types into. Every wait polls a log against a deadline.

declare -A copy_pids=() copy_inputs=()

# The data folders a copy without graphics, sound or AI drivers never reads
# (make_game_copy "$1" "${net_unread_data[@]}"), and the converted skins,
# which a copy's intro makes again when they are missing (give_host_skins).
net_unread_data=(pic sound ogg knw skins_dds)

# give_host_skins <build folder> <game folder>: the skins the content kit
# converted, so the copy's intro has none to convert (guest copies made
# after it by another_game_copy have them too). Converting them all takes
# seconds (a minute on a loaded machine), and meanwhile a guest's join waits
# on its real-clock time-outs for store frames the intro does not run.
give_host_skins() {
    cp -r --preserve=timestamps "$1/game/data/skins_dds/." "$2/data/skins_dds/"
}

# copy_texts <game folder>: the text of each deb.log line, after its time stamp.
copy_texts() {
    cut -c17- "$1/deb.log" 2>/dev/null || true
}

# copy_wait <game folder> <text> [seconds]: until a deb.log line holds the text (60 s).
# The log is read as it stands (no time stamp holds a message's text), and
# more rarely as the wait grows: a race's minutes of waiting for its results
# cost the shell a process a second, not three every tenth of one.
copy_wait() {
    local deadline=$((SECONDS + ${3:-60})) pause=0.1 started=$SECONDS
    while [ $SECONDS -lt "$deadline" ]; do
        if grep -q -F -- "$2" "$1/deb.log" 2>/dev/null; then return 0; fi
        [ $((SECONDS - started)) -ge 5 ] && pause=1
        sleep "$pause"
    done
    echo "deb.log of $(basename "$1") never said: $2" >&2
    return 1
}

# terminal_wait <name> <text> [seconds]: until the copy's terminal shows a line holding the text (60 s).
terminal_wait() {
    local deadline=$((SECONDS + ${3:-60}))
    while [ $SECONDS -lt "$deadline" ]; do
        if grep -q -F -- "$2" "$work/$1.out"; then return 0; fi
        sleep 0.1
    done
    echo "the terminal of $1 never said: $2" >&2
    return 1
}

# copy_count <game folder> <text>: how many deb.log lines hold the text.
copy_count() {
    copy_texts "$1" | grep -c -F -- "$2" || true
}

# another_game_copy <name>: a copy of $game at $work/<name>, its own runtime folder ready.
another_game_copy() {
    cp -r --preserve=timestamps "$game" "$work/$1" # converted skins stay up to date
    mkdir -p "$work/$1-run"
    chmod 700 "$work/$1-run"
}

# start_copy <name> <game folder> <option>...: starts the program there.
start_copy() {
    local name=$1 folder=$2 input="$work/$1.in" fd run="$XDG_RUNTIME_DIR"
    shift 2
    [ -d "$work/$name-run" ] && run="$work/$name-run"
    mkfifo "$input"
    exec {fd}<>"$input" # held open, so the program's input ends only when the test closes it
    copy_inputs[$name]=$fd
    (cd "$folder" && XDG_RUNTIME_DIR="$run" exec ./quivra "$@" <"$input" >"$work/$name.out" 2>&1) &
    copy_pids[$name]=$!
}

# type_on <name> <line>: a line typed on the copy's terminal.
type_on() {
    printf '%s\n' "$2" >&"${copy_inputs[$1]}"
}

# stop_copy <name>: SIGTERM, then its exit status (the function's own).
stop_copy() {
    local pid=${copy_pids[$1]} status=0
    kill -TERM "$pid"
    wait "$pid" || status=$?
    unset "copy_pids[$1]"
    return $status
}

# wait_copy <name>: the exit status of a copy that ends by itself.
wait_copy() {
    local pid=${copy_pids[$1]} status=0
    wait "$pid" || status=$?
    unset "copy_pids[$1]"
    return $status
}

# stop_copies: ends whatever still runs (the tests' exit trap).
stop_copies() {
    local name
    for name in "${!copy_pids[@]}"; do kill -KILL "${copy_pids[$name]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
}

# host_port <game folder>: the port a host started there listens on.
host_port() {
    copy_wait "$1" "host : listening on 127.0.0.1:" 30 || return 1
    copy_texts "$1" | sed -n 's/^host : listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' | head -n 1
}
