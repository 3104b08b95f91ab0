#!/usr/bin/env bash
# The Windows product, cross-built here with Debian's mingw-w64 compilers.
#
#   scripts/windows.sh deps           builds the third-party stack for i686 and x86_64
#                                     (Qt, OpenSSL, curl, JsonCpp; cached, see scripts/windows/stack.sh)
#   scripts/windows.sh                the stack when missing, then both programs and the tests for
#                                     i686 and x86_64 (warnings as errors), then the zips and the
#                                     installer packages in dist/
#   scripts/windows.sh build ARCH...  the programs and tests of the given architectures only
#   scripts/windows.sh dist           the zips, the installer packages (.msi), their bills of
#                                     materials and SHA256SUMS from the last builds, signed when a
#                                     certificate is given
#   scripts/windows.sh prove [ARCH]   the x86_64 build under Wine, or the i686 one under emulated
#                                     32-bit Wine (scripts/windows/prove.sh)
#   scripts/windows.sh reproduce [DIR] the stack built again from nothing and the zips compared
#                                     (scripts/windows/reproduce.sh)
#
# Build settings go through RIGSCOUT_CMAKE_ARGS, e.g. the service addresses of a real
# deployment: RIGSCOUT_CMAKE_ARGS="-DRIGSCOUT_PRODUCT_WEB_BASE=https://... " scripts/windows.sh
# Signing: RIGSCOUT_SIGNING_CERT, RIGSCOUT_SIGNING_KEY, RIGSCOUT_TIMESTAMP_URL, or
# RIGSCOUT_SIGNATURES; RIGSCOUT_RELEASE_KEY signs SHA256SUMS (scripts/windows/sums.sh).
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
reproduce)
  shift
  exec "$here/reproduce.sh" "$@"
  ;;
all)
  "$root/scripts/deps.sh" windows
  # A wrong signing setting stops here, before the hour a missing stack takes.
  "$here/sign.sh" check >/dev/null
  "$here/stack.sh" i686 x86_64
  "$here/build.sh" i686
  "$here/build.sh" x86_64
  exec "$here/dist.sh"
  ;;
*)
  sed -n '2,21p' "$0" >&2
  exit 64
  ;;
esac
