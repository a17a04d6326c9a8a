#!/usr/bin/env bash
# Checks, builds and tests Plicora; the first step that fails ends the run
# with its failure:
#   1. the sources against .clang-format and the layer order
#      (scripts/check-format.sh, scripts/check-layers.sh);
#   2. build/ (warnings are errors) and the Debian package in build/package/;
#   3. the suites labelled sanitize under AddressSanitizer with
#      UndefinedBehaviorSanitizer (build-asan/) and under ThreadSanitizer
#      (build-tsan/), see scripts/test-sanitized.sh;
#   4. every test in build/ (LibreOffice runs for real, headless, with private
#      profiles; windows are drawn offscreen).
# The last line printed is ctest's summary of that last run ("N% tests
# passed, M tests failed out of K"); the whole output of that run is also in
# build/ctest.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers.sh
scripts/build.sh
cpack -G DEB --config build/CPackConfig.cmake -B build/package >/dev/null
scripts/test-sanitized.sh address
scripts/test-sanitized.sh thread
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build --output-on-failure --timeout 600 -j2 2>&1 | tee build/ctest.log || status=$?
# ctest prints its times and the failed suites after the summary line.
grep -E '^[0-9]+% tests passed' build/ctest.log | tail -n 1
exit "$status"
