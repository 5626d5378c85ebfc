# Sourced by the tests that drive the program on a real X display (bash, set -euo pipefail).
#   xsession_start WORK   starts Xvfb (DISPLAY exported), a temporary home below WORK/home with its XDG folders,
#                         and the cleanup of every process listed in the array "pids" when the script ends
#   wait_for S CMD...     runs CMD until it succeeds, at most S seconds; fails with the command named
#   visible ARGS...       xdotool search --onlyvisible ARGS

# Skips the test (exit status 77) when a tool it needs is missing.
xsession_require() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (tools/deps.sh test installs it)"
            exit 77
        fi
    done
}

wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        if [ $SECONDS -ge $end ]; then
            echo "FAIL: timed out waiting for: $*" >&2
            return 1
        fi
        sleep 0.1
    done
}

visible() { xdotool search --onlyvisible "$@"; }

pids=()
xsession_cleanup() {
    local rc=$? pid
    # A failed run says what the X server said, and whether it was still there: a display that went away under
    # the program shows as "could not connect to display".
    if [ "$rc" -ne 0 ]; then
        if [ -n "${xvfb_pid:-}" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "xsession: the X server (pid $xvfb_pid) had ended before the run did" >&2
        fi
        if [ -s "$xsession_work/xvfb.log" ]; then
            echo "xsession: the X server's output:" >&2
            cat "$xsession_work/xvfb.log" >&2
        fi
    fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$xsession_work"
}

xsession_start() {
    xsession_work=$1
    trap xsession_cleanup EXIT
    # -noreset: an X server resets when its last client leaves, and a client that connects during the reset is
    # turned away ("could not connect to display"); the tests' xdotool polls are often that last client.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$xsession_work/display" >"$xsession_work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    wait_for 30 test -s "$xsession_work/display"
    export DISPLAY=":$(cat "$xsession_work/display")"
    export HOME="$xsession_work/home" XDG_CONFIG_HOME="$xsession_work/home/.config"
    export XDG_RUNTIME_DIR="$xsession_work/home/runtime" XDG_DATA_HOME="$xsession_work/home/.local/share"
    export XDG_CACHE_HOME="$xsession_work/home/.cache" XDG_STATE_HOME="$xsession_work/home/.local/state"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
}
