#!/usr/bin/env bash
# Builds Plicora, makes the Debian package (build/package/) and runs every
# test (LibreOffice runs for real, headless, with private profiles; windows
# are drawn offscreen). ctest's summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cpack -G DEB --config build/CPackConfig.cmake -B build/package >/dev/null
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 600 -j2
