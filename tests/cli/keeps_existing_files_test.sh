#!/usr/bin/env bash
# tzocrypt as a user runs it: a run stopped by SIGINT or SIGTERM, and a cut-off
# .tzo file, never replace an existing output (not even with --force), and a
# stop that leaves a new partial output names it; a named pipe is refused at
# once instead of blocking the run.
#   keeps_existing_files_test.sh <tzocrypt>
set -euo pipefail
tzocrypt="$1"
work="$(mktemp -d)"
running=""
cleanup() {
    [ -n "$running" ] && kill -9 "$running" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$work/files"
cd "$work/files"
printf 'MySecretKey123\n' > ../key

fail() {
    echo "$1" >&2
    exit 1
}

no_temporary_files() {
    if ls -A | grep -q '^\.'; then
        ls -A >&2
        fail "$1: a temporary file was left behind"
    fi
}

# A large encryption stopped by a signal keeps the complete big.tzo of an
# earlier run.
for signal in INT TERM; do
    echo OLD > big.txt
    "$tzocrypt" encrypt --key-file ../key big.txt > /dev/null
    cp big.tzo ../complete.tzo
    truncate -s 0 big.txt
    truncate -s 2G big.txt
    TZO_CIPHER_PATH=portable "$tzocrypt" encrypt --force --key-file ../key big.txt 2> ../err &
    running=$!
    sleep 1
    kill -"$signal" "$running"
    status=0
    wait "$running" || status=$?
    running=""
    [ "$status" -eq 1 ] || fail "SIG$signal: exit status $status, expected 1"
    cmp -s big.tzo ../complete.tzo || fail "SIG$signal: the existing big.tzo was replaced"
    no_temporary_files "SIG$signal"
    rm big.txt big.tzo
    echo "SIG$signal: the existing output was kept"
done

# A stop with no earlier output leaves the part written and says where.
truncate -s 2G big.txt
TZO_CIPHER_PATH=portable "$tzocrypt" encrypt --key-file ../key big.txt 2> ../err &
running=$!
# Stopped once more than a chunk of the output is written.
for _ in $(seq 200); do
    [ -n "$(find . -maxdepth 1 -name '.big.tzo.*.tmp' -size +1025k)" ] && break
    sleep 0.1
done
kill -INT "$running"
status=0
wait "$running" || status=$?
running=""
[ "$status" -eq 1 ] || fail "new output: exit status $status, expected 1"
[ -f big.tzo ] || fail "new output: the part written was not kept"
grep -q '途中まで書き込んだファイルが残っています。.*big\.tzo' ../err ||
    fail "new output: the message does not name the partial file: $(cat ../err)"
rm big.txt big.tzo
echo "new output: the partial file was named"

# A cut-off .tzo file does not replace the file it would decrypt to.
head -c 100000 /dev/urandom > good.bin
"$tzocrypt" encrypt --key-file ../key good.bin > /dev/null
head -c 1000 good.tzo > big.tzo
echo OLD > big.bin
status=0
"$tzocrypt" decrypt --force --key-file ../key big.tzo 2> ../err || status=$?
[ "$status" -eq 1 ] || fail "cut-off file: exit status $status, expected 1"
[ "$(cat big.bin)" = OLD ] || fail "cut-off file: the existing big.bin was replaced"
grep -q 'big.tzo' ../err || fail "cut-off file: the message does not name the file"
no_temporary_files "cut-off file"
echo "cut-off file: the existing output was kept"

# A named pipe is refused without waiting for a writer.
mkfifo pipe.txt
status=0
timeout 10 "$tzocrypt" encrypt --key-file ../key pipe.txt 2> ../err || status=$?
[ "$status" -eq 1 ] || fail "named pipe: exit status $status, expected 1"
grep -q 'FIFO' ../err || fail "named pipe: the message does not say what it is"
[ ! -e pipe.tzo ] || fail "named pipe: an output was created"
echo "named pipe: refused at once"
