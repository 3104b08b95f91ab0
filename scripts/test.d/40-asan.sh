#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Any report fails the stage: UBSan does not recover, leaks end the program with an error.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${RIGSCOUT_ASAN_DIR:-$root/build/asan}
jobs=$(nproc)

# -O1 keeps the build affordable on two cores and the stacks readable.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DRIGSCOUT_SANITIZE=address -DRIGSCOUT_WERROR=ON -DRIGSCOUT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

supp="$root/scripts/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=66:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=67"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
# The window runs on Xvfb load Qt's X11 platform, where libxkbcommon-x11 (third party)
# reads past a keymap name in strndup at start-up; they run in the main suite.
(cd "$build" && ctest --output-on-failure -j "$jobs" -E '_xvfb(_[a-z]+)?$')
echo "-- ASan/UBSan suite passed"
