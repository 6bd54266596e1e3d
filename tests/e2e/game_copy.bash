# Helpers for the end-to-end tests (sourced, not run): each test runs the
# program in its own copy of the game folder, with its own runtime folder, so
# it leaves the build's game folder as it was and meets no running copy of
# the user's.

# The settings every game copy starts with (write_cfg): no first run, and the
# intro loads no track. Its load takes seconds under the software renderer and
# the screens load the track they need; first_race.sh's second start clears
# the option to see the intro load the kept track.
game_copy_settings=("Welcome Z 0" "Editor Options 4")

# write_cfg [line]...: the copy's cfg.txt, the settings above and then these.
write_cfg() {
    printf '%s\n' "${game_copy_settings[@]}" "$@" >"$game/cfg.txt"
}

# make_game_copy <build folder> [data folder]...: sets $work (removed on exit)
# and $game, with write_cfg's cfg.txt. The data folders named after the build
# folder stay empty.
make_game_copy() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    game="$work/game"
    mkdir -p "$game"
    cp "$1/game/quivra" "$game/"
    mkdir "$game/data"
    local entry
    while IFS= read -r -d '' entry; do
        if [[ " ${*:2} " == *" $(basename "$entry") "* ]]; then
            mkdir "$game/data/$(basename "$entry")"
        else
            cp -r --preserve=timestamps "$entry" "$game/data/" # skins stay up to date
        fi
    done < <(find "$1/game/data" -mindepth 1 -maxdepth 1 -print0)
    write_cfg
    mkdir -p "$work/run"
    chmod 700 "$work/run"
    export XDG_RUNTIME_DIR="$work/run"
    use_python_interpreter
}

# Puts python3's own interpreter first on the PATH: where python3 is a version
# manager's shim, each call through it starts dozens of shell processes (a
# fifth of a display test's CPU time, its checks calling Python fifty times).
use_python_interpreter() {
    local interpreter
    interpreter=$(python3 -c 'import sys; print(sys.executable)') && [ -n "$interpreter" ] || return 0
    mkdir -p "$work/bin"
    ln -sf "$interpreter" "$work/bin/python3"
    export PATH="$work/bin:$PATH"
}

# match_golden <shot.bmp> <name>: true when the picture matches
# tests/goldens/<name>.png (scripts/golden.py's tolerance); with
# QV_UPDATE_GOLDENS=1 (scripts/update-goldens) it writes the golden instead.
match_golden() {
    local golden
    golden="$(dirname "${BASH_SOURCE[0]}")/../goldens/$2.png"
    if [ "${QV_UPDATE_GOLDENS:-}" = 1 ]; then
        python3 "$(dirname "${BASH_SOURCE[0]}")/../../scripts/golden.py" write "$1" "$golden"
    else
        python3 "$(dirname "${BASH_SOURCE[0]}")/../../scripts/golden.py" compare "$1" "$golden" >/dev/null
    fi
}

# write_autoexec <line>...: the entry screen's script, one line per argument.
write_autoexec() {
    mkdir -p "$game/data/script"
    printf '%s\n' "$@" >"$game/data/script/autoexec.qvr"
}

# The text of every deb.log line, after its 16-character time stamp.
log_texts() {
    cut -c17- "$game/deb.log"
}

# The log lines that name a start-up or shutdown step, in order. The list
# holds every step, those that need graphics or a driver too.
step_lines() {
    log_texts | grep -x -F \
        -e "QVR : 0.5Z18" -e "timer resolution 1 ms" -e "read config" -e "get command line" \
        -e "preinit d3d" -e "load bans" -e "load font" -e "create english file" -e "load language" \
        -e "initialisations" -e "human system" -e "tables" -e "helmet" -e "controllers" \
        -e "load objects" -e "default light map" -e "start intro" -e "init sound" \
        -e "end of initialisation" -e "shutting down" -e "free objects" -e "free languages" \
        -e "free controllers" -e "clear light map" -e "close sound" -e "close TrackIR" \
        -e "free humans" -e "free font" -e "free helmet" -e "free host list" -e "kill graphics" \
        -e "save calibrations" -e "save controls" -e "save views" -e "save config" -e "free mouse" -e "EXIT"
}

# wait_for_log <text>: waits up to 20 s for a deb.log line with that text.
wait_for_log() {
    for _ in $(seq 200); do
        if [ -f "$game/deb.log" ] && log_texts | grep -q -x -F "$1"; then return 0; fi
        sleep 0.1
    done
    echo "deb.log never said: $1" >&2
    return 1
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run_in_game <expected exit code> <env>... -- <command>...: runs the command
# in the game copy on half-second passes of the virtual clock, without
# message boxes or sound, and fails unless it ends with that code. Its
# output is left in $output.
run_in_game() {
    local expected=$1 status=0 envs=()
    shift
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    output=$(cd "$game" && env QV_VIRTUAL_CLOCK_MS=500 QV_NO_MESSAGE_BOXES=1 QV_AUDIO=null "${envs[@]}" \
        timeout 600 "$@" 2>&1) || status=$?
    [ "$status" -eq "$expected" ] || fail "$*: exit code $status, not $expected: $output"
}
