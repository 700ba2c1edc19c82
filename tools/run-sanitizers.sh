#!/usr/bin/env bash
# Builds the test program with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs every test (the suites of the dialogs, the settings window and the
# keyboard box again under a window manager), then builds the tests that
# exercise more than one thread with ThreadSanitizer and runs them. Each build
# has its own folder and only the targets the tests need; the host tests of the
# address pass load the Release bundles of build-tests. Exits non-zero on any
# failure or sanitizer report; the suppressions in tools/sanitizers/ cover only
# the framework and the X libraries, each with its reason.
#
# Usage: tools/run-sanitizers.sh [asan|tsan|build-asan|test-asan|build-tsan|test-tsan]...
#        (default: asan tsan)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
suppressions="$root/tools/sanitizers"
# VARNOCK_JOBS caps the build's parallel jobs on a machine shared with others.
jobs="${VARNOCK_JOBS:-$(nproc)}"

passes=("$@")
[ "${#passes[@]}" -eq 0 ] && passes=(asan tsan)

# The sanitizer runtimes and setarch are among the project's packages.
bash "$root/tools/install-packages.sh"

# Set here as well as for the tests: the build runs JUCE's LV2 helper, which
# loads the instrumented plug-in.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1:suppressions=$suppressions/asan.supp"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1:suppressions=$suppressions/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:history_size=4:suppressions=$suppressions/tsan.supp"

# Stops a run whose exit status hid a report, say one from a helper process.
report_pattern='ERROR: AddressSanitizer|ERROR: LeakSanitizer|WARNING: ThreadSanitizer|ThreadSanitizer: |runtime error: |ERROR: UndefinedBehaviorSanitizer'

source "$root/tools/private-display.sh"
trap stop_displays EXIT

# What the test command built from the same sources: its pictures (the
# generator need not be built again) and, for the address pass, its bundles.
plain_build="$root/build-tests"
plain_images="$plain_build/resources/generated"
plain_bundles="$plain_build/Varnock_artefacts/Release"

build() {
    local folder="$1" sanitizers="$2" reuse=()

    [ -f "$plain_images/buttonUp.png" ] && reuse+=("-DVARNOCK_IMAGES_FROM=$plain_images")

    # The address pass instruments the test program; the bundles its host tests
    # load need not be built again. The thread pass instruments them too, since
    # their threads are what it watches.
    if [ "$sanitizers" != "thread" ] && [ -d "$plain_bundles/VST3/Varnock.vst3" ] && [ -d "$plain_bundles/LV2/Varnock.lv2" ]; then
        reuse+=("-DVARNOCK_HOSTED_BUNDLES_FROM=$plain_bundles")
    fi

    cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVARNOCK_SANITIZE="$sanitizers" -DVARNOCK_BUILD_BENCHMARKS=OFF -DVARNOCK_UNITY_BUILD=ON "${reuse[@]}"
    cmake --build "$folder" --target VarnockTests -j"$jobs"
}

# Runs the tests chosen by the extra ctest arguments, under the command in
# test_prefix if any, and fails on a failed test or on any sanitizer report in
# the output. The tests spend most of their time waiting on the message loop,
# so they run in several ctest processes at once, each on a display of its own:
# the tests of one display share its focus and keyboard, and each test is its
# own process already.
test_prefix=()
shards="${VARNOCK_SANITIZER_SHARDS:-2}"
run_tests() {
    local folder="$1"
    shift
    local status=0 shard pids=()

    # Lists the tests once, before the shards would each do it.
    ctest --test-dir "$folder" -N "$@" >/dev/null

    for shard in $(seq 1 "$shards"); do
        start_display
        "${test_prefix[@]}" ctest --test-dir "$folder" --output-on-failure --timeout 900 \
            --output-log "$folder/sanitizer-tests-$shard.log" -I "$shard,,$shards" "$@" \
            >"$folder/sanitizer-tests-$shard.out" 2>&1 &
        pids+=($!)
    done

    for shard in $(seq 1 "$shards"); do
        wait "${pids[$((shard - 1))]}" || status=1
        echo "-- Shard $shard of $shards"
        cat "$folder/sanitizer-tests-$shard.out"
    done
    stop_displays

    local log
    for shard in $(seq 1 "$shards"); do
        log="$folder/sanitizer-tests-$shard.log"
        if grep -Eq "$report_pattern" "$log"; then
            echo "Sanitizer reports in $log:" >&2
            grep -En "$report_pattern" "$log" >&2 || true
            status=1
        fi
    done
    return "$status"
}

# The thread sanitizer needs address randomisation off on kernels whose
# mappings it does not expect.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
fi

# The suites where focus and window sizes only go wrong under a window
# manager run again under one (openbox), on a display of their own.
window_manager_tests='^(PresetDialog|PresetDialogAsAUser|SettingsWindow|SettingsWindowAsAUser|TriggerSection|KeyLearnEndToEnd)Test\.'
window_manager_pid=""

start_window_manager() {
    openbox --sm-disable >/dev/null 2>&1 &
    window_manager_pid=$!

    for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done

    echo "openbox did not start" >&2
    return 1
}

stop_window_manager() {
    if [ -n "$window_manager_pid" ]; then
        kill "$window_manager_pid" 2>/dev/null || true
        wait "$window_manager_pid" 2>/dev/null || true
        window_manager_pid=""
    fi
}

run_window_manager_tests() {
    local folder="$1" status=0 log="$1/sanitizer-tests-openbox.log"

    start_display
    start_window_manager || status=1
    echo "-- Under a window manager (openbox):"
    "${test_prefix[@]}" ctest --test-dir "$folder" --output-on-failure --timeout 900 --output-log "$log" \
        -R "$window_manager_tests" || status=1
    stop_window_manager
    stop_displays

    if grep -Eq "$report_pattern" "$log"; then
        echo "Sanitizer reports in $log:" >&2
        grep -En "$report_pattern" "$log" >&2 || true
        status=1
    fi

    return "$status"
}

# The steps, in the order given: asan and tsan build and test their pass;
# build-asan, test-asan, build-tsan and test-tsan do one half, for a caller
# (tools/run-tests.sh) that runs a build beside other tests.
steps=()
for pass in "${passes[@]}"; do
    case "$pass" in
        asan) steps+=(build-asan test-asan) ;;
        tsan) steps+=(build-tsan test-tsan) ;;
        build-asan|test-asan|build-tsan|test-tsan) steps+=("$pass") ;;
        *)
            echo "unknown pass '$pass' (asan, tsan, build-asan, test-asan, build-tsan, test-tsan)" >&2
            exit 2
            ;;
    esac
done

trap 'stop_window_manager; stop_displays' EXIT

failed=0
for step in "${steps[@]}"; do
    case "$step" in
        build-asan)
            echo "== AddressSanitizer + UndefinedBehaviorSanitizer: building every test"
            build "$root/build-asan" "address,undefined"
            ;;

        test-asan)
            echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
            test_prefix=()
            run_tests "$root/build-asan" || failed=1
            run_window_manager_tests "$root/build-asan" || failed=1
            ;;

        build-tsan)
            echo "== ThreadSanitizer: building the threaded tests"
            build "$root/build-tsan" "thread"
            ;;

        test-tsan)
            # Its test program holds only the tests that start threads (tests/ThreadedTestFiles.cmake).
            echo "== ThreadSanitizer: the threaded tests"
            test_prefix=("${no_aslr[@]}")
            run_tests "$root/build-tsan" || failed=1
            ;;
    esac
done

exit "$failed"
