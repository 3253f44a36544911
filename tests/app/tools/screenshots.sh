#!/bin/sh
# Renders the receipt program's windows to PNG files for people to look at:
#   tests/app/tools/screenshots.sh [build-dir] [out-dir]
# The windows are drawn by Qt's offscreen platform (no display needed); when
# xvfb-run is installed the run also gets a virtual X display, so helpers
# that look for one find it.
set -eu
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-"$here/build/test"}
out=${2:-"$here/build/screenshots"}
mkdir -p "$out"
cmake --build "$build" --target test_app >/dev/null
run() { ZET_SCREENSHOT_DIR="$out" "$build/tests/test_app" --gtest_filter='ScreenshotsTest.*'; }
if command -v xvfb-run >/dev/null 2>&1; then
  export ZET_SCREENSHOT_DIR="$out"
  xvfb-run -a "$build/tests/test_app" --gtest_filter='ScreenshotsTest.*'
else
  run
fi
ls "$out"/*.png
