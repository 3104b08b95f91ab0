#!/usr/bin/env bash
# The requirements downloader's threads under ThreadSanitizer, against the local
# HTTPS mock services (includes the 1,000 start/stop cycles).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-ci-tsan-net"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIGSCOUT_SANITIZE=thread \
  -DRIGSCOUT_WERROR=ON -DRIGSCOUT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target net_tests -j "$(nproc)"

cd "$build/tests/net"
QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 RIGSCOUT_SOURCE_DIR="$root" \
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  ./net_tests --gtest_filter='DownloaderTest.*:Download/*' --gtest_brief=1
