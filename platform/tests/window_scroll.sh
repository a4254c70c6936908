#!/usr/bin/env bash
# Runs window_scroll under Xvfb (a real window on the real clock).
#
#   window_scroll.sh WINDOW_SCROLL
set -euo pipefail
if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is not installed: window scroll test skipped"
    exit 77
fi
# Libraries of the window system keep allocations until exit.
ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s "-screen 0 1280x1024x24" "$1"
