#!/usr/bin/env bash
# Drives the tzocrypt completion with stand-ins for the two helpers that the
# bash-completion package provides, so it runs where that package is missing.
set -u
completion_file=$1

_init_completion() {
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${words[cword]}
    prev=${words[cword - 1]:-}
}
_filedir() { COMPREPLY+=("<files${1:+ *.$1}>"); }
complete() { :; }
# shellcheck source=/dev/null
source "$completion_file"

failures=0
expect() {
    local line=$1 expected=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tzocrypt
    local got="${COMPREPLY[*]}"
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line' gave '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

expect "tzocrypt " "encrypt decrypt batch --help --version"
expect "tzocrypt de" "decrypt"
expect "tzocrypt encrypt --method " "camellia aes tzo"
expect "tzocrypt encrypt --method a" "aes"
expect "tzocrypt encrypt --q" "--quiet"
expect "tzocrypt decrypt --m" ""
expect "tzocrypt encrypt --ask" "--ask-key"
expect "tzocrypt decrypt --f" "--force"
expect "tzocrypt batch --fo" "--force"
expect "tzocrypt decrypt " "<files *.tzo>"
expect "tzocrypt batch " "<files>"
expect "tzocrypt encrypt -- --" "<files>"
expect "tzocrypt encrypt --key-file " "<files> -"

if ((failures > 0)); then
    exit 1
fi
echo "all completion cases passed"
