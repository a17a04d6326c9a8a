#!/usr/bin/env bash
# Builds Plicora and starts it on the demo archive (build/bin/off.mdb); the
# example letter and fax are in build/bin/examples/. Without a display it
# writes the demo letters to a PDF instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
bin=build/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    out="$PWD/build/lettere-demo.pdf"
    echo "Nessuno schermo disponibile: le lettere di esempio vengono scritte in un PDF."
    "$bin/plicora-merge" --archive "$bin/off.mdb" --prototype "$bin/examples/Promemoria manutenzione.odt" \
        --client 1 --client 2 --client 3 --equipment 1=1 --equipment 3=1 --out "$out"
    echo "Lettere di esempio: $out"
    exit 0
fi
exec "$bin/plicora" "$@"
