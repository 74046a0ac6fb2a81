#!/usr/bin/env bash
# chrome_window_test.sh PROGRAM PROBE (run under with_xvfb.sh): the window shows the chrome's
# logo once it has faded in, and Tab then Enter opens the first link through the desktop's
# opener (a stand-in "xdg-open" first on PATH that records its argument).
set -u
program=$1 probe=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$work/out"; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
SCRIPT
chmod +x "$work/bin/xdg-open"

PATH="$work/bin:$PATH" "$program" >"$work/out" 2>&1 &
pid=$!
window=$("$probe" wait Quorvanel 1440 900) || fail "no 1440x900 window"
# A quarter of the pixels, still wider than 640 (the chrome's wide layout): a software GPU draws
# the frames sooner.
"$probe" resize "$window" 720 450 || fail "the window did not take 720x450"
# The logo's box at (24, 24), 114 x 22, in the text colour (242) over the dark top of the scene.
"$probe" lit "$window" 24 24 114 22 200 || fail "the logo doesn't show"
"$probe" scene "$window" 23 21 21 >/dev/null || fail "the scene doesn't show under the chrome"
"$probe" key "$window" Tab || fail "couldn't send Tab"
# Frames between the two keys, so that the focus has moved before Enter comes.
"$probe" frames "$window" 3 120 >/dev/null
"$probe" key "$window" Return || fail "couldn't send Enter"
for _ in $(seq 1200); do
    [ -s "$work/opened" ] && break
    sleep 0.1
done
[ -s "$work/opened" ] || fail "the opener wasn't called"
# Only the link: the Enter that the chrome took does not also activate the front cartridge.
[ "$(cat "$work/opened")" = "https://korva.io/" ] || fail "the opener got: $(cat "$work/opened")"
echo "PASS"
