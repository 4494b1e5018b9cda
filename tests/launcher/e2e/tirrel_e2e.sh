#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# End-to-end test of tirrel.exe under Wine, in a scratch game folder with
# stand-ins for PAL4.exe, sets.exe and varkel4.exe; then a read-only install
# blocked and unblocked in two more runs of the launcher, blocked once more
# while the game holds an archive open, and blocked and unblocked around a
# repair that writes VideoA.cpk anew (its message goes to tirrel-kept.png
# beside SCREENSHOT):
#   tirrel_e2e.sh WINE_RUN PREFIX TIRREL DRIVER GAME_STAND_IN RECORDER SCREENSHOT
# Runs in the current folder. PREFIX is a Wine prefix of this test alone: it
# gets a virtual desktop, so that Wine draws the window's frame and caption
# into the screenshot, and Chinese fallback fonts for the system's UI faces.
# Every wait is bounded; the processes it starts are ended by their ids.
set -uo pipefail

# An X server of its own, so that no other test's window lands in the picture.
if [ -z "${TIRREL_E2E_DISPLAY:-}" ]; then
  export TIRREL_E2E_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

wine_run=$1 prefix=$2 tirrel=$3 driver=$4 game_stand_in=$5 recorder=$6 screenshot=$7
work=$(pwd)/tirrel-e2e
launcher_dir=$work/仙剑四
failures=0
pids=()

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: expected [$2], got [$3]"; fi
}
wine() { timeout 60 "$wine_run" --prefix="$prefix" "$@"; }
drive() { timeout 90 "$wine_run" --prefix="$prefix" "$driver" "$@" | tr -d '\r'; }
# The Windows form of a path under the Unix root, as Wine shows it.
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
wait_file() {  # wait_file PATH SECONDS
  local i
  for ((i = 0; i < $2 * 10; i++)); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
cleanup() {
  drive close >/dev/null 2>&1
  local pid
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
  done
}
trap cleanup EXIT

# The prefix's settings, once it exists; the next start of a program then
# opens the virtual desktop.
setup_prefix() {
  local reg=$work/prefix.reg face
  {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"="Default"\n\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"Default"="800x600"\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\n'
    for face in "Tahoma" "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
      # REG_MULTI_SZ as hex(7): in a REGEDIT4 file, the text's bytes and two terminators.
      printf '"%s"=hex(7):%s\n' "$face" \
        "$(printf 'wqy-microhei.ttc,WenQuanYi Micro Hei\0\0' | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//')"
    done
  } >"$reg"
  wine reg import "$(winpath "$reg")" >/dev/null 2>&1 || echo "note: prefix settings not imported"
  local server
  server=$(dirname "$(readlink -f /usr/lib/wine/wine64)")/wineserver
  [ -x "$server" ] || server=$(command -v wineserver)
  WINEPREFIX=$prefix timeout 30 "$server" -w
}

rm -rf "$work"
mkdir -p "$launcher_dir/gamedata"
cp "$tirrel" "$launcher_dir/tirrel.exe"
cp "$game_stand_in" "$launcher_dir/PAL4.exe"
cp "$recorder" "$launcher_dir/sets.exe"
printf 'game-A' >"$launcher_dir/gamedata/VideoA.cpk"
printf 'game-B' >"$launcher_dir/gamedata/Videob.cpk"
printf 'database' >"$launcher_dir/gamedata/database.cpk"
setup_prefix

wine "$launcher_dir/tirrel.exe" &
pids+=($!)

# The window and its picture.
geometry=$(drive wait-form 30)
if [ $? -ne 0 ]; then
  fail "the launcher window did not appear: $geometry"
  exit 1
fi
read -r left top width height <<<"$geometry"
mkdir -p "$(dirname "$screenshot")"
import -window root -crop "${width}x${height}+${left}+${top}" +repage "$screenshot" &&
  echo "ok: screenshot ${width}x${height} in $screenshot" || fail "screenshot"

# Command2 without varkel4.exe: the message; with it: started, no message.
drive click Command2
check "Command2 without varkel4.exe" "找不到“varkel4.exe”！" "$(drive expect-box 10)"
cp "$recorder" "$launcher_dir/varkel4.exe"
drive click Command2
drive no-box 2 || fail "Command2 with varkel4.exe showed a message"
wait_file "$launcher_dir/varkel4-started.txt" 10 || fail "varkel4.exe was not started"
check "varkel4.exe arguments" "arguments: " "$(grep '^arguments' "$launcher_dir/varkel4-started.txt" | head -n 1)"
check "varkel4.exe shown normally" "show: 1" "$(grep '^show' "$launcher_dir/varkel4-started.txt" | head -n 1)"

drive click Command3
check "Command3 without radvideo" "找不到“radvideo.exe”！" "$(drive expect-box 10)"

drive click Command4
check "Command4" "游戏愉快^_^(by Oskren)" "$(drive expect-box 10)"

# Command1 in the game folder: block, sets.exe, PAL4.exe.
rate=$(drive refresh-rate)
drive click Command1
wait_file "$launcher_dir/sets-started.txt" 15 || fail "sets.exe was not started"
wait_file "$launcher_dir/PAL4-started.txt" 15 || fail "PAL4.exe was not opened"
check "sets.exe command line" "command line: $(winpath "$launcher_dir")\\sets.exe h800 v600 b16 f$rate" \
  "$(grep '^command line' "$launcher_dir/sets-started.txt")"
check "sets.exe hidden" "show: 0" "$(grep '^show' "$launcher_dir/sets-started.txt")"
check "PAL4.exe arguments" "arguments: 0" "$(grep '^arguments' "$launcher_dir/PAL4-started.txt")"
check "PAL4.exe working folder" "folder: $(winpath "$launcher_dir")" \
  "$(grep '^folder' "$launcher_dir/PAL4-started.txt")"
for f in VideoA.cpk Videob.cpk; do
  check "$f is a copy of database.cpk" "database" "$(cat "$launcher_dir/gamedata/$f")"
done
check "VideoA.cpk.bak" "game-A" "$(cat "$launcher_dir/gamedata/VideoA.cpk.bak")"
check "Videob.cpk.bak" "game-B" "$(cat "$launcher_dir/gamedata/Videob.cpk.bak")"

# The display watch: the game's window is there; five seconds later either
# the success captions (the screen took 16 bits) or F1 and the end.
outcome=$(drive wait-outcome 30)
echo "display watch: $outcome"
case "$outcome" in
  "caption: >加速成功>> / >加速成功>> / disabled") echo "ok: success captions" ;;
  "box: 显示加速失败！请退出游戏后再次启动本程序，重试一次..")
    drive wait-gone 10 && echo "ok: F1, then the launcher ended" || fail "the launcher did not end after F1" ;;
  "box: 无法把显示模式切换为800×600、16位色（"*"）！显示加速失败，请退出游戏后再次启动本程序，重试一次..")
    drive wait-gone 10 && echo "ok: the refused mode change said why, then the launcher ended" ||
      fail "the launcher did not end after the refused mode change" ;;
  *) fail "display watch: $outcome" ;;
esac

# A read-only install, as copied from a disc. Each start is a new run of the
# launcher, since Command1 stays disabled after a start.
gamedata=$launcher_dir/gamedata
# Every file of gamedata as name=bytes, in a fixed order.
gamedata_state() {
  local f out=
  for f in $(cd "$gamedata" && LC_ALL=C ls); do out+="$f=$(cat "$gamedata/$f") "; done
  echo "${out% }"
}
# The read-only files of gamedata as Windows sees them.
read_only_files() { drive list-read-only "$(winpath "$gamedata")" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'; }
close_launcher() {  # close_launcher WHAT
  drive close >/dev/null
  drive wait-gone 15 >/dev/null || fail "$1: the launcher did not close"
}
# start_with WHAT CHECK1: a new launcher, Check1 set to CHECK1, Command1
# clicked; returns once the game has been opened.
start_with() {
  local what=$1 want=$2 i
  rm -f "$launcher_dir/PAL4-started.txt" "$launcher_dir/sets-started.txt"
  wine "$launcher_dir/tirrel.exe" &
  pids+=($!)
  drive wait-form 30 >/dev/null || { fail "$what: the launcher window did not appear"; return 1; }
  for ((i = 0; i < 20; i++)); do
    [ "$(drive value Check1)" == "$want" ] && break
    drive click Check1
    sleep 0.2
  done
  check "$what: Check1" "$want" "$(drive value Check1)"
  drive click Command1
  if ! wait_file "$launcher_dir/PAL4-started.txt" 15; then
    fail "$what: the game was not opened; box: $(drive expect-box 1)"
    return 1
  fi
}
# Lets the display watch settle (success captions, or F1 and the end) and
# closes the launcher and the stand-in game.
finish() {
  local outcome
  outcome=$(drive wait-outcome 30)
  case "$outcome" in caption:* | box:*) ;; *) fail "$1: display watch: $outcome" ;; esac
  close_launcher "$1"
}

blocked="VideoA.cpk=database VideoA.cpk.bak=game-A Videob.cpk=database Videob.cpk.bak=game-B database.cpk=database"
unblocked="VideoA.cpk=game-A Videob.cpk=game-B database.cpk=database"
close_launcher "first start"
rm -f "$gamedata"/*
printf 'game-A' >"$gamedata/VideoA.cpk"
printf 'game-B' >"$gamedata/Videob.cpk"
printf 'database' >"$gamedata/database.cpk"
drive read-only "$(winpath "$gamedata/VideoA.cpk")" "$(winpath "$gamedata/Videob.cpk")" \
  "$(winpath "$gamedata/database.cpk")" || fail "the archives could not be made read-only"
check "read-only install" "VideoA.cpk Videob.cpk database.cpk" "$(read_only_files)"

# Blocking keeps the attribute on the game's archives, not on the copies.
start_with "read-only block" 1
check "read-only block: files" "$blocked" "$(gamedata_state)"
check "read-only block: read-only files" "VideoA.cpk.bak Videob.cpk.bak database.cpk" "$(read_only_files)"
finish "read-only block"

# Copies that an earlier launcher left read-only are unblocked all the same,
# and the game's archives come back with their attribute.
drive read-only "$(winpath "$gamedata/VideoA.cpk")" "$(winpath "$gamedata/Videob.cpk")" ||
  fail "the copies could not be made read-only"
start_with "unblock of read-only copies" 0
check "unblock of read-only copies: files" "$unblocked" "$(gamedata_state)"
check "unblock of read-only copies: read-only files" "VideoA.cpk Videob.cpk database.cpk" "$(read_only_files)"
finish "unblock of read-only copies"

# The game still running holds Videob.cpk: the block is undone, and the
# message says why, in the launcher's words.
rm -f "$work/release"
timeout 90 "$wine_run" --prefix="$prefix" "$driver" hold "$(winpath "$gamedata/Videob.cpk")" \
  "$(winpath "$work/release")" 60 >"$work/hold.txt" 2>&1 &
holder=$!
pids+=($holder)
for ((i = 0; i < 300; i++)); do grep -q held "$work/hold.txt" 2>/dev/null && break; sleep 0.1; done
grep -q held "$work/hold.txt" || fail "Videob.cpk could not be held open: $(cat "$work/hold.txt")"
rm -f "$launcher_dir/PAL4-started.txt"
wine "$launcher_dir/tirrel.exe" &
pids+=($!)
drive wait-form 30 >/dev/null || fail "block while in use: the launcher window did not appear"
check "block while in use: Check1" 1 "$(drive value Check1)"
drive click Command1
check "block while in use: message" \
  "无法屏蔽动画：“$(winpath "$gamedata")\Videob.cpk”无法修改（文件正被其他程序使用，可能游戏还在运行，请先退出游戏）！游戏文件已恢复原样，游戏将在不屏蔽动画的情况下启动。" \
  "$(drive expect-box 15)"
wait_file "$launcher_dir/PAL4-started.txt" 15 || fail "block while in use: the game was not opened"
touch "$work/release"
wait "$holder" || fail "block while in use: the file was not let go"
check "block while in use: files" "$unblocked" "$(gamedata_state)"
check "block while in use: read-only files" "VideoA.cpk Videob.cpk database.cpk" "$(read_only_files)"
finish "block while in use"

# A repair of the game writes VideoA.cpk anew while the animations are
# blocked: the unblock keeps it, keeps the archive from before the block
# beside it, and says so; every file's bytes are still there.
start_with "block before a repair" 1
check "block before a repair: files" "$blocked" "$(gamedata_state)"
finish "block before a repair"
printf 'repaired-A' >"$gamedata/VideoA.cpk"
rm -f "$launcher_dir/PAL4-started.txt"
wine "$launcher_dir/tirrel.exe" &
pids+=($!)
drive wait-form 30 >/dev/null || fail "unblock after a repair: the launcher window did not appear"
for ((i = 0; i < 20; i++)); do
  [ "$(drive value Check1)" == 0 ] && break
  drive click Check1
  sleep 0.2
done
drive click Command1
# The message in the picture (the box is up within the three seconds; what it
# says is checked below, by its text).
sleep 3
import -window root "$(dirname "$screenshot")/tirrel-kept.png" ||
  echo "note: no screenshot of the message"
check "unblock after a repair: message" \
  "恢复动画时发现“$(winpath "$gamedata")\VideoA.cpk”已经不是本程序放入的副本（可能是游戏修复或更新后写入的新文件），本程序保留了它，没有删除。屏蔽动画前备份的旧文件也没有删除，已改名为“$(winpath "$gamedata")\VideoA.cpk.before-block.bak”。" \
  "$(drive expect-box 15)"
wait_file "$launcher_dir/PAL4-started.txt" 15 || fail "unblock after a repair: the game was not opened"
check "unblock after a repair: files" \
  "VideoA.cpk=repaired-A VideoA.cpk.before-block.bak=game-A Videob.cpk=game-B database.cpk=database" \
  "$(gamedata_state)"
finish "unblock after a repair"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
