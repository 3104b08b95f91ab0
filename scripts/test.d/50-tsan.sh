#!/usr/bin/env bash
# The threaded code under ThreadSanitizer: the log worker, the requirements downloader
# (against the local HTTPS mock services, with its 1,000 start/stop cycles), and the
# window flow with its version and worker threads and the background run (also when the
# disk lets it down). Any report fails the stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${RIGSCOUT_TSAN_DIR:-$root/build/tsan}
targets=(logging_tests net_tests uiflow_tests fault_tests deploy_tests)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DRIGSCOUT_SANITIZE=thread -DRIGSCOUT_WERROR=ON -DRIGSCOUT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 RIGSCOUT_SOURCE_DIR="$root"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/scripts/sanitizers/tsan.supp"

run() {
  local dir=$1 program=$2
  shift 2
  echo "-- $program $*"
  (cd "$build/tests/$dir" && "./$program" --gtest_brief=1 "$@")
}
run logging logging_tests
# The threaded cases a few more times: races show up only now and then.
run logging logging_tests --gtest_repeat=5 \
  --gtest_filter='WorkerTest.NothingLost*:WorkerTest.Overrun*:WorkerTest.MessageAfterStop*:WorkerTest.Every*'
run net net_tests --gtest_filter='DownloaderTest.*:Download/*'
run uiflow uiflow_tests --gtest_filter='WindowTest.*:DecisionTest*:*/DecisionTest.*:BackgroundRunTest.*'
# A download left running by an unattended run, kept after the window's run has ended.
run uiflow uiflow_tests --gtest_filter='SignedDatabaseTest.UnattendedRunKeepsADownloadThatLandsAfterTheCheck'
# Writers of one report folder in threads of one process.
run deploy deploy_tests --gtest_filter='ReportDrop.*'
run faults fault_tests
echo "-- ThreadSanitizer runs passed"
