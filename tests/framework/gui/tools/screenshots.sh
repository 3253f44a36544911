#!/bin/sh
# Draws the grid frame with its navigator, pages of the tool window and the
# table window on the offscreen platform and saves them as PNG files.
#
#   tests/framework/gui/tools/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR defaults to build/test, OUT_DIR to BUILD_DIR/screenshots. The
# test binary is built first when it is missing.
set -eu
root=$(cd "$(dirname "$0")/../../../.." && pwd)
build=${1:-"$root/build/test"}
out=${2:-"$build/screenshots"}
if [ ! -x "$build/tests/test_framework_gui" ]; then
  cmake --build "$build" --target test_framework_gui
fi
mkdir -p "$out"
ZET_SCREENSHOTS_DIR=$(cd "$out" && pwd) QT_QPA_PLATFORM=offscreen \
  "$build/tests/test_framework_gui" --gtest_filter='Screenshots.*'
ls -1 "$out"/*.png
