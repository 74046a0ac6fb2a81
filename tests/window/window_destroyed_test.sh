#!/usr/bin/env bash
# window_destroyed_test.sh PROGRAM PROBE (run under with_xvfb.sh): another client destroys the
# program's window. That is a close: one line about it, the normal shutdown, status 0; the
# presents that found the window gone are no lost GPU.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../ends_within.sh"
program=$1 probe=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$out"; exit 1; }

"$program" --stats >"$out" 2>&1 &
pid=$!
window=$("$probe" wait Quorvanel 1440 900) || fail "no 1440x900 window"
"$probe" colour "$window" 23 21 21 || fail "the window doesn't show the background colour"
"$probe" destroy "$window" || fail "the window couldn't be destroyed"
ends_within "$pid" 60 || fail "still running 60 s after the window went"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q 'X Error' "$out" && fail "Xlib's error report"
grep -q 'the GPU was lost' "$out" && fail "a lost GPU reported for a window that is gone"
[ "$(grep -c '^\[korvanta-native\] the window was destroyed by another program' "$out")" -eq 1 ] ||
    fail "not one line about the window"
echo "PASS"
