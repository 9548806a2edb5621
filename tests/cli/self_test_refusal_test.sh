#!/usr/bin/env bash
# A cipher kernel that fails the start-up self-test: tzocrypt names it, exits
# with its own status 3 and touches no file.
#   self_test_refusal_test.sh <tzocrypt>
set -uo pipefail
tzocrypt="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$work/files"
cd "$work/files"
printf 'MySecretKey123\n' > ../key
printf 'secret text\n' > note.txt

for cipher in aes camellia; do
    TZO_CIPHER_SELF_TEST_BREAK=$cipher "$tzocrypt" encrypt --key-file ../key note.txt \
        2> ../err
    status=$?
    if [ "$status" -ne 3 ]; then
        echo "$cipher: exit status $status, expected 3" >&2
        exit 1
    fi
    grep -qi "self-test failed.*$cipher" ../err || { cat ../err >&2; exit 1; }
    [ "$(ls -A)" = "note.txt" ] || { ls -A >&2; echo "$cipher: a file was written" >&2; exit 1; }
done
# Unbroken, the same run succeeds.
"$tzocrypt" encrypt --key-file ../key note.txt || exit 1
[ -f note.tzo ] || exit 1
