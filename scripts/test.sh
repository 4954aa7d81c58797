#!/usr/bin/env bash
# Sets up, builds a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test through CTest, then gives every fuzz program of tests/fuzz a short pass
# (QUOM_FUZZ_SECONDS each, 15 by default; 0 leaves the pass out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

build="${QUOM_TEST_BUILD:-$root/build/test}"
jobs="${QUOM_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUOM_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leak checks skip the GL and audio drivers' own allocations.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export QUOM_CONTENT="$root/content"
# No sound card is needed: OpenAL and SDL use their null devices.
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
# The window tests need a display: without one the suites run on a virtual one, and a window
# test that finds none fails instead of skipping.
export QUOM_REQUIRE_DISPLAY=1
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
else
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
fi

fuzz_seconds="${QUOM_FUZZ_SECONDS:-15}"
if [ "$fuzz_seconds" != "0" ]; then
  "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
