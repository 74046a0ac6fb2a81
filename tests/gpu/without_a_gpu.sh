#!/usr/bin/env bash
# without_a_gpu.sh CASE PROGRAM [WITH_XVFB]: runs the program with no Vulkan driver, and with
# CASE "nothing" also with no EGL driver. The GPU layer's Null back end must never be taken:
# either a real fallback runs or the no-GPU line and status 1 end the run.
set -u
case_=$1 program=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$out"; exit 1; }
export VK_ICD_FILENAMES=/nonexistent.json
no_egl() { __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json "$@"; }

case $case_ in
headless-no-vulkan)
    timeout 60 "$program" --bench 1 --warmup 0 --size 8x8 --scale 1 >"$out" 2>&1
    status=$?
    grep -q 'Null' "$out" && fail "the Null back end was taken"
    if [ "$status" -eq 0 ]; then
        grep -qE '^\[korvanta-native\] bench 8x8 .* on .* \(OpenGLES\), ' "$out" ||
            fail "no run on OpenGL ES"
    else
        [ "$status" -eq 1 ] || fail "exit status $status"
        grep -q '^\[korvanta-native\] no GPU: ' "$out" || fail "no no-GPU line"
    fi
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
