#!/usr/bin/env bash
# Installs what is missing, builds everything (Release, in build/) and runs the
# whole test suite; then every extra stage in scripts/test.d in name order.
# Exits non-zero on the first failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Stages that plan against the run's time budget count from here.
export RIGSCOUT_CI_START=${RIGSCOUT_CI_START:-$(date +%s)}
"$root/scripts/deps.sh" test

werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DRIGSCOUT_WERROR=$werror \
  -DRIGSCOUT_BUILD_TESTS=ON -DRIGSCOUT_BUILD_BENCH=ON
cmake --build "$root/build" -j "$(nproc)"
ctest_log="$root/build/ctest-summary.txt"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)") | tee "$ctest_log"
total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$ctest_log" | tail -n 1)

for stage in "$root"/scripts/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $(basename "$stage") (at ${SECONDS}s)"
  bash "$stage"
done
echo "== all stages passed in ${SECONDS}s"
echo "ctest: ${total:-0} passed, 0 failed"
