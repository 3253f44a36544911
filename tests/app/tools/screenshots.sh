#!/bin/sh
# Renders the receipt program's windows to PNG files for people to look at:
#   tests/app/tools/screenshots.sh [build-dir] [out-dir]
# The windows of the test executable are drawn by Qt's offscreen platform
# (no display needed): the small dialogs, and the shipped program's main
# window, document, save and error dialogs and about box met on the main
# road (ProgramTest). When Xvfb is installed the built zettelon also runs on
# a virtual X server, and its main window and a message box are taken from
# the screen (program_process_test.py).
set -eu
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-"$here/build/test"}
out=${2:-"$here/build/screenshots"}
mkdir -p "$out"
cmake --build "$build" --target test_app zettelon >/dev/null
filter='ScreenshotsTest.*:MainWindowTest.Screenshots:ProgramTest.*'
ZET_SCREENSHOT_DIR="$out" "$build/tests/test_app" --gtest_filter="$filter"
if command -v Xvfb >/dev/null 2>&1; then
  /usr/bin/python3 "$here/tests/app/tools/program_process_test.py" "$build/app/zettelon" "$out"
fi
ls "$out"/*.png
