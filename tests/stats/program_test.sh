#!/usr/bin/env bash
# program_test.sh PROGRAM CHECKER WORKDIR PART: the headless capture, comparison and bench report
# from outside, with their output lines, files and exit statuses. PART is "capture", "failures" or
# "bench": each part starts the program several times, and on two cores each start takes seconds.
set -u
program=$1 check=$2 work=$3 part=$4
case $part in capture | failures | bench) ;; *) echo "FAIL: no part $part"; exit 1 ;; esac
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect STATUS PATTERN ARGS...: the run exits with STATUS and a line of its output matches.
expect() {
    local status=$1 pattern=$2
    shift 2
    out=$("$program" "$@" 2>&1)
    local got=$?
    printf '%s\n' "$out"
    [ "$got" -eq "$status" ] || fail "$* exited $got, expected $status"
    grep -qE -- "$pattern" <<<"$out" || fail "$*: no line matches $pattern"
}

# A software GPU takes most of a second for a frame even this small: few frames, a small picture.
# At 10 frames a second the capture at 2 s is the 20th frame, with the clip on the screen.
small=(--size 160x100 --scale 1)
late=(--at 2 --fps 10)
if [ "$part" = capture ]; then
expect 0 '^\[capture\] out/cap\.png$' --capture out/cap.png "${late[@]}" "${small[@]}"
"$check" png out/cap.png 160 100 || fail "out/cap.png is not a 160x100 PNG"
expect 0 '^\[compare\] mean 0\.000 / 255, max 0, 0\.000% of pixels differ by more than 2 \| diff: out/cap\.diff\.png$' \
    --capture out/cap.png "${late[@]}" "${small[@]}" --compare out/cap.png
# Two runs give the same first frame (the screen still dark); capture_repeat_test.sh has a later
# one, with the clip playing.
expect 0 '^\[capture\] out/first\.png$' --capture out/first.png --at 0 "${small[@]}"
expect 0 '0\.000% of pixels differ by more than 2 \| diff: out/second\.diff\.png$' \
    --capture out/second.png --at 0 "${small[@]}" --compare out/first.png
"$check" png out/second.diff.png 160 100 || fail "no difference image"
# A reference of another size is resized, and differing pixels leave the status alone.
expect 0 'the reference is \(160, 100\), the capture 80x50: resizing the reference' \
    --capture out/half.png --at 0 --size 80x50 --scale 1 --compare out/cap.png --tolerance 0.5
fi

# The failures that end with status 1.
if [ "$part" = failures ]; then
expect 1 '^\[korvanta-native\] the capture didn.t save: ' --capture /proc/nowhere/cap.png --at 0 "${small[@]}"
expect 1 '^\[compare\] missing\.png doesn.t open$' --capture out/c.png --at 0 "${small[@]}" --compare missing.png
printf 'not a picture' >junk.webp
expect 1 '^\[compare\] junk\.webp doesn.t open$' --capture out/c.png --at 0 "${small[@]}" --compare junk.webp
fi

# The bench report and its JSON file.
if [ "$part" = bench ]; then
expect 0 '^\[bench\] 3 frames measured after 2 warm-up frames$' \
    --bench 3 --warmup 2 "${small[@]}" --json r.json
grep -qE '^\[bench\] cpu \(update \+ encode \+ submit\): avg [0-9]+\.[0-9]{3} ms, p50 [0-9.]+, p95 [0-9.]+, p99 [0-9.]+, max [0-9.]+$' <<<"$out" || fail "cpu line"
grep -qE '^\[bench\] throughput: [0-9]+\.[0-9]{3} ms a frame \([0-9.]+ frames a second, 2 frames in flight\)$' <<<"$out" || fail "throughput line"
"$check" json r.json || fail "r.json"
expect 0 '^\[bench\] throughput: inf ms a frame \(0 frames a second, 2 frames in flight\)$' \
    --bench 0 --warmup 0 --size 64x64 --scale 1 --json z.json
"$check" json z.json || fail "z.json"
expect 0 '^\[korvanta-native\] the bench report didn.t save: ' --bench 1 --warmup 0 --size 64x64 --scale 1 --json /proc/nowhere/r.json
fi

exit $failed
