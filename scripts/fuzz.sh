#!/usr/bin/env bash
# Builds the fuzz programs of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every one of them on its seed corpus for the given
# seconds (default 60), all at once. Fails on any crash, leak, sanitizer report, hang of more
# than 10 s on one input, or memory over 1 GiB; the input that did it is kept in
# build/fuzz/crashes/. Such an input belongs in tests/fuzz/corpus/<reader>/, where the test
# suite replays it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${QUOM_FUZZ_BUILD:-$root/build/fuzz}"
"$root/scripts/setup.sh"

readers=(save scene settings language input png audio richtext server hostprofile hostmessage clip controller
  headmodel voice basepose companionsettings mesh)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DQUOM_FUZZ=ON -DQUOM_BUILD_TESTS=OFF -DQUOM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${QUOM_JOBS:-$(nproc)}" --target "${readers[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy

mkdir -p "$build/crashes"
pids=()
for reader in "${readers[@]}"; do
  # New inputs go to the working corpus; the seeds in the source tree are only read.
  mkdir -p "$build/corpus/$reader"
  "$build/tests/fuzz/fuzz_$reader" "$build/corpus/$reader" "$root/tests/fuzz/corpus/$reader" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=1024 \
    -artifact_prefix="$build/crashes/$reader-" -print_final_stats=1 >"$build/fuzz_$reader.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!readers[@]}"; do
  reader="${readers[$i]}"
  if wait "${pids[$i]}"; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$reader.log" | grep -o '[0-9]*$' || echo '?')"
    echo "fuzz: $reader clean, $runs inputs in ${seconds} s"
  else
    echo "fuzz: $reader FAILED (log: $build/fuzz_$reader.log)"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$build/fuzz_$reader.log" | head -20 || true
    failed=1
  fi
done
exit "$failed"
