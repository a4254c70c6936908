#!/usr/bin/env bash
# ORMVIEW in a real window under Xvfb: a program started from the browser shows in ORMVIEW's own
# window (exactly one window of the pack the whole time, never moved or resized), leaves its
# last text for the key prompt; and a program that ends with a failure keeps its window open
# with a line saying so.
#
#   one_screen_window_test.sh PACK_DIR PNGCHECK WORKDIR
set -euo pipefail
pack="$1" check="$2" work="$3"

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: window test skipped"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work/drive"
# With the list of the pack's programs, which lets ORMVIEW start BOGLENET.
for f in ORMVIEW.EXE BOGLENET.EXE FONTLOW.DAT PALETTE.DAT NAME.3D BAR.3D .programs.sha256; do
    cp "$pack/$f" "$work/drive/"
done

cat >"$work/session.pcs" <<SCRIPT
key Space
wait 500
key Down
key Enter
wait 800
key Space
wait 1200
key Space
wait 400
type ok
key F10
wait 800
text $work/prompt.txt
key Space
wait 500
text $work/back.txt
key Esc
SCRIPT

cat >"$work/linger.pcs" <<SCRIPT
wait 300
key Space
wait 500
shot $work/linger.png
key Space
SCRIPT

cat >"$work/run.sh" <<RUN
#!/usr/bin/env bash
# Every 50 ms: the visible windows with their position and size.
( while :; do
    line=""
    for id in \$(xdotool search --onlyvisible --name . 2>/dev/null); do
        line="\$line \$(xdotool getwindowgeometry \$id | tr -d '\n' | tr -s ' ')"
    done
    echo "\$line"
    sleep 0.05
  done ) >"$work/windows.txt" &
watcher=\$!
cd "$work/drive"
status=0
PC_DISPLAY=window PC_EMS=0 PC_AUDIO=none PC_SCRIPT="$work/session.pcs" ./ORMVIEW.EXE \
    >"$work/session.out" 2>"$work/session.err" || status=\$?
echo "\$status" >"$work/session.status"
status=0
PC_DISPLAY=window PC_CONVMEM=60 PC_AUDIO=none PC_SCRIPT="$work/linger.pcs" ./BOGLENET.EXE \
    >"$work/linger.out" 2>"$work/linger.err" || status=\$?
echo "\$status" >"$work/linger.status"
kill \$watcher
RUN
chmod +x "$work/run.sh"

# Libraries of the window system keep allocations until exit; leak reports from them say
# nothing about our code.
ASAN_OPTIONS=detect_leaks=0 "$(dirname "${BASH_SOURCE[0]}")/../../../testkit/with_xvfb.sh" \
    "-screen 0 1600x1200x24" "$work/run.sh"

fail() {
    echo "$*"
    exit 1
}
[[ "$(cat "$work/session.status")" == 0 ]] || fail "ORMVIEW ended with $(cat "$work/session.status"): $(cat "$work/session.err")"
grep -q "uploading it at The Bog Hole" "$work/prompt.txt" || fail "BOGLENET's last text is gone: $(cat "$work/prompt.txt")"
grep -q "Press any key to return to OrmenView..." "$work/prompt.txt" || fail "no key prompt"
grep -q "sauce title" "$work/back.txt" || fail "the browser did not come back"

# While ORMVIEW ran (the samples with a window), one window, always in the same place.
shown=$(grep -c 'Window' "$work/windows.txt" || true)
((shown > 20)) || fail "the window was seen in only $shown samples"
if grep 'Window' "$work/windows.txt" | grep -q 'Window.*Window'; then
    fail "more than one window: $(grep 'Window.*Window' "$work/windows.txt" | head -1)"
fi
places=$(grep 'Window' "$work/windows.txt" | sed 's/Window [0-9]*//' | sort -u | wc -l)
((places == 1)) || fail "the window moved or changed size: $(grep 'Window' "$work/windows.txt" | sed 's/Window [0-9]*//' | sort -u)"

# BOGLENET without memory for its screen buffer ends with status 1; its window stays open with
# the red line at the bottom until the script's key.
[[ "$(cat "$work/linger.status")" == 1 ]] || fail "BOGLENET ended with $(cat "$work/linger.status")"
"$check" "$work/linger.png" --size 720x400 --pixel 2,392=AA0000 --pixel 4,100=000000
