#!/usr/bin/env bash
# Fails when an include runs against the layers: app -> designer -> merge ->
# archive -> platform, each including only itself and the layers after it;
# tools/ (build tools that tests and benchmarks reuse) includes only itself
# and platform; tests/ and bench/ include anything. Libraries without
# widgets (every folder but ui/ and widgets/ ones, and app/main.cpp) include
# no ui/ or widgets/ folder. Includes name their folder from the repository
# root, so one climbing out of its folder ("../") is refused too.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
    [app]="app designer merge archive platform"
    [designer]="designer merge archive platform"
    [merge]="merge archive platform"
    [archive]="archive platform"
    [platform]="platform"
    [tools]="tools platform"
)
project_folders="app designer merge archive platform tools tests bench"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files -- "${!allowed[@]}" | grep -E '\.(c|cpp|h)$')
else
    mapfile -t sources < <(find "${!allowed[@]}" -name '*.c' -o -name '*.cpp' -o -name '*.h' | sort)
fi

violations=0
for file in "${sources[@]}"; do
    layer=${file%%/*}
    folder=${file%/*}
    while IFS=: read -r line included; do
        target=${included%%/*}
        reason=
        if [[ $included == ../* || $included == */../* ]]; then
            reason="esce dalla propria cartella"
        elif [[ $included == */* && " $project_folders " == *" $target "* ]]; then
            if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
                reason="$layer può includere solo: ${allowed[$layer]}"
            else
                rest=${included#*/}
                module="$target/${rest%%/*}"
                if [[ $module =~ /(ui|widgets)$ && ! $folder =~ /(ui|widgets)(/|$) && $file != app/main.cpp ]]; then
                    reason="una libreria senza finestre non include $module"
                fi
            fi
        fi
        if [ -n "$reason" ]; then
            echo "$file:$line: #include \"$included\": $reason"
            violations=$((violations + 1))
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" \
        | sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done

if [ "$violations" -gt 0 ]; then
    echo "Livelli: $violations include contro l'ordine app -> designer -> merge -> archive -> platform." >&2
    exit 1
fi
echo "Livelli: ${#sources[@]} file, nessun include contro l'ordine app -> designer -> merge -> archive -> platform."
