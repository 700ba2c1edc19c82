# Sourced by the test scripts: private X displays for the tests that need
# one, whatever display the caller has.

display_pids=()

# Starts an Xvfb on the first free display number and sets DISPLAY to it.
start_display() {
    local display_number=99
    while [ -e "/tmp/.X${display_number}-lock" ] || [ -e "/tmp/.X11-unix/X${display_number}" ]; do
        display_number=$((display_number + 1))
    done

    Xvfb ":${display_number}" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    display_pids+=($!)

    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X${display_number}" ] && break
        sleep 0.1
    done

    export DISPLAY=":${display_number}"
}

# Stops every display started so far.
stop_displays() {
    local pid
    for pid in "${display_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    display_pids=()
}
