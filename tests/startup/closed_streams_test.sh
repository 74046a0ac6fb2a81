#!/usr/bin/env bash
# closed_streams_test.sh PROGRAM PROBE (run under with_xvfb.sh): started with standard input,
# output and error closed, the program holds the null device on all three, so that its lines go
# nowhere instead of into the X connection or a driver's file; the window run still ends with
# status 0 on SIGTERM.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../ends_within.sh"
program=$1 probe=$2
fail() { echo "FAIL: $*"; exit 1; }

# Each of 0, 1 and 2 of the running process is the null device.
check_fds() {
    local pid=$1 fd target
    for fd in 0 1 2; do
        target=$(readlink "/proc/$pid/fd/$fd") || fail "$2: descriptor $fd is closed"
        [ "$target" = /dev/null ] || fail "$2: descriptor $fd is $target"
    done
}

# Headless: a long bench, looked at while it runs, once it has threads of its own (the GPU
# driver's): well past its start, however slowly a busy machine loads it.
"$program" --bench 100000 --warmup 0 --size 64x36 --scale 1 0<&- 1>&- 2>&- &
pid=$!
for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || fail "the headless run ended early"
    [ "$(ls "/proc/$pid/task" 2>/dev/null | wc -l)" -gt 1 ] && break
    sleep 0.05
done
check_fds "$pid" headless
kill -0 "$pid" 2>/dev/null || fail "the headless run ended early"
kill -KILL "$pid"
wait "$pid" 2>/dev/null

# Windowed, with the "[stats]" banner written while descriptor 2 is checked.
"$program" --stats 0<&- 1>&- 2>&- &
pid=$!
"$probe" wait Quorvanel 1440 900 >/dev/null || { kill -KILL "$pid"; fail "no window"; }
check_fds "$pid" window
kill -TERM "$pid"
ends_within "$pid" 60 || fail "still running 60 s after SIGTERM"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "PASS"
