#!/usr/bin/env bash
# The Windows product, cross-built here with Debian's mingw-w64 compilers.
#
#   scripts/windows.sh deps           builds the third-party stack for i686 and x86_64
#                                     (Qt, OpenSSL, curl, JsonCpp; cached, see scripts/windows/stack.sh)
#   scripts/windows.sh                the stack when missing, then both programs and the tests for
#                                     i686 and x86_64 (warnings as errors), then the zips in dist/
#   scripts/windows.sh build ARCH...  the programs and tests of the given architectures only
#   scripts/windows.sh dist           the zips from the last builds
#   scripts/windows.sh prove [ARCH]   the x86_64 build under Wine, or the i686 one under emulated
#                                     32-bit Wine (scripts/windows/prove.sh)
#
# Build settings go through RIGSCOUT_CMAKE_ARGS, e.g. the service addresses of a real
# deployment: RIGSCOUT_CMAKE_ARGS="-DRIGSCOUT_PRODUCT_WEB_BASE=https://... " scripts/windows.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/scripts/windows

case "${1:-all}" in
deps)
  shift
  "$root/scripts/deps.sh" windows
  exec "$here/stack.sh" "$@"
  ;;
build)
  shift
  "$root/scripts/deps.sh" windows
  archs=("$@")
  [ ${#archs[@]} -gt 0 ] || archs=(i686 x86_64)
  for arch in "${archs[@]}"; do "$here/build.sh" "$arch"; done
  ;;
dist)
  exec "$here/dist.sh"
  ;;
prove)
  shift
  exec "$here/prove.sh" "$@"
  ;;
all)
  "$root/scripts/deps.sh" windows
  "$here/stack.sh" i686 x86_64
  "$here/build.sh" i686
  "$here/build.sh" x86_64
  exec "$here/dist.sh"
  ;;
*)
  sed -n '2,17p' "$0" >&2
  exit 64
  ;;
esac
