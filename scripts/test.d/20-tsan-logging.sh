#!/usr/bin/env bash
# The logging library's threads under ThreadSanitizer: producers across
# Stop/Start, queue overrun with a blocked plugin, flushes and the file output.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-ci-tsan-logging"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIGSCOUT_SANITIZE=thread \
  -DRIGSCOUT_WERROR=ON -DRIGSCOUT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target logging_tests -j "$(nproc)"

cd "$build/tests/logging"
LANG=C.UTF-8 LC_ALL=C.UTF-8 TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  ./logging_tests --gtest_brief=1
# The threaded cases a few more times: races show up only now and then.
LANG=C.UTF-8 LC_ALL=C.UTF-8 TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  ./logging_tests --gtest_brief=1 --gtest_repeat=5 \
  --gtest_filter='WorkerTest.NothingLost*:WorkerTest.Overrun*:WorkerTest.MessageAfterStop*'
