#!/bin/sh
# Rewrites tests/engine/crypto/data/golden_pages.txt from the test's reference
# path (Crypto++, nettle and the test's own constructions of the page mode and
# key schedules), then checks the library against it.
# Usage: tests/engine/crypto/tools/make_golden_pages.sh [build dir, default build/test]
set -eu
build=${1:-build/test}
ZET_WRITE_GOLDEN_PAGES=1 "$build/tests/test_engine_crypto" --gtest_filter='PageCipher.GoldenPages'
