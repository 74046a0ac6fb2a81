#!/usr/bin/env bash
# window_test.sh PROGRAM PROBE (run under with_xvfb.sh): the program's window is titled
# "Quorvanel", 1440 x 900, shows the scene (not the background colour alone), follows a resize to
# a larger size, reports no GPU error at these sizes, and ends with status 0 after SIGTERM. With
# --stats it prints the "[stats] " banner. The suite's one test of the whole scene at full size;
# the other window tests make their windows small.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../ends_within.sh"
program=$1 probe=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$out"; exit 1; }

"$program" --stats >"$out" 2>&1 &
pid=$!
window=$("$probe" wait Quorvanel 1440 900) || fail "no 1440x900 window"
"$probe" scene "$window" 23 21 21 || fail "the window doesn't show the scene"
# Larger than before: the new area shows the scene only if the surface followed.
"$probe" resize "$window" 1600 1000 || fail "the window didn't take the new size"
"$probe" scene "$window" 23 21 21 || fail "the resized window doesn't show the scene"
grep -q '^\[stats\] ' "$out" || fail "no [stats] banner"

kill -TERM "$pid"
ends_within "$pid" 60 || fail "still running 60 s after SIGTERM"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
grep -q 'GPU error' "$out" && fail "a GPU error was reported"
echo "PASS"
