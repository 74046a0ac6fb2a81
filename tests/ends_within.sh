# Sourced by the test scripts that stop the program. ends_within PID SECONDS: waits for the
# process to end, at most SECONDS; one still running then is killed, and the call fails. The frame
# under way ends first, and at the window's full size on a busy machine that takes many seconds.
ends_within() {
    local pid=$1 tries=$(($2 * 20))
    for _ in $(seq "$tries"); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null || return 0
    kill -KILL "$pid"
    return 1
}
