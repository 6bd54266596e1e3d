#!/usr/bin/env bash
# A signed update as a person takes it: the master stand-in offers a release
# whose files and signed manifest lie on a web server on 127.0.0.1. Without
# "Source " and "Key " in update_cfg.txt the program asks for no offers. With
# them the host list's update check reports the program's files and the
# update screen opens, asking the master for each further file and mirror
# record; "start download" skips the file already
# present, takes the mirror's file from the mirror and the file the mirror
# lacks from the source, hands over to qvr_restart and quits; the restarter
# puts the files in place and starts the program again. An offer the master
# leaves unfinished, a tampered file, a wrong signature, a file the manifest
# does not list and a name leaving the game folder are each refused with
# their message, and nothing is replaced. Screenshots go to build/test-images/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/game_copy.bash"
source "$here/real_window.bash"
source "$here/master_standin.bash"
run_in_display "$@"
make_game_copy "$1"
cp "$1/game/qvr_restart" "$game/"
standin="$1/game/quivra-master"
printf '8 Browser browsepw\n' >"$work/users"
pids=()
restarted=
# The restarted program may still be writing in the game copy as it ends: it is waited for.
trap 'end_program; for p in "${pids[@]}" $restarted; do kill "$p" 2>/dev/null || true; done
      for p in $restarted; do timeout 20 tail --pid="$p" -f /dev/null || true; done; rm -rf "$work"' EXIT

# The release: data/present.txt is here already, data/mirrored.txt is on the
# mirror, data/fallback.txt only at the source.
www="$work/www"
mkdir -p "$www/src/data" "$www/mirror/data" "$game/data"
printf 'already here\n' >"$game/data/present.txt"
cp "$game/data/present.txt" "$www/src/data/present.txt"
printf 'the mirrored file\n' >"$www/src/data/mirrored.txt"
cp "$www/src/data/mirrored.txt" "$www/mirror/data/mirrored.txt"
printf 'the file only the source has\n' >"$www/src/data/fallback.txt"
release=(data/present.txt data/mirrored.txt data/fallback.txt)
: >"$www/src/manifest"
for name in "${release[@]}"; do
    echo "$(sha256sum <"$www/src/$name" | cut -c1-64) $(stat -c %s "$www/src/$name") $name" >>"$www/src/manifest"
done
openssl genpkey -algorithm ed25519 -out "$work/release.pem" 2>/dev/null
sign_manifest() {
    openssl pkeyutl -sign -inkey "$work/release.pem" -rawin -in "$www/src/manifest" -out "$www/src/manifest.sig"
}
sign_manifest
public_key=$(openssl pkey -in "$work/release.pem" -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \n')

# The checksum offers carry: the MSB-first CRC over 0x04C11DB7, its first
# four bytes taken inverted as the start value.
offer_crc() {
    python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
table = []
for i in range(256):
    entry = i << 24
    for _ in range(8):
        entry = ((entry << 1) ^ 0x04C11DB7 if entry & 0x80000000 else entry << 1) & 0xFFFFFFFF
    table.append(entry)
crc = ~int.from_bytes(data[:4], "big") & 0xFFFFFFFF
for byte in data[4:]:
    crc = table[crc >> 24] ^ (((crc << 8) & 0xFFFFFFFF) | byte)
print("%08x" % (~crc & 0xFFFFFFFF))' "$1"
}

python3 -u -c '
import http.server, socketserver, sys, os
os.chdir(sys.argv[1])
server = socketserver.TCPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$www" >"$work/port" 2>"$work/server.log" &
pids+=($!)
until_true 60 test -s "$work/port" || fail "the web server did not start"
http_port=$(head -1 "$work/port")

start_master
echo "mirror 127.0.0.1:$http_port/mirror/ Mirror Nowhere" >&"$master_in"
for name in "${release[@]}"; do
    echo "update $name $(stat -c %s "$www/src/$name") $(offer_crc "$www/src/$name") 1" >&"$master_in"
done
wait_for_master "update : file data/fallback.txt"
write_cfg "Master Server 127.0.0.1" "Master Port $master_port" "Online Name Browser" "Online Pass browsepw"

open_host_list() {
    start_program /player=Tester
    wait_for_screen entry
    click_control Multiplayer
    wait_for_text "Window while connecting :"
    click_control "Display list of hosts"
}

# A first file record as the master's whole answer to a list login.
file_record_hex() { # <count> <name> <size>
    python3 -c '
import struct, sys
record = bytearray(136)
record[0:4] = b"AUI\0"
record[9] = int(sys.argv[1])
record[11] = 1
name = sys.argv[2].encode()
record[80:80 + len(name)] = name
record[120] = ord("R")
struct.pack_into("<II", record, 128, int(sys.argv[3]), 0)
print(record.hex())' "$@"
}

# The update screen refuses the offer with `message` when "start download" is clicked.
refused_with() {
    open_host_list
    wait_for_text "A new update is available" 40
    click_control "start download"
    wait_for_text "$1" 60
}

# Nothing of the release is in place and nothing was handed to the restarter.
nothing_replaced() {
    [ ! -e "$game/data/fallback.txt" ] && [ ! -e "$game/data/mirrored.txt" ] || fail "a file was replaced"
    [ ! -e "$game/qvr_restart.bin" ] || fail "a refused update was handed to the restarter"
}

# Without a signed source the master hears Update 0 and offers nothing.
open_host_list
wait_for_master "update : not offered, Update 0"
wait_for_master "login : 0 Browser accepted"
control_query has "$(controls_file)" "A new update is available" && fail "an update screen without a signed source"
stop_program
[ ! -e "$game/update" ] || fail "something was fetched without a signed source"

printf 'Source http://127.0.0.1:%s/src/\nKey %s\n' "$http_port" "$public_key" >"$game/update_cfg.txt"

# A master that announces two files and then falls silent: after 20 s without
# a record the link closes and the screen says so; the list is fetched again.
# (The program's clock moves 100 ms a frame here.)
echo "raw list $(file_record_hex 2 data/fallback.txt 29)" >&"$master_in"
virtual_clock_ms=100 open_host_list
wait_for_text "A new update is available" 40
wait_for_text "Did not receive automatic update information" 60
screenshot update_no_offer >/dev/null
click_control OK
wait_for_master "login : 0 Browser accepted" 2
stop_program

# A tampered file: refused with its message, nothing staged or replaced. The
# master sent each record when asked: two files and one mirror after the first.
cp "$www/src/data/fallback.txt" "$work/fallback.txt"
printf 'the file only the sourcf has\n' >"$www/src/data/fallback.txt"
refused_with "Downloaded file does not match the signed list"
screenshot update_refused >/dev/null
# The update check's exchange: the local files asked for one at a time, then
# the offer, its further records only when asked.
[ "$(grep -E "^login : 6|^update" "$work/master.log" | tail -n 7 | sed 's/ [0-9]*$//' | tr '\n' ,)" = \
    "login : 6 Browser accepted,update check : local quivra,update check : local qvr_restart,update : offered 3 files, 1 mirrors,update : AUI asked,update : AUI asked,update : MIR asked," ] ||
    fail "master log: $(cat "$work/master.log")"
nothing_replaced
stop_program
cp "$work/fallback.txt" "$www/src/data/fallback.txt"

# A wrong signature, a file the manifest does not list, a name leaving the folder.
cp "$www/src/manifest.sig" "$work/manifest.sig"
openssl genpkey -algorithm ed25519 -out "$work/other.pem" 2>/dev/null
openssl pkeyutl -sign -inkey "$work/other.pem" -rawin -in "$www/src/manifest" -out "$www/src/manifest.sig"
refused_with "Update is not signed"
nothing_replaced
stop_program
cp "$work/manifest.sig" "$www/src/manifest.sig"
printf 'not in the manifest\n' >"$www/src/data/extra.txt"
echo "raw list $(file_record_hex 1 data/extra.txt 20)" >&"$master_in"
refused_with "Update is not signed"
[ ! -e "$game/data/extra.txt" ] && [ ! -e "$game/update/data/extra.txt" ] || fail "an unlisted file was fetched"
stop_program
rm -rf "$game/update"
echo "raw list $(file_record_hex 1 ../outside.txt 20)" >&"$master_in"
refused_with "Update is not signed"
grep -q "update : offer refused, name not allowed" "$game/deb.log" || fail "deb.log: $(tail -5 "$game/deb.log")"
[ ! -e "$game/../outside.txt" ] && [ ! -e "$game/update" ] || fail "a refused offer was fetched"
stop_program

# An offer longer than the screen: 12 of its 13 files and 10 of its 11
# mirrors show, the wheel over each list brings the rest.
wheel_over() {
    local x0 y0 x1 y1
    read -r x0 y0 x1 y1 < <(control_query rect "$(controls_file)" "$1")
    xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 5 click 5 click 5
    next_frames
}
echo "update-clear" >&"$master_in"
for i in $(seq -w 1 13); do echo "update data/f$i.txt 10 0 1" >&"$master_in"; done
for i in $(seq -w 1 11); do echo "mirror m$i.example/ Site$i Country$i" >&"$master_in"; done
wait_for_master "update : mirror m11.example/"
open_host_list
wait_for_text Site10 40
screenshot update_long_offer >/dev/null
for hidden in "data/f13.txt  0 KB" Site11; do
    control_query has "$(controls_file)" "$hidden" && fail "$hidden shows before scrolling"
done
wheel_over "data/f01.txt  0 KB"
wheel_over Site01
wait_for_text "data/f13.txt  0 KB"
wait_for_text Site11
control_query has "$(controls_file)" "data/f01.txt  0 KB" && fail "the file list did not scroll"
screenshot update_long_offer_scrolled >/dev/null
stop_program
echo "update-clear" >&"$master_in"
echo "mirror 127.0.0.1:$http_port/mirror/ Mirror Nowhere" >&"$master_in"
for name in "${release[@]}"; do
    echo "update $name $(stat -c %s "$www/src/$name") $(offer_crc "$www/src/$name") 1" >&"$master_in"
done
wait_for_master "update : file data/fallback.txt" 2

# The signed release: fetched, handed over, applied, the program started again.
served_before=$(wc -l <"$work/server.log")
open_host_list
wait_for_text "A new update is available" 40
wait_for_text "start download"
screenshot update_screen >/dev/null
click_control "start download"
until_true 120 eval '! program_running' || fail "the program did not quit for the restarter: $(tail -5 "$work/out")"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "exit code $status: $(tail -20 "$work/out")"
until_true 60 grep -q "^restarter : started " "$game/update.log" 2>/dev/null ||
    fail "the restarter did not start the program: $(cat "$game/update.log" 2>/dev/null)"
grep -q "^restarter : replaced 2 files$" "$game/update.log" || fail "update.log: $(cat "$game/update.log")"
requests=$(tail -n +$((served_before + 1)) "$work/server.log" | grep -o '"GET [^ ]*' | cut -c6- | tr '\n' ' ')
[ "$requests" = "/src/manifest /src/manifest.sig /mirror/data/mirrored.txt /mirror/data/fallback.txt /src/data/fallback.txt " ] ||
    fail "requests: $requests"
for name in data/mirrored.txt data/fallback.txt; do
    cmp -s "$www/src/$name" "$game/$name" || fail "$name is not the release's"
done
[ ! -e "$game/update" ] && [ ! -e "$game/qvr_restart.bin" ] || fail "the staging was left behind"
restarted=$(pgrep -f -x "$game/quivra" || true)
[ -n "$restarted" ] || fail "the program is not running again"
until_true 60 find_window || fail "the restarted program has no window"
exit 0
