#!/usr/bin/env bash
# expect_program.sh STATUS PATTERN PROGRAM [ARGS...]: runs the program and passes when it exits
# with STATUS, its output (both streams) has a line matching the extended regex PATTERN and no
# line reports a GPU error. With ABSENT set, that file must not exist after the run (a file left
# by an earlier run is removed first).
status=$1 pattern=$2
shift 2
[ -n "${ABSENT:-}" ] && rm -f -- "$ABSENT"
out=$("$@" 2>&1)
got=$?
printf '%s\n' "$out"
if [ "$got" -ne "$status" ]; then
    echo "exit status $got, expected $status"
    exit 1
fi
grep -qE -- "$pattern" <<<"$out" || { echo "no line matches: $pattern"; exit 1; }
if [ -n "${ABSENT:-}" ] && [ -e "$ABSENT" ]; then
    echo "$ABSENT was written"
    exit 1
fi
if grep -q 'GPU error' <<<"$out"; then
    echo "a GPU error was reported"
    exit 1
fi
