#!/usr/bin/env bash
# Runs the demo in an SDL window under Xvfb with a script on the real clock, then checks the
# screenshot: its size, some colours of the demo's text screen, and that a headless run of the
# same script shot the same picture.
#
#   window_test.sh PCDEMO PNGCHECK WORKDIR
set -euo pipefail
demo="$1" check="$2" work="$3"

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: window test skipped"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/window" "$work/headless"
for d in window headless; do
    cat >"$work/$d/script.txt" <<'SCRIPT'
# The demo's first screen is static (no cursor, no blinking cells).
wait 300
shot screen.png
key Esc
SCRIPT
done

# Libraries of the window system keep allocations until exit; leak reports from them say
# nothing about our code (the headless run below keeps leak checking on).
start=$(date +%s%N)
status=0
PC_DISPLAY=window PC_SCRIPT="$work/window/script.txt" ASAN_OPTIONS=detect_leaks=0 \
    "$(dirname "${BASH_SOURCE[0]}")/../../testkit/with_xvfb.sh" "-screen 0 1280x1024x24" "$demo" >"$work/window/stdout.txt" \
    2>"$work/window/stderr.txt" || status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [[ $status -ne 0 ]]; then
    echo "window run ended with status $status"
    cat "$work/window/stderr.txt"
    exit 1
fi
# On the real clock the script's wait takes real time.
if ((elapsed_ms < 300)); then
    echo "window run took ${elapsed_ms} ms: the script did not run on the real clock"
    exit 1
fi

PC_DISPLAY=headless PC_SCRIPT="$work/headless/script.txt" "$demo" >"$work/headless/stdout.txt"

# The window run ended by its Esc (status 0 above); its last screen went with the window and
# is not printed into the terminal, as the headless run's is.
[[ ! -s "$work/window/stdout.txt" ]] || {
    echo "window run printed its last screen:"
    cat "$work/window/stdout.txt"
    exit 1
}
grep -q "PCDEMO: 1 keys" "$work/headless/stdout.txt" || {
    echo "headless run: unexpected final screen:"
    cat "$work/headless/stdout.txt"
    exit 1
}

# 720x400 text; 9x16 cells. Title row: blue background; the colour table's first column of
# each row has the row's background (green in row 2, red in row 4); the right edge is black.
"$check" "$work/window/screen.png" --size 720x400 \
    --pixel 31,24=0000AA \
    --pixel 58,120=00AA00 \
    --pixel 58,152=AA0000 \
    --pixel 715,328=000000 \
    --same "$work/headless/screen.png"
echo "window screenshot matches (${elapsed_ms} ms)"
