#!/usr/bin/env bash
# Proves the Debian package on a fresh Debian 12: makes a minimal root with
# debootstrap (or reuses ROOT when it already holds one), installs the package
# there with apt-get, which fetches its dependencies, and runs both programs.
# Needs root and debootstrap. Usage:
#   scripts/check-clean-install.sh build/tzoeditor_<version>_amd64.deb [ROOT]
set -euo pipefail

deb=$(realpath "$1")
root=${2:-$(mktemp -d)/bookworm}
if [ ! -x "$root/usr/bin/apt-get" ]; then
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")"

echo "--- tzocrypt --version"
in_root tzocrypt --version
echo "--- round trip"
in_root sh -ec '
    mkdir -p /tmp/trial && cd /tmp/trial
    export XDG_CONFIG_HOME=/tmp/trial/config XDG_RUNTIME_DIR=/tmp/trial/run
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    printf "秘密のメモ\n" > memo.txt && cp memo.txt memo.orig
    printf "Clean-Root-1\n" > key && chmod 600 key
    tzocrypt encrypt --verbose --method tzo --key-file key memo.txt
    rm memo.txt
    tzocrypt decrypt --verbose --key-file key memo.tzo
    cmp memo.txt memo.orig && echo "round trip: memo.txt comes back byte for byte"
'
echo "--- tzoEditor --version"
in_root tzoEditor --version
echo "--- tzoEditor starts (offscreen, ended after 3 s)"
status=0
in_root env XDG_RUNTIME_DIR=/tmp/trial/run QT_QPA_PLATFORM=offscreen timeout 3 tzoEditor || status=$?
[ "$status" -eq 124 ] && echo "tzoEditor ran until stopped" || { echo "tzoEditor ended with $status"; exit 1; }
