#!/usr/bin/env bash
# Builds the test program with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs every test, then builds it with ThreadSanitizer and runs the tests
# that exercise more than one thread. Each build has its own folder and only
# the targets the tests need. Exits non-zero on any failure or sanitizer
# report; the suppressions in tools/sanitizers/ cover only the framework and
# the X libraries, each with its reason.
#
# Usage: tools/run-sanitizers.sh [asan|tsan]...   (default: both)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
suppressions="$root/tools/sanitizers"
jobs="$(nproc)"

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
        -DVARNOCK_SANITIZE="$sanitizers" -DVARNOCK_BUILD_BENCHMARKS=OFF "${reuse[@]}"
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

# The threaded tests: every test of the files below, by their suite and name
# (EngineTest spans several files).
threaded_files=(RegistryTests AudioThreadSafetyTests ProcessorLifecycleTests MidiManagerTests
                GlobalKeyTests PluginHostTests EditorAudioThreadTests HostThreadTests IdleHandoffTests
                HeldTriggerTests RandomWalkTests AutoRevAutoTests)
threaded_regex() {
    local names=()
    local file
    for file in "${threaded_files[@]}"; do
        [ -f "$root/tests/$file.cpp" ] || continue
        while IFS= read -r name; do
            names+=("$name")
        done < <(sed -nE 's/^TEST(_F|_P)?[[:space:]]*\([[:space:]]*([A-Za-z0-9_]+)[[:space:]]*,[[:space:]]*([A-Za-z0-9_]+)[[:space:]]*\).*/\2\\.\3/p' \
                     "$root/tests/$file.cpp")
    done
    local IFS='|'
    # Value-parameterised tests are named Prefix/Suite.Name/Parameter.
    echo "(^|/)(${names[*]})(/|$)"
}

# The thread sanitizer needs address randomisation off on kernels whose
# mappings it does not expect.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
fi

want_asan=false
want_tsan=false
for pass in "${passes[@]}"; do
    case "$pass" in
        asan) want_asan=true ;;
        tsan) want_tsan=true ;;
        *)
            echo "unknown pass '$pass' (asan, tsan)" >&2
            exit 2
            ;;
    esac
done

# The tests mostly wait on their message loops and leave cores idle: the
# second build uses them during the full run, at a lower priority.
tsan_build_pid=""
tsan_build_log="$root/build-tsan/sanitizer-build.log"
finish_background_build() {
    if [ -n "$tsan_build_pid" ]; then
        local status=0
        wait "$tsan_build_pid" || status=$?
        tsan_build_pid=""
        if [ "$status" -ne 0 ]; then
            cat "$tsan_build_log" >&2
            echo "The ThreadSanitizer build failed" >&2
            return 1
        fi
    fi
}
trap 'stop_displays; finish_background_build || true' EXIT

failed=0
if $want_asan; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test"
    build "$root/build-asan" "address,undefined"

    if $want_tsan; then
        echo "== Building for ThreadSanitizer in the background (log: $tsan_build_log)"
        mkdir -p "$root/build-tsan"
        ( renice -n 10 -p "$BASHPID" >/dev/null; build "$root/build-tsan" "thread" ) >"$tsan_build_log" 2>&1 &
        tsan_build_pid=$!
    fi

    test_prefix=()
    run_tests "$root/build-asan" || failed=1
fi

if $want_tsan; then
    echo "== ThreadSanitizer: the threaded tests"
    if [ -n "$tsan_build_pid" ]; then
        finish_background_build
    else
        build "$root/build-tsan" "thread"
    fi
    test_prefix=("${no_aslr[@]}")
    run_tests "$root/build-tsan" -R "$(threaded_regex)" || failed=1
fi

exit "$failed"
