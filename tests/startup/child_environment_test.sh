#!/usr/bin/env bash
# child_environment_test.sh PROGRAM: with no XDG_RUNTIME_DIR the program sets a runtime folder
# for itself; the "gsettings" child that it starts at once must not see it, but the environment
# the program was started with. (Without a Vulkan driver the program would also set the EGL
# platform, but a headless run on that fallback stops before it starts any child.)
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- child environment"; cat "$work/env" 2>/dev/null; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/gsettings" <<SCRIPT
#!/bin/sh
env >"$work/env.tmp" && mv "$work/env.tmp" "$work/env"
echo true
SCRIPT
chmod +x "$work/bin/gsettings"

env -u XDG_RUNTIME_DIR -u EGL_PLATFORM PATH="$work/bin:$PATH" \
    QUORVANEL_TEST_MARK=kept "$program" --bench 1 --warmup 0 --size 8x8 --scale 1 >"$work/out" 2>&1 ||
    { cat "$work/out"; fail "the run failed"; }
[ -f "$work/env" ] || { cat "$work/out"; fail "gsettings never ran"; }
grep -q '^QUORVANEL_TEST_MARK=kept$' "$work/env" || fail "the start environment is missing"
grep -q '^XDG_RUNTIME_DIR=' "$work/env" && fail "the child got the program's own runtime folder"
grep -q '^EGL_PLATFORM=' "$work/env" && fail "the child got the program's EGL platform"
echo "PASS"
