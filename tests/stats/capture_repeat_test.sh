#!/usr/bin/env bash
# capture_repeat_test.sh PROGRAM WORKDIR: two captures at the same time, with the video screen
# playing, give the same picture however long the frames took.
set -u
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# 20 frames a second: each frame takes the application's largest step (0.05 s), so 20 frames reach
# 1 s with the clip playing.
small=(--size 160x100 --scale 1 --at 1 --fps 20)
"$program" --capture first.png "${small[@]}" || { echo "FAIL: first capture"; exit 1; }
out=$("$program" --capture second.png "${small[@]}" --compare first.png 2>&1)
printf '%s\n' "$out"
grep -qE '^\[compare\] mean 0\.000 / 255, max [0-2], 0\.000% of pixels' <<<"$out" ||
    { echo "FAIL: the two captures differ"; exit 1; }
