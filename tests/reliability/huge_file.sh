#!/usr/bin/env bash
# A file above 4 GiB through tzocrypt and back: the length field, chunk
# offsets and block counts past 32 bits. The source is sparse, with marks at
# its start, on both sides of the 4 GiB boundary and at its end; it is never
# committed. Needs about 9 GB of free space in the work folder.
#   huge_file.sh <tzocrypt> [work-folder]
set -euo pipefail
tzocrypt="$1"
parent="${2:-${TMPDIR:-/tmp}}"
work="$(mktemp -d "$parent/tzo-huge-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$work/files"
printf 'huge-file-key\n' > "$work/key"

size=$(( (1 << 32) + 4097 ))
need_kib=$(( 2 * size / 1024 + 1048576 ))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
    echo "huge_file: $free_kib KiB free in $work, $need_kib KiB needed" >&2
    exit 1
fi

source="$work/files/huge.bin"
truncate -s "$size" "$source"
mark() { printf '%s' "$2" | dd of="$source" bs=1 seek="$1" conv=notrunc status=none; }
mark 0 "first bytes"
mark $(( (1 << 32) - 5 )) "across the 4 GiB line"
mark $(( size - 9 )) "last byte"
expected="$(sha256sum < "$source")"

"$tzocrypt" encrypt --method tzo --key-file "$work/key" "$source"
tzo_size=$(stat -c %s "$work/files/huge.tzo")
[ "$tzo_size" -eq $(( 32 + (size + 15) / 16 * 16 )) ] || { echo "huge.tzo: $tzo_size bytes" >&2; exit 1; }
rm "$source"
"$tzocrypt" decrypt --key-file "$work/key" "$work/files/huge.tzo"
[ "$(stat -c %s "$source")" -eq "$size" ] || { echo "restored size differs" >&2; exit 1; }
[ "$(sha256sum < "$source")" = "$expected" ] || { echo "restored content differs" >&2; exit 1; }
echo "huge_file: $size bytes encrypted and restored intact"
