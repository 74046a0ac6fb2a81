#!/usr/bin/env bash
# app_window_test.sh CASE PROGRAM PROBE PICTURES (run under with_xvfb.sh): drives the window with
# pointer, wheel and key events and watches the desktop opener, a stand-in "xdg-open" early on
# PATH that writes down each address it is given. A click on the cartridge in front (at the
# centre of the window) opens its project's page, so the addresses tell which cartridge was in
# front. CASE "keys": the tower over the floor (the window's pictures go into the folder
# PICTURES), and the cartridge in front changes with the arrow keys; "drag": with a drag and the
# wheel; "idle": by itself after nine idle seconds. Each case starts with the first cartridge in
# front.
set -u
case_=$1 program=$2 probe=$3 pictures=$4
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
opened=$work/opened
out=$work/out
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
: >"$opened"
# Where the time went, for a run that fails on a slow machine.
phase() { echo "[${SECONDS} s] $*" >&2; }
fail() { { echo "FAIL: $*"; echo "--- opened"; cat "$opened"; echo "--- program output"; cat "$out"; } >&2; exit 1; }

PATH=$work/bin:$PATH SDL_AUDIODRIVER=dummy "$program" >"$out" 2>&1 &
pid=$!
window=$("$probe" wait Quorvanel 1440 900) || fail "no 1440x900 window"
phase "the window is up"
# A small upright window: a software GPU draws the frames the script counts much sooner, the more
# so with fewer cartridges in view. Positions below are in its 100 x 160 pixels.
"$probe" resize "$window" 100 160 || fail "the window did not take 100x160"

# Frames, not seconds: the app's clock moves at most 0.05 s a frame, however slow the frames.
settle() { phase "$("$probe" frames "$window" "$1" 240)"; }

# The address the opener got for a click at the centre, after N frames (20: 1 s of app time and
# more) for the tower and the camera to settle: the scroll then has less than 1 % of its way left.
click_front() {
    "$probe" move "$window" 50 80
    settle "${1:-20}"
    local before
    before=$(wc -l <"$opened")
    "$probe" click "$window" 50 80
    for _ in $(seq 1200); do
        [ "$(wc -l <"$opened")" -gt "$before" ] && break
        sleep 0.05
    done
    settle 3
    [ "$(wc -l <"$opened")" -eq $((before + 1)) ] || fail "a click opened $(($(wc -l <"$opened") - before)) pages"
    tail -n 1 "$opened"
}
slot_of() {  # the slot of a project address in the embedded scene's order
    local i=0
    for slug in tidal-atlas paper-moons signal-garden low-orbit glass-harbor night-bloom \
                kinetic-type field-notes echo-chamber north-light soft-machines prism-run; do
        [ "$1" = "https://korva.io/work/$slug/" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo "none"
}

case $case_ in
keys)
    # The camera's start-up drift (1.5 s and more) to its height at the front cartridge.
    settle 30
    "$probe" scene "$window" 23 21 21 >/dev/null || fail "the window doesn't show the scene"
    "$probe" png "$window" "$pictures/app_window_start.png"
    first=$(click_front 5) || exit 1
    [ "$first" = "https://korva.io/work/tidal-atlas/" ] || fail "the first front page is $first"

    "$probe" key "$window" Down
    after_key=$(click_front) || exit 1
    "$probe" png "$window" "$pictures/app_window_next.png"
    [ "$after_key" = "https://korva.io/work/paper-moons/" ] || fail "after ArrowDown: $after_key"

    # Two presses in one frame move one disc: a frame between them.
    "$probe" key "$window" Up
    settle 3
    "$probe" key "$window" Up
    after_up=$(click_front) || exit 1
    [ "$after_up" = "https://korva.io/work/prism-run/" ] || fail "after two ArrowUp: $after_up"
    ;;
drag)
    settle 30
    # A drag to the left over 44 % of the height scrolls forward by at least one disc.
    "$probe" drag "$window" 85 80 15 80
    after_drag=$(click_front) || exit 1
    drag_slot=$(slot_of "$after_drag")
    [ "$drag_slot" != none ] && [ "$drag_slot" != 0 ] || fail "the drag left $after_drag in front"

    # Three wheel steps down move 1.2 discs, which snaps to one.
    "$probe" wheel "$window" 50 80 3
    after_wheel=$(click_front) || exit 1
    [ "$(slot_of "$after_wheel")" = $(((drag_slot + 1) % 12)) ] || fail "after the wheel: $after_wheel"
    ;;
idle)
    # On the floor, away from the cartridges, from the start for nine seconds of app time and more
    # (10, not eighteen): the first cartridge's successor is in front.
    "$probe" move "$window" 50 152
    settle 200
    after_idle=$(click_front 10) || exit 1
    [ "$after_idle" = "https://korva.io/work/paper-moons/" ] || fail "after idling: $after_idle"
    ;;
*)
    fail "unknown case $case_"
    ;;
esac

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "PASS"
