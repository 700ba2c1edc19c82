#!/usr/bin/env bash
# Builds Varnock with its tests and benchmarks and runs every test under a
# private X server; then runs the tests of the dialogs, the settings window
# and the keyboard box again under a window manager (openbox) on a second
# private X server, since focus and window sizes only go wrong under one.
# Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-tests"

bash "$root/tools/install-packages.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

# Whole suites, so that cases added to them run under the window manager too.
# The keyboard box's end-to-end cases are the KeyLearnEndToEndTest suite.
window_manager_tests='^(PresetDialog|PresetDialogAsAUser|SettingsWindow|SettingsWindowAsAUser|TriggerSection|KeyLearnEndToEnd)Test\.'

background_pids=()
stop_background() {
    local pid
    for pid in "${background_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    stop_displays
}
trap stop_background EXIT

source "$root/tools/private-display.sh"

# Starts openbox on the current display and waits until it manages windows.
start_window_manager() {
    openbox --sm-disable >/dev/null 2>&1 &
    background_pids+=($!)

    for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done

    echo "openbox did not start" >&2
    return 1
}

status=0

start_display
ctest --test-dir "$build" --output-on-failure --timeout 600 || status=1

start_display
start_window_manager
echo "Under a window manager (openbox):"
ctest --test-dir "$build" --output-on-failure --timeout 600 -R "$window_manager_tests" || status=1

exit "$status"
