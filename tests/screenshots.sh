#!/bin/sh
# Pictures of Zettelon's main window (both tabs), a receipt's preview and the
# journal, as PNG files for a person to look at.
#   tests/screenshots.sh [output folder]     (default: build/screenshots)
# Needs the test build (scripts/test, or cmake --build build/test --target
# test_app). Runs under Xvfb when it is installed, else on Qt's offscreen
# platform.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/screenshots}
exe=$root/build/test/tests/test_app
[ -x "$exe" ] || { echo "missing $exe: build the target test_app first" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
export ZET_SCREENSHOTS="$out"
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$exe" --gtest_filter=MainWindowTest.Screenshots
else
  QT_QPA_PLATFORM=offscreen "$exe" --gtest_filter=MainWindowTest.Screenshots
fi
ls -1 "$out"/*.png
