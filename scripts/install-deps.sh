#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need,
# skipping what is already there. Uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config mold
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl
    qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-translations-l10n qt6-qpa-plugins libqt6svg6
    qt6-wayland
    python3 util-linux
    fonts-noto-cjk
    desktop-file-utils appstream shared-mime-info man-db
    weston xvfb
    dbus-daemon  # a bus of their own for the tests of the screen-lock watch
)

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
