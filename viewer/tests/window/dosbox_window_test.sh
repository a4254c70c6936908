#!/usr/bin/env bash
# A DOS program chosen in ORMVIEW's window under Xvfb runs in DOSBox inside that window: one
# window the whole time, DOSBox's mode 13h picture within its rectangle, the key typed into the
# window reaches the DOS program, and the key prompt and the browser come back afterwards.
#
#   dosbox_window_test.sh PACK_DIR DOS_PROGRAMS_DIR WORKDIR
set -euo pipefail
pack="$1" programs="$2" work="$3"

for tool in Xvfb xdotool xwininfo dosbox convert import; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: DOSBox window test skipped"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work/drive"
cp "$pack/ORMVIEW.EXE" "$programs/MODE13.COM" "$work/drive/"

# The list is MODE13.COM, ORMVIEW.EXE. The script stands still while DOSBox runs.
cat >"$work/session.pcs" <<SCRIPT
key Space
wait 500
key Enter
wait 500
text $work/prompt.txt
key Space
wait 500
text $work/back.txt
key Esc
SCRIPT

cat >"$work/run.sh" <<RUN
#!/usr/bin/env bash
cd "$work/drive"
# What happens to the desktop's windows: each shown, each taken into another window.
stdbuf -oL xev -root -event substructure >"$work/root_events.txt" &
xev=\$!
PC_CONFINE=${PC_CONFINE:-1} PC_DISPLAY=window PC_EMS=0 PC_AUDIO=none PC_SCRIPT="$work/session.pcs" ./ORMVIEW.EXE \
    >"$work/session.out" 2>"$work/session.err" &
viewer=\$!
# The viewable top-level windows, each as "ID WxH+X+Y" (a window listed as the root's child
# may have been taken inside another one since: it counts while it is still the root's).
windows() {
    for id in \$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        info=\$(xwininfo -tree -stats -id "\$id")
        grep -q IsViewable <<<"\$info" && grep -q "Parent window id: .*(the root window)" <<<"\$info" ||
            continue
        echo "\$id \$(sed -n 's/^ *-geometry *//p' <<<"\$info")"
    done
}
# Every 50 ms while ORMVIEW runs: how many windows are shown.
( while kill -0 \$viewer 2>/dev/null; do windows | wc -l; sleep 0.05; done ) >"$work/counts.txt" &
counter=\$!
# Until DOSBox's picture shows (the magenta of MODE13.COM), at most 30 s.
for _ in \$(seq 300); do
    import -window root "$work/screen.png"
    # The 6-bit DAC's 63 is FCh or FFh, as the emulator widens it.
    box=\$(convert "$work/screen.png" -fuzz 2% -fill black +opaque "#FF00FF" -trim \
        -format '%w %h %X %Y' info:- 2>/dev/null || true)
    case "\$box" in "1 1 "*|"") ;; *) break ;; esac
    sleep 0.1
done
echo "\$box" >"$work/box.txt"
windows >"$work/windows.txt"
# The key goes to the window under the pointer: ORMVIEW's, where DOSBox reads the keys.
id=\$(head -1 "$work/windows.txt" | cut -d' ' -f1)
xdotool mousemove --window "\$((id))" 20 20
xdotool key space
status=0
wait \$viewer || status=\$?
echo "\$status" >"$work/session.status"
wait \$counter
kill \$xev
RUN
chmod +x "$work/run.sh"

# Libraries of the window system keep allocations until exit; leak reports from them say
# nothing about our code.
ASAN_OPTIONS=detect_leaks=0 timeout 120 \
    "$(dirname "${BASH_SOURCE[0]}")/../../../testkit/with_xvfb.sh" "-screen 0 1600x1200x24" "$work/run.sh"

fail() {
    echo "$*"
    exit 1
}
[[ "$(cat "$work/session.status")" == 0 ]] || fail "ORMVIEW ended with $(cat "$work/session.status"): $(cat "$work/session.err")"
grep -q "Press any key to return to OrmenView..." "$work/prompt.txt" || fail "no key prompt: $(cat "$work/prompt.txt")"
grep -q "MODE13.COM" "$work/back.txt" || fail "the browser did not come back"

# While ORMVIEW ran, DOSBox with it: one window, ORMVIEW's, and the picture inside it.
# (From the window's first showing to its last: before and after, none.)
awk '$1 != 0 { n = NR } { line[NR] = $1 } END { s = 0; for (i = 1; i <= n; i++) { if (line[i] != 0) s = 1; if (s) print line[i] } }' \
    "$work/counts.txt" >"$work/shown.txt"
samples=$(wc -l <"$work/shown.txt")
((samples > 10)) || fail "only $samples samples of the windows"
if grep -qv '^1$' "$work/shown.txt"; then
    fail "not one window all the time: $(sort "$work/shown.txt" | uniq -c | tr '\n' ' ')"
fi
[[ $(wc -l <"$work/windows.txt") == 1 ]] || fail "not one window while DOSBox ran: $(cat "$work/windows.txt")"
# DOSBox's window went inside ORMVIEW's before it was ever shown on the desktop (the samples
# above can miss a window shown for a moment).
taken=$(awk '/^ReparentNotify/ { r = 1; next } r && /parent/ { r = 0; w = $4; p = $6; sub(/,$/, "", w)
             sub(/,$/, "", p); if (p != root) print w } /^(MapNotify|CreateNotify)/ { r = 0 }
             /^CreateNotify/ { getline; root = $2; sub(/,$/, "", root) }' "$work/root_events.txt")
[[ -n "$taken" ]] || fail "no window was taken inside another: $(head -c 2000 "$work/root_events.txt")"
for w in $taken; do
    if awk -v w="$w" '/^MapNotify/ { getline; if ($4 == w ",") found = 1 } END { exit !found }' \
        "$work/root_events.txt"; then
        fail "DOSBox's window $w was shown on the desktop before it went inside ORMVIEW's"
    fi
done
read -r w h x y <"$work/box.txt" || fail "DOSBox's picture was never shown"
[[ "$w" -ge 320 && "$h" -ge 200 ]] || fail "DOSBox's picture is $w x $h"
read -r _ geometry <"$work/windows.txt"
if [[ ! "$geometry" =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) ]]; then
    fail "no geometry: $geometry"
fi
ww=${BASH_REMATCH[1]} wh=${BASH_REMATCH[2]} wx=${BASH_REMATCH[3]} wy=${BASH_REMATCH[4]}
((x >= wx && y >= wy && x + w <= wx + ww && y + h <= wy + wh)) ||
    fail "DOSBox's picture ${w}x${h}+$x+$y is not inside the window $geometry"
echo "DOSBox's picture ${w}x${h}+$x+$y inside ORMVIEW's window $geometry"
