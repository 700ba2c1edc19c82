#!/usr/bin/env bash
# Builds Varnock with its tests and benchmarks and runs every test under a
# private X server. Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-tests"

bash "$root/tools/install-packages.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

# A private display for the tests that need one, whatever the caller has.
display_number=99
while [ -e "/tmp/.X${display_number}-lock" ] || [ -e "/tmp/.X11-unix/X${display_number}" ]; do
    display_number=$((display_number + 1))
done

Xvfb ":${display_number}" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${display_number}" ] && break
    sleep 0.1
done

export DISPLAY=":${display_number}"
ctest --test-dir "$build" --output-on-failure --timeout 600
