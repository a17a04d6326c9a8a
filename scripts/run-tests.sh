#!/usr/bin/env bash
# Builds Plicora and runs every test (LibreOffice runs for real, headless,
# with private profiles; windows are drawn offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 600 -j2
# The Debian package, for whoever installs from this build (tst_package has
# checked its contents and Depends).
cpack -G DEB --config build/CPackConfig.cmake -B build/package
