#!/usr/bin/env bash
# expect_no_gpu_error.sh PROGRAM [ARGS...]: runs the program and passes when it exits with status 0
# and its output (both streams) has no "GPU error" line.
out=$("$@" 2>&1)
got=$?
printf '%s\n' "$out"
[ "$got" -eq 0 ] || { echo "exit status $got, expected 0"; exit 1; }
if grep -q -- "GPU error" <<<"$out"; then
    echo "a GPU error was reported"
    exit 1
fi
