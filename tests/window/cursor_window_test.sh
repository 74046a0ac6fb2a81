#!/usr/bin/env bash
# cursor_window_test.sh PROGRAM PROBE (run under with_xvfb.sh): with no cursor theme to be found,
# the cursor over the floor (the draggable scene) is not the one over the chrome's mail link, as
# the X server shows them.
set -u
program=$1 probe=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$work/out"; exit 1; }

# An empty search path: what is installed on the machine doesn't count.
export XCURSOR_PATH=$work/cursor-themes
mkdir "$XCURSOR_PATH"

SDL_AUDIODRIVER=dummy "$program" >"$work/out" 2>&1 &
pid=$!
window=$("$probe" wait Quorvanel 1440 900) || fail "no 1440x900 window"
# Small: a software GPU draws the frames sooner. Positions below are in its 320 x 200 pixels.
"$probe" resize "$window" 320 200 || fail "the window did not take 320x200"
# The chrome has faded in (the logo in the text colour), so its link takes the pointer.
"$probe" lit "$window" 24 24 114 22 200 >/dev/null || fail "the logo doesn't show"

# The cursor's picture at a point, once the app has seen the pointer there: the update that takes
# a move sets the cursor before its frame is drawn, and at most two frames are ahead of it.
cursor_at() {
    "$probe" move "$window" "$1" "$2"
    "$probe" frames "$window" 3 120 >/dev/null
    "$probe" cursor "$window"
}
outside=$("$probe" cursor "$window") || fail "no cursor to read"
# The floor below the front cartridge, and the mail link at the top right.
floor=$(cursor_at 160 192) || fail "no cursor to read"
link=$(cursor_at 268 27) || fail "no cursor to read"
echo "outside: $outside"
echo "floor:   $floor"
echo "link:    $link"
# The sums stand for the pictures.
[ "${floor%% *}" != "${outside%% *}" ] || fail "the app set no cursor over the floor"
[ "${floor%% *}" != "${link%% *}" ] || fail "the floor and the mail link show the same cursor"
echo "PASS"
