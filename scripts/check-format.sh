#!/usr/bin/env bash
# Lists the C and C++ sources that differ from .clang-format and fails when
# any does. `clang-format -i FILE...` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
else
    mapfile -t sources < <(find . -path './build*' -prune -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
mapfile -t differ < <(printf '%s\0' "${sources[@]}" | xargs -0 -n 20 -P "$(nproc)" sh -c \
    'for file; do clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || echo "$file"; done' sh | sort)
if [ ${#differ[@]} -gt 0 ]; then
    printf '%s\n' "${differ[@]}"
    echo "Formato: ${#differ[@]} file su ${#sources[@]} diversi da .clang-format (clang-format -i per correggerli)." >&2
    exit 1
fi
echo "Formato: ${#sources[@]} file conformi a .clang-format."
