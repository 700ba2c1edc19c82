#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer through clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz, replays every seed, corpus and
# regression input of every target, then fuzzes each target for the given
# number of seconds. Exits non-zero on any crash, hang, sanitizer report or
# broken invariant, in the replay or in the fuzzing.
#
# Usage: tools/run-fuzz.sh [seconds per target]     (default: 45)
#        tools/run-fuzz.sh build                     (only builds)
#
#   VARNOCK_FUZZ_TARGETS   the targets to run (default: all of them, and the
#                          two modes below)
#   VARNOCK_FUZZ_PARALLEL  targets fuzzed at once (default: the number of cores)
#
# The targets are fuzzed with inputs of 4 KB at most, which keeps them fast.
# The modes "state-limits" and "preset-limits" run the state and preset
# targets on their own seeds, padded to about the 1 MiB limits, with inputs up
# to just over those limits.
#
# The committed tree is never written: the seeds are written afresh by the
# plug-in's own code into a scratch folder, the committed corpus and regression
# cases are only read, new inputs go to a scratch folder, and an input that
# fails is kept in build-fuzz/fuzz-artifacts/.
# Keep such an input as a regression case by copying it into
# tests/fuzz/regressions/<target>/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
build_only=false
seconds="${1:-45}"

if [ "$seconds" = build ]; then
    build_only=true
    seconds=0
elif ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 [seconds per target | build]" >&2
    exit 2
fi

read -r -a targets <<< "${VARNOCK_FUZZ_TARGETS:-state preset preferences xml process state-limits preset-limits}"
parallel="${VARNOCK_FUZZ_PARALLEL:-$(nproc)}"

# clang and libFuzzer are among the project's packages.
bash "$root/tools/install-packages.sh"

# What the test command built from the same sources: its pictures (the
# generator need not be built here).
reuse=()
plain_images="$root/build-tests/resources/generated"
[ -f "$plain_images/buttonUp.png" ] && reuse+=("-DVARNOCK_IMAGES_FROM=$plain_images")

started=$SECONDS
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVARNOCK_BUILD_FUZZERS=ON -DVARNOCK_BUILD_TESTS=OFF -DVARNOCK_BUILD_BENCHMARKS=OFF -DVARNOCK_UNITY_BUILD=ON "${reuse[@]}"
cmake --build "$build" -j"$(nproc)"
build_time=$((SECONDS - started))
echo "== Built in $build_time s"

$build_only && exit 0

scratch="$(mktemp -d "${TMPDIR:-/tmp}/varnock-fuzz.XXXXXX")"
# Each target makes its private configuration folder in shared memory where
# there is some: under a folder of this run, so that it goes even after a crash.
files="$scratch/files"
[ -d /dev/shm ] && [ -w /dev/shm ] && files="$(mktemp -d /dev/shm/varnock-fuzz-run.XXXXXX)"
trap 'rm -rf "$scratch" "$files"' EXIT
mkdir -p "$files"
export VARNOCK_FUZZ_TMPDIR="$files"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:handle_abort=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"

"$build/fuzz/write-seeds" "$scratch/seeds"

# A hang counts as a fault: one input may take 10 s at most (a minute for one
# of 1 MiB: see length_options_of).
common=(-rss_limit_mb=2048 -print_final_stats=1)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# The program of a target or mode ("state-limits" runs fuzz-state).
program_of() {
    printf '%s\n' "$build/fuzz/fuzz-${1%-limits}"
}

# How long the inputs a target or mode is fuzzed with may be: just over the
# 1 MiB limits in the limits modes, from the start (libFuzzer would otherwise
# cut each mutation to a short length at first), and 4 KB otherwise (it would
# otherwise take the size of the largest regression input). An accepted input
# of 1 MiB takes over ten seconds with the sanitizers and coverage (the
# framework writes and reads text a character at a time): the limits modes,
# and the replay of the 1 MiB regression inputs, allow a minute for one.
length_options_of() {
    case "$1" in
        *-limits) echo "-max_len=$((1024 * 1024 + 4096)) -len_control=0 -timeout=60" ;;
        *) echo "-max_len=4096 -timeout=10" ;;
    esac
}

# The folders the inputs of a target or mode come from.
inputs_of() {
    local target="$1" folder
    for folder in "$scratch/seeds/$target" "$root/tests/fuzz/corpus/$target" "$root/tests/fuzz/regressions/$target"; do
        [ -d "$folder" ] && printf '%s\n' "$folder"
    done
    return 0
}

# Runs one target: "replay" runs every input once (-runs=0 stops once the
# folders have been run); "fuzz" fuzzes into a scratch corpus, the other
# folders being only read.
run_target() {
    local mode="$1" target="$2" folders=()
    mapfile -t folders < <(inputs_of "$target")

    if [ "$mode" = replay ]; then
        "$(program_of "$target")" "${common[@]}" -timeout=60 -runs=0 -artifact_prefix="$artifacts/$target-" "${folders[@]}"
    else
        mkdir -p "$scratch/corpus/$target"
        local lengths=()
        read -r -a lengths <<< "$(length_options_of "$target")"
        "$(program_of "$target")" "${common[@]}" "${lengths[@]}" -max_total_time="$seconds" \
            -artifact_prefix="$artifacts/$target-" "$scratch/corpus/$target" "${folders[@]}"
    fi
}

# Runs "run_target <mode> <target>" for each target, $parallel at a time; each
# writes $scratch/logs/<mode>-<target>.log and .status.
mkdir -p "$scratch/logs"
run_all() {
    local mode="$1" target running=0
    for target in "${targets[@]}"; do
        (
            status=0
            run_target "$mode" "$target" >"$scratch/logs/$mode-$target.log" 2>&1 || status=$?
            echo "$status" >"$scratch/logs/$mode-$target.status"
        ) &
        running=$((running + 1))
        if [ "$running" -ge "$parallel" ]; then
            wait -n || true
            running=$((running - 1))
        fi
    done
    wait || true
}

# The last number that follows the pattern in the file, or nothing.
last_number() {
    grep -Eo "$1 *[0-9]+" "$2" | tail -n 1 | grep -Eo '[0-9]+$' || true
}

failed=0
check_run() {
    local name="$1" log="$scratch/logs/$1.log" status
    status="$(cat "$scratch/logs/$name.status")"
    [ "$status" -eq 0 ] && return 0

    failed=1
    echo "---- $name failed (exit $status); the end of its log:" >&2
    tail -n 60 "$log" >&2
    grep -Eo "Test unit written to [^ ]+" "$log" | sed 's/^Test unit written to /---- the input: /' >&2 || true
    return 1
}

echo "== Replaying the seeds, the corpus and the regression cases of: ${targets[*]}"
started=$SECONDS
run_all replay
replay_time=$((SECONDS - started))

for target in "${targets[@]}"; do
    if check_run "replay-$target"; then
        inputs="$(last_number 'seed corpus: files:' "$scratch/logs/replay-$target.log")"
        echo "   $target: ${inputs:-0} inputs replayed"
    fi
done

fuzz_time=0
if [ "$seconds" -gt 0 ]; then
    echo "== Fuzzing each target for $seconds s, $parallel at a time"
    started=$SECONDS
    run_all fuzz
    fuzz_time=$((SECONDS - started))

    printf '   %-12s %10s %8s %8s %8s %8s\n' target runs exec/s cov ft corpus
    for target in "${targets[@]}"; do
        log="$scratch/logs/fuzz-$target.log"
        runs="$(last_number 'stat::number_of_executed_units:' "$log")"
        speed="$(last_number 'stat::average_exec_per_sec:' "$log")"
        cov="$(last_number 'cov:' "$log")"
        ft="$(last_number 'ft:' "$log")"
        corpus="$(last_number 'corp:' "$log")"
        printf '   %-12s %10s %8s %8s %8s %8s\n' "$target" "${runs:--}" "${speed:--}" "${cov:--}" "${ft:--}" "${corpus:--}"
    done
    for target in "${targets[@]}"; do
        check_run "fuzz-$target" || true
    done
fi

echo "== Fuzzing stage: build ${build_time} s, replay ${replay_time} s, fuzzing ${fuzz_time} s"

if [ "$failed" -ne 0 ]; then
    echo "The fuzz targets found faults (inputs in $artifacts)" >&2
    exit 1
fi
echo "The fuzz targets found nothing"
