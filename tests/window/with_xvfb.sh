#!/usr/bin/env bash
# with_xvfb.sh COMMAND [ARGS]: runs the command on an Xvfb display of its own, with a private
# XDG_RUNTIME_DIR, and gives its exit status.
set -u
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# The lock file is taken atomically by the server; retry on a race with another test.
for n in $(seq 91 190); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    # Ours only when the lock names our server: a loser of the race may not have exited yet
    # while the winner's socket is already there. A busy machine may take seconds to start it.
    ours() {
        [ "$({ tr -d ' ' <"/tmp/.X$n-lock"; } 2>/dev/null)" = "$xvfb" ] && [ -e "/tmp/.X11-unix/X$n" ]
    }
    for _ in $(seq 600); do
        ours && break
        kill -0 $xvfb 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 $xvfb 2>/dev/null && ours; then
        export DISPLAY=:$n
        break
    fi
done
[ -n "${DISPLAY:-}" ] || { echo "with_xvfb: no Xvfb display"; cat "$work/xvfb.log"; exit 1; }
"$@"
