#!/usr/bin/env bash
# app_audio_test.sh PROGRAM PROBE RAW_AUDIO (run under with_xvfb.sh): with SDL's disk audio driver
# the program writes nothing but silence before the first gesture; after a click the file holds
# the soundtrack (finite, within +-1, not silent), and the m key switches it off again.
set -u
program=$1 probe=$2 raw=$3
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
audio=$work/audio.raw
out=$work/out
fail() { { echo "FAIL: $*"; echo "--- program output"; cat "$out"; } >&2; exit 1; }

# SDL 2 reads SDL_DISKAUDIOFILE; later versions the other name.
(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$audio SDL_DISK_AUDIO_FILE=$audio \
    exec "$program") >"$out" 2>&1 &
pid=$!
window=$("$probe" wait Quorvanel 1440 900) || fail "no 1440x900 window"
# Small and upright (fewer cartridges in view), so that a software GPU draws its frames, and so
# answers the events, sooner. The pointer at the bottom's middle, on the floor.
"$probe" resize "$window" 100 160 || fail "the window did not take 100x160"
"$probe" move "$window" 50 152
# Frames with the pointer in the window, and no gesture yet.
"$probe" frames "$window" 5 120 >/dev/null
"$raw" silent "$audio" || fail "sound before the first gesture"

# Polled: on a software GPU a frame, and so the click's effect, can take seconds.
"$probe" click "$window" 50 152
heard=0
for _ in $(seq 240); do
    sleep 0.5
    "$raw" sound "$audio" 0 2>/dev/null && { heard=1; break; }
done
[ "$heard" -eq 1 ] || "$raw" sound "$audio" 0 || fail "no soundtrack after a click"

# Quiet: 1.5 s of output after m that holds only zeros.
"$probe" key "$window" m
quiet=0
for _ in $(seq 80); do
    from=$("$raw" size "$audio")
    sleep 1.5
    "$raw" silent "$audio" "$from" 2>/dev/null && { quiet=1; break; }
done
[ "$quiet" -eq 1 ] || fail "still sounding after m"
[ -s "$audio" ] || fail "no audio written"

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "PASS"
