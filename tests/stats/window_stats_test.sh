#!/usr/bin/env bash
# window_stats_test.sh PROGRAM PROBE (run under with_xvfb.sh): a window run with --stats prints
# its banner, then a "[stats]" line about once a second; a pass list, when there is one, follows
# its line with the passes' names and times.
set -u
program=$1 probe=$2
out=$(mktemp)
trap 'rm -f "$out"; kill "$pid" 2>/dev/null' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$out"; exit 1; }

"$program" --stats >"$out" 2>&1 &
pid=$!
window=$("$probe" wait Quorvanel 1440 900) || fail "no 1440x900 window"
# Small and upright (fewer cartridges in view), so that a software GPU draws the frames the lines
# count sooner.
"$probe" resize "$window" 100 160 || fail "the window did not take 100x160"
line='^\[stats\] [0-9]+ frames \| cpu [0-9]+\.[0-9]{2} ms \(p95 [0-9]+\.[0-9]{2}\) \| acquire [0-9]+\.[0-9]{2} ms( \| gpu [0-9]+\.[0-9]{2} ms \(p95 [0-9]+\.[0-9]{2}, span [0-9]+\.[0-9]{2}\))? \| present [0-9]+\.[0-9]{2} ms \(p95 [0-9]+\.[0-9]{2}\)$'
# A frame of the scene can take seconds on the software GPU of a busy machine, the first more.
for _ in $(seq 1200); do
    [ "$(grep -cE "$line" "$out")" -ge 2 ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
done
[ "$(grep -cE "$line" "$out")" -ge 2 ] || fail "fewer than two [stats] lines in 120 s"
grep -qE '^\[stats\] .* \| srgb-tagged (true|false) \| ' "$out" || fail "no banner"
# Every pass list stands on the line after a stats line.
if grep -q 'passes:' "$out"; then
    grep -qE '^        passes:( [A-Za-z0-9_-]+ [0-9]+\.[0-9]{2})+$' "$out" || fail "pass list"
    grep -B1 '^        passes:' "$out" | grep -vE '^        passes:|^--$' | grep -vqE "$line" &&
        fail "a pass list without its stats line"
fi
kill -TERM "$pid"
wait "$pid"
echo "PASS"
cat "$out"
