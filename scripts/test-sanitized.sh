#!/usr/bin/env bash
# Builds the suites labelled "sanitize" (the threads and the delivery: mail
# lanes, journal, batch, letter writer and its offices side by side, office
# watchdog, the mail window) with sanitizers, and runs them:
#   scripts/test-sanitized.sh address   into build-asan/: AddressSanitizer and
#                                       UndefinedBehaviorSanitizer
#   scripts/test-sanitized.sh thread    into build-tsan/: ThreadSanitizer, without
#                                       the suites labelled qthread (whose threads
#                                       hand over through Qt's signals, which it
#                                       cannot see)
# Fails when a suite fails or when any program, a test's child too, left a
# report in <build folder>/sanitizer-reports/.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
address) folder=build-asan sanitizers=address,undefined select=(-L sanitize) ;;
thread) folder=build-tsan sanitizers=thread select=(-L sanitize -LE qthread) ;;
*) echo "Uso: $0 address|thread" >&2; exit 2 ;;
esac
scripts/install-deps.sh
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLICORA_SANITIZE="$sanitizers" >/dev/null
mapfile -t suites < <(ctest --test-dir "$folder" -N "${select[@]}" | awk '/Test +#[0-9]+:/ { print $3 }')
[ ${#suites[@]} -gt 0 ] || { echo "Nessuna suite con l'etichetta sanitize." >&2; exit 1; }
cmake --build "$folder" -j"$(nproc)" --target "${suites[@]}"
rm -f "$folder"/sanitizer-reports/*
status=0
QT_QPA_PLATFORM=offscreen ctest --test-dir "$folder" --output-on-failure --timeout 900 -j2 "${select[@]}" || status=1
reports=("$folder"/sanitizer-reports/*)
if [ -e "${reports[0]}" ]; then
    for report in "${reports[@]}"; do
        echo "=== $report" >&2
        head -n 60 "$report" >&2
    done
    echo "Sanitizer: ${#reports[@]} rapporti in $folder/sanitizer-reports/." >&2
    status=1
fi
exit $status
