#!/usr/bin/env bash
# Runs every test of Varnock, from a fresh Debian 12 machine:
#  1. builds the plug-in (LV2, VST3, Standalone), the benchmarks and the
#     snapshot tool in Release, in build-tests;
#  2. runs the whole test suite under AddressSanitizer + UndefinedBehavior-
#     Sanitizer (build-asan; its host tests load the Release bundles), and the
#     suites of the dialogs, the settings window and the keyboard box again
#     under a window manager (openbox);
#  3. runs the tests that use more than one thread under ThreadSanitizer
#     (build-tsan);
#  4. replays every input of the fuzz targets and fuzzes each for
#     VARNOCK_FUZZ_SECONDS seconds (default 30; build-fuzz).
# Each build after the first runs beside the tests of the step before, which
# mostly wait on their windows. Exits non-zero on any failure; every step runs
# even when one before it failed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-tests"
fuzz_seconds="${VARNOCK_FUZZ_SECONDS:-30}"

bash "$root/tools/install-packages.sh"

echo "== Release: the plug-in, the benchmarks and the snapshot tool"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNOCK_BUILD_TESTS=OFF -DVARNOCK_UNITY_BUILD=ON
cmake --build "$build" -j"$(nproc)"

status=0
background_pid=""
background_log=""

# Starts a build at a lower priority; finish_background waits for it.
start_background() {
    background_log="$1"
    shift
    mkdir -p "$(dirname "$background_log")"
    ( renice -n 10 -p "$BASHPID" >/dev/null; "$@" ) >"$background_log" 2>&1 &
    background_pid=$!
}

finish_background() {
    [ -n "$background_pid" ] || return 0
    local result=0
    wait "$background_pid" || result=$?
    background_pid=""

    if [ "$result" -ne 0 ]; then
        cat "$background_log" >&2
        echo "The build logged in $background_log failed" >&2
        return 1
    fi
}

trap 'finish_background >/dev/null 2>&1 || true' EXIT

bash "$root/tools/run-sanitizers.sh" build-asan

echo "== Building for ThreadSanitizer in the background (log: $root/build-tsan/build.log)"
start_background "$root/build-tsan/build.log" bash "$root/tools/run-sanitizers.sh" build-tsan
bash "$root/tools/run-sanitizers.sh" test-asan || status=1
finish_background || status=1

echo "== Building the fuzz targets in the background (log: $root/build-fuzz/build.log)"
start_background "$root/build-fuzz/build.log" bash "$root/tools/run-fuzz.sh" build
bash "$root/tools/run-sanitizers.sh" test-tsan || status=1
finish_background || status=1

bash "$root/tools/run-fuzz.sh" "$fuzz_seconds" || status=1

exit "$status"
