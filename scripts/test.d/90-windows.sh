#!/usr/bin/env bash
# The Windows product: both programs and the tests cross-built (warnings as errors) and
# the x86_64 build proven under Wine (scripts/windows/prove.sh); the i686 build, the one
# that ships, is built wherever its stack is cached, as 32-bit programs cannot run here.
#
# Last of the stages, so it knows how much of the run's time is left: without a cached
# x86_64 stack it builds one only when the whole run still ends within the budget;
# otherwise it builds and proves what needs no Qt (the checker and the core tests) and
# says on one line what it skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/scripts/windows
"$root/scripts/deps.sh" windows

budget=${RIGSCOUT_CI_BUDGET:-4800}                    # 80 minutes for the whole run
elapsed=$(($(date +%s) - ${RIGSCOUT_CI_START:-$(date +%s)}))
stack_cost=3000    # the x86_64 stack on a busy 2-core machine: about 50 minutes
product_cost=2100  # both Windows builds, the online build and the Wine proof: about 35 minutes
have() { [ -f "$("$here/stack.sh" "$@")/stack.env" ]; }

if ! have --path x86_64 && [ $((elapsed + stack_cost + product_cost)) -le "$budget" ]; then
  echo "-- no x86_64 stack cached; building it ($((elapsed / 60)) min into the run)"
  "$here/stack.sh" x86_64
fi

if have --path x86_64; then
  "$here/build.sh" x86_64
  "$here/prove.sh"
  if have --path i686; then
    "$here/build.sh" i686
    "$here/dist.sh"
  else
    "$here/stack.sh" --core i686
    "$here/build.sh" --core i686
    echo "Windows stage: no i686 stack cached (scripts/windows.sh deps builds it);" \
      "built the i686 checker and core tests only, and no zips"
  fi
else
  "$here/stack.sh" --core x86_64
  "$here/build.sh" --core x86_64
  "$here/prove.sh" --core
  echo "Windows stage: no x86_64 stack cached and no time left to build it ($((elapsed / 60)) min into the run);" \
    "proved the checker and the core tests only; skipped the window program, the network and interface tests," \
    "the online run, the i686 build and the zips"
fi
