#!/usr/bin/env bash
# setup_test.sh SETUP: runs the set-up script with stand-in "npm" and "cmake" first on PATH, so
# that nothing is installed, downloaded or built. A failed download shows npm's own error and
# says that the download failed; CMAKE_ARGS reaches CMake word by word as the user quoted it.
set -u
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- set-up output"; cat "$work/out"; exit 1; }

mkdir "$work/bin"
# cmake: each call's arguments, one per line, into calls.
cat >"$work/bin/cmake" <<SCRIPT
#!/bin/sh
for a in "\$@"; do printf '[%s]\n' "\$a"; done >>"$work/calls"
echo "--" >>"$work/calls"
SCRIPT
chmod +x "$work/bin/cmake"

run_setup() {
    rm -f "$work/calls"
    env "$@" SKIP_INSTALL=1 BUILD_DIR="$work/build" KORVANTA_DEPS="$work/deps" \
        PATH="$work/bin:$PATH" "$setup" >"$work/out" 2>&1
}

# npm fails with its own error.
cat >"$work/bin/npm" <<'SCRIPT'
#!/bin/sh
echo "npm ERR! code E404" >&2
echo "npm ERR! 404 Not Found - GET https://registry.example/bun-webgpu-linux-x64" >&2
exit 1
SCRIPT
chmod +x "$work/bin/npm"
run_setup -u KORVANTA_WEBGPU_LIB && fail "a failed download passed"
grep -q '^npm ERR! code E404$' "$work/out" || fail "npm's error is not shown"
grep -q '^\[setup\] the download of bun-webgpu-linux-x64@0.1.7 with npm failed$' "$work/out" ||
    fail "no line saying the download failed"
grep -q 'wrong hash' "$work/out" && fail "a hash is blamed"
[ -e "$work/calls" ] && fail "cmake ran after a failed download"

# npm says nothing and leaves no package behind.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/npm"
run_setup -u KORVANTA_WEBGPU_LIB && fail "a download without a package passed"
grep -q '^\[setup\] the download of bun-webgpu-linux-x64@0.1.7 with npm failed$' "$work/out" ||
    fail "no line saying the download failed (no package)"
grep -q 'wrong hash' "$work/out" && fail "a hash is blamed (no package)"

# Quoted CMAKE_ARGS stay whole.
run_setup KORVANTA_WEBGPU_LIB=/opt/dawn/libwebgpu_dawn.so \
    CMAKE_ARGS="-DCMAKE_CXX_FLAGS='-fsanitize=address -g' \"-DNAME=two words\" -DPLAIN=1" ||
    fail "the set-up failed"
configure=$(sed -n '1,/^--$/p' "$work/calls")
tail_args=$(grep -A3 -- '^\[-DKORVANTA_WEBGPU_LIB=' <<<"$configure")
expected='[-DKORVANTA_WEBGPU_LIB=/opt/dawn/libwebgpu_dawn.so]
[-DCMAKE_CXX_FLAGS=-fsanitize=address -g]
[-DNAME=two words]
[-DPLAIN=1]'
[ "$tail_args" = "$expected" ] || { echo "$configure"; fail "CMAKE_ARGS split wrongly"; }
grep -qx -- '--' <(sed -n '$p' <<<"$configure") || fail "extra configure arguments"
[ "$(sed -n '/^--$/=' "$work/calls" | wc -l)" -eq 2 ] || fail "not one configure and one build"

# No CMAKE_ARGS: nothing more than the script's own arguments.
run_setup -u CMAKE_ARGS KORVANTA_WEBGPU_LIB=/opt/dawn/libwebgpu_dawn.so || fail "the set-up failed"
[ "$(sed -n '1,/^--$/p' "$work/calls" | grep -c '^\[')" -eq 8 ] || fail "arguments without CMAKE_ARGS"

# An unmatched quote is refused before CMake runs.
run_setup KORVANTA_WEBGPU_LIB=/opt/dawn/libwebgpu_dawn.so CMAKE_ARGS="-DX='open" &&
    fail "an unmatched quote passed"
grep -q 'CMAKE_ARGS has an unmatched quote' "$work/out" || fail "no line about the quote"
[ -e "$work/calls" ] && fail "cmake ran with an unmatched quote"
echo "PASS"
