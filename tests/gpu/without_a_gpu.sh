#!/usr/bin/env bash
# without_a_gpu.sh CASE PROGRAM [WITH_XVFB]: runs the program with no Vulkan driver, and with
# CASE "nothing" also with no EGL driver. The GPU layer's Null back end must never be taken:
# either a real fallback runs or the no-GPU line and status 1 end the run.
set -u
case_=$1 program=$2
out=$(mktemp)
trap 'rm -f "$out" "$out.png"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$out"; exit 1; }
export VK_ICD_FILENAMES=/nonexistent.json
no_egl() { __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json "$@"; }

case $case_ in
headless-no-vulkan)
    # The OpenGL ES fallback can't draw the scene: a headless run refuses it before any GPU error,
    # instead of reporting a bench or a picture without the scene as a success.
    for run in "--bench 2 --warmup 0" "--capture $out.png --at 0"; do
        # shellcheck disable=SC2086
        timeout 60 "$program" $run --size 8x8 --scale 1 >"$out" 2>&1
        status=$?
        grep -q 'Null' "$out" && fail "the Null back end was taken"
        grep -q 'GPU error' "$out" && fail "$run: GPU errors"
        [ "$status" -eq 1 ] || fail "$run: exit status $status, expected 1"
        grep -qE '^\[korvanta-native\] no GPU: (only the OpenGL ES fallback answers, at the compatibility level, which can.t draw the scene|no GPU adapter: )' "$out" ||
            fail "$run: no no-GPU line"
        [ -e "$out.png" ] && fail "a capture was written"
    done
    ;;
headless-nothing)
    no_egl timeout 60 "$program" --bench 1 --warmup 0 --size 8x8 --scale 1 >"$out" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    grep -q '^\[korvanta-native\] no GPU: no GPU adapter: ' "$out" || fail "no no-GPU line"
    grep -q 'bench' "$out" && fail "a bench ran"
    ;;
window-nothing)
    # Under Xvfb: the window run ends by itself instead of drawing nothing for ever.
    no_egl timeout 60 "$program" >"$out" 2>&1
    status=$?
    [ "$status" -eq 124 ] && fail "still running after 60 s"
    [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
    grep -q '^\[korvanta-native\] this needs a GPU with WebGPU support: no GPU adapter: ' "$out" ||
        fail "no no-GPU line"
    ;;
*)
    fail "unknown case $case_"
    ;;
esac
echo "PASS"
