#!/usr/bin/env bash
# window_stats_test.sh PROGRAM (run under with_xvfb.sh): a window run with --stats prints its
# banner, then a "[stats]" line about once a second; a pass list, when there is one, follows its
# line with the passes' names and times.
set -u
program=$1
out=$(mktemp)
trap 'rm -f "$out"; kill "$pid" 2>/dev/null' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$out"; exit 1; }

"$program" --stats >"$out" 2>&1 &
pid=$!
line='^\[stats\] [0-9]+ frames \| cpu [0-9]+\.[0-9]{2} ms \(p95 [0-9]+\.[0-9]{2}\) \| acquire [0-9]+\.[0-9]{2} ms( \| gpu [0-9]+\.[0-9]{2} ms \(p95 [0-9]+\.[0-9]{2}, span [0-9]+\.[0-9]{2}\))? \| present [0-9]+\.[0-9]{2} ms \(p95 [0-9]+\.[0-9]{2}\)$'
# A frame of the scene can take a second on a software GPU, and start-up more.
for _ in $(seq 300); do
    [ "$(grep -cE "$line" "$out")" -ge 2 ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
done
[ "$(grep -cE "$line" "$out")" -ge 2 ] || fail "fewer than two [stats] lines in 30 s"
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
