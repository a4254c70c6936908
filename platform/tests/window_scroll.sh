#!/usr/bin/env bash
# Runs window_scroll under Xvfb (a real window on the real clock).
#
#   window_scroll.sh WINDOW_SCROLL
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: window scroll test skipped"
    exit 77
fi
# Libraries of the window system keep allocations until exit.
ASAN_OPTIONS=detect_leaks=0 "$(dirname "${BASH_SOURCE[0]}")/../../testkit/with_xvfb.sh" \
    "-screen 0 1280x1024x24" "$1"
