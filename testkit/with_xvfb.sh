#!/usr/bin/env bash
# Runs a command under an X server of its own (Xvfb) and ends the server after it. The server
# picks its display number itself (-displayfd), so runs at the same time (ctest -j, other
# people's tests on the machine) never share or steal one, as two `xvfb-run -a` can.
#
#   with_xvfb.sh "SERVER ARGUMENTS" COMMAND [ARGUMENTS...]
set -euo pipefail
server_args="$1"
shift
dir=$(mktemp -d)
xvfb=
cleanup() {
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
# shellcheck disable=SC2086  # the server's arguments are words
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# The number is written once the server takes connections.
for _ in $(seq 400); do
    [[ -s "$dir/display" ]] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$dir/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
[[ -s "$dir/display" ]] || { echo "Xvfb gave no display within 20 s" >&2; exit 1; }
status=0
DISPLAY=":$(head -1 "$dir/display")" "$@" || status=$?
exit "$status"
