#!/usr/bin/env bash
# Installs the Debian 12 packages Plicora needs to build, run, test and package.
# Idempotent: packages already present are skipped; apt runs only when something is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6sql6-sqlite libgl-dev
    mdbtools-dev libsqlite3-dev libglib2.0-dev
    libzip-dev libpugixml-dev
    libreoffice-dev libreoffice-writer libreoffice-core libreoffice-l10n-it
    xvfb xauth fonts-liberation2 qt6-translations-l10n poppler-utils qpdf
    dpkg-dev desktop-file-utils appstream
    libcups2-dev cups cups-filters glabels-data
    libgmime-3.0-dev libcurl4-openssl-dev qtkeychain-qt6-dev ca-certificates
    python3-aiosmtpd dovecot-imapd openssl
    libphonenumber-dev
    clang-format
)
[ "${PLICORA_BENCH_DEPS:-0}" = 1 ] && packages+=(python3-uno libreoffice-base-nogui libreoffice-base-drivers)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then SUDO=sudo; else
        echo "Servono i pacchetti: ${missing[*]} (eseguire come root)" >&2; exit 1
    fi
else SUDO=; fi

echo "Installazione pacchetti: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
