#!/usr/bin/env bash
# setup_npm_test.sh SETUP: runs the set-up script with the real npm against a registry address on
# this machine that refuses connections, from an empty home, so nothing is cached or configured.
# npm's own error must be shown, followed by the set-up's line saying the download failed.
set -u
setup=$1
command -v npm >/dev/null 2>&1 || { echo "SKIP: no npm"; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Port 9 (discard) has no listener here. No retries: each would wait ten seconds or more.
env -u KORVANTA_WEBGPU_LIB -u KORVANTA_DEPS -u XDG_CACHE_HOME -u NPM_CONFIG_USERCONFIG \
    HOME="$home" SKIP_INSTALL=1 BUILD_DIR="$home/build" \
    npm_config_registry=http://127.0.0.1:9 npm_config_fetch_retries=0 \
    "$setup" >"$home/out" 2>&1
status=$?
fail() { echo "FAIL: $*"; echo "--- set-up output"; cat "$home/out"; exit 1; }

[ "$status" -ne 0 ] || fail "a failed download passed"
# npm 10 and later print "npm error code …", npm 9 (Debian 12's) "npm ERR! code …".
grep -Eq '^npm (error|ERR!) code ECONNREFUSED$' "$home/out" || fail "npm's error is not shown"
grep -q '^\[setup\] the download of bun-webgpu-linux-x64@0.1.7 with npm failed$' "$home/out" ||
    fail "no line saying the download failed"
[ -e "$home/build" ] && fail "the build went on after a failed download"
echo "PASS"
