#!/usr/bin/env bash
# The window as the window system sees it, under Xvfb: its size for each mode and desktop, the
# smallest size it tells the window manager, its pixels read back with xwd (whole-number
# columns; PC_SCALE=integer: every pixel exact), and Alt+Enter full screen with no window
# manager, with twm and with openbox.
#
#   window_fit_test.sh PCDEMO WORKDIR
set -euo pipefail
demo="$1" work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in Xvfb xdotool xwininfo xprop xwd python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: window fit test skipped"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=0 PC_AUDIO=none PC_DISPLAY=window

# One run under its own X server: run.sh NAME SCREEN WM [PC_SCALE] runs the demo, then the
# checks of NAME (below) against the window, and writes NAME.log.
cat >"$work/run.sh" <<'RUN'
#!/usr/bin/env bash
set -euo pipefail
name="$1" wm="$2" scale="$3" demo="$4" here="$5"
cd "$(dirname "$0")/$name"
if [[ "$wm" != none ]]; then
    "${wm%+panel}" >wm.log 2>&1 &
    # Started before it is ready, the window would meet a half-started window manager.
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        [[ "$wm" == twm ]] && { sleep 0.5; break; }
        sleep 0.1
    done
    sleep 0.2
fi
if [[ "$wm" == *+panel ]]; then
    # A panel 30 pixels high along the bottom that keeps its strip from other windows.
    read -r sw sh < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
    xlogo -geometry "${sw}x30+0+$((sh - 30))" >/dev/null 2>&1 &
    panel=$(xdotool search --sync --class xlogo | head -1)
    xprop -id "$panel" -f _NET_WM_STRUT 32c -set _NET_WM_STRUT "0, 0, 0, 30"
    for _ in $(seq 50); do
        xprop -root _NET_WORKAREA | grep -q " $((sh - 30))," && break
        sleep 0.1
    done
fi
PC_SCALE="$scale" PC_SCRIPT=script.txt "$demo" >stdout.txt 2>stderr.txt &
pid=$!
wid=$(xdotool search --sync --name PCDEMO | head -1)
size() {  # the window's position and size: "X,Y WxH"
    xwininfo -id "$wid" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /Width:/{w=$2} /Height:/{h=$2} END{print x "," y " " w "x" h}'
}
expect_minimum() {  # the smallest size the window manager is told, within 3 s
    for _ in $(seq 30); do
        xprop -id "$wid" WM_NORMAL_HINTS | grep -q "minimum size: $1 by $2" && return 0
        sleep 0.1
    done
    echo "no minimum size $1x$2: $(xprop -id "$wid" WM_NORMAL_HINTS | tr '\n' ' ')"
    exit 1
}
# The window with the window manager's frame: "X,Y WxH" of the frame window around it (the
# window itself when there is none).
outer() {
    local w="$wid" root parent
    root=$(xwininfo -root | awk '/Window id:/{print $4}')
    for _ in $(seq 10); do
        parent=$(xwininfo -tree -id "$w" | awk '/Parent window id:/{print $4}')
        [[ -z "$parent" || "$parent" == "$root" ]] && break
        w=$parent
    done
    xwininfo -id "$w" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
        /Width:/{w=$2} /Height:/{h=$2} /Border width:/{b=$3} END{print x "," y " " w+2*b "x" h+2*b}'
}
# The work area: "X,Y WxH" of _NET_WORKAREA, else the whole screen.
work_area() {
    xprop -root _NET_WORKAREA | awk -F'[=,]' 'NF>=5{gsub(/ /,""); print $2 "," $3 " " $4 "x" $5; found=1}
        END{if(!found) exit 1}' ||
        xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print "0,0 " w "x" h}'
}
wait_size() {  # wait_size "X,Y WxH" (* for any part): up to 6 s
    local got
    for _ in $(seq 60); do
        got=$(size)
        [[ "$got" == $1 ]] && return 0
        sleep 0.1
    done
    echo "window is $got, expected $1"
    exit 1
}
source ./checks.sh
# The checks are done: the demo need not finish its script.
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
RUN
chmod +x "$work/run.sh"

failed=0
case_run() {  # case_run NAME SCREEN WM SCALE SCRIPT CHECKS
    local name="$1" screen="$2" wm="$3" scale="$4"
    mkdir -p "$work/$name"
    printf '%b' "$5" >"$work/$name/script.txt"
    printf '%s\n' "$6" >"$work/$name/checks.sh"
    if "$here/../../testkit/with_xvfb.sh" "-screen 0 ${screen}x24" "$work/run.sh" "$name" "$wm" "$scale" "$demo" \
        "$here" >"$work/$name.log" 2>&1; then
        echo "ok   $name: $(tr '\n' ' ' <"$work/$name.log")"
    else
        echo "FAIL $name:"
        cat "$work/$name.log" "$work/$name/stderr.txt"
        failed=1
    fi
}
expect_size() {  # for checks: expect_size "X,Y WxH" (* for any position); waits up to 6 s
    echo 'want='"'$1'"'; for _ in $(seq 60); do got=$(size); [[ "$got" == $want ]] && break; sleep 0.1; done
[[ "$got" == $want ]] || { echo "window is $got, expected $want"; exit 1; }; echo "$got"'
}

# 1600x1200 desktop: text at twice its width, 4:3 high; its columns are exact. Told minimum:
# the mode at 4:3. VESA 640x480 (key 3) keeps the window and gets twice its width too, with a
# black border.
case_run sharp 1600x1200 none "" 'wait 400\nshot frame.png\nwait 2000\nkey 3\nwait 300\nshot vesa.png\nwait 20000\nkey Esc\nkey Esc\n' "
$(expect_size '* 1440x1080')
expect_minimum 720 540
for _ in \$(seq 50); do [[ -s frame.png ]] && break; sleep 0.1; done; sleep 0.2
xwd -id \$wid -silent -out win.xwd
for _ in \$(seq 50); do [[ -s vesa.png ]] && break; sleep 0.1; done; sleep 0.3
xwd -id \$wid -silent -out vesa.xwd
$(expect_size '* 1440x1080')
python3 \$here/window_check.py win.xwd frame.png sharp
python3 \$here/window_check.py vesa.xwd vesa.png sharp"

# A desktop too small for twice 720: the mode's own width.
case_run small 1280x1024 none "" 'wait 20000\nkey Esc\n' "$(expect_size '* 720x540')"

# Whole-number factors on both axes: every pixel is the frame's.
case_run integer 1600x1200 none integer 'wait 400\nshot frame.png\nwait 20000\nkey Esc\n' "
$(expect_size '* 1440x800')
for _ in \$(seq 50); do [[ -s frame.png ]] && break; sleep 0.1; done; sleep 0.2
xwd -id \$wid -silent -out win.xwd
python3 \$here/window_check.py win.xwd frame.png integer"

# Alt+Enter: the whole display, and back to the window, whatever the window manager.
for wm in none twm openbox; do
    if [[ "$wm" != none ]] && ! command -v "$wm" >/dev/null; then
        echo "skip $wm: not installed"
        continue
    fi
    case_run "full_$wm" 1600x1200 "$wm" "" 'wait 20000\nkey Esc\n' "
$(expect_size '* 1440x1080')
xdotool windowfocus --sync \$wid 2>/dev/null || true
xdotool key alt+Return
$(expect_size '0,0 1600x1200')
xdotool key alt+Return
$(expect_size '* 1440x1080')"
done
# On the desktops users have: the window opens at the largest sharp size whose frame fits the
# work area, inside it; Alt+Enter and back, twice, returns it to the same place and size.
cat >"$work/fits.sh" <<'FITS'
wait_size '* *'
for _ in $(seq 30); do  # settled: the same twice in a row
    a=$(size)
    sleep 0.2
    [[ "$(size)" == "$a" ]] && break
done
read -r wx wy ww wh <<<"$(size | tr ',x' '  ')"
read -r ox oy ow oh <<<"$(outer | tr ',x' '  ')"
read -r ax ay aw ah <<<"$(work_area | tr ',x' '  ')"
((ox >= ax && oy >= ay && ox + ow <= ax + aw && oy + oh <= ay + ah)) ||
    { echo "frame $ox,$oy ${ow}x$oh is not inside the work area $ax,$ay ${aw}x$ah"; exit 1; }
want=720x540
((1440 + ow - ww <= aw && 1080 + oh - wh <= ah)) && want=1440x1080
[[ "${ww}x$wh" == "$want" ]] || { echo "window ${ww}x$wh, expected $want in ${aw}x$ah"; exit 1; }
placed=$(size)
read -r sw sh < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
xdotool windowfocus --sync "$wid" 2>/dev/null || true
for _ in 1 2; do
    xdotool key alt+Return
    wait_size "0,0 ${sw}x$sh"
    xdotool key alt+Return
    wait_size "$placed"
done
echo "$placed, frame ${ow}x$oh, in $ax,$ay ${aw}x$ah"
FITS
for wm in none twm openbox openbox+panel; do
    if [[ "$wm" != none ]] && ! command -v "${wm%+panel}" >/dev/null; then
        echo "skip $wm: not installed"
        continue
    fi
    for screen in 1920x1080 1366x768; do
        case_run "desk_${wm/+/_}_$screen" "$screen" "$wm" "" 'wait 30000\nkey Esc\n' \
            "source ../fits.sh"
    done
done
exit "$failed"
