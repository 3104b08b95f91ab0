#!/usr/bin/env bash
# Windows build check: cross-compiles logging/, machine/ and their tests with mingw-w64 for
# i686 (the product's architecture) and x86_64, warnings as errors; then runs the x86_64 tests
# and a probe dump under Wine in a fresh prefix, with a virtual display for DXGI.
# 32-bit Windows programs cannot run on these hosts, so for i686 compiling is the check.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${RIGSCOUT_CROSS_DIR:-$root/build/windows}
jobs=$(nproc)

for arch in i686 x86_64; do
  echo "-- cross build for $arch"
  cmake -S "$root" -B "$out/$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake" \
    -DRIGSCOUT_CORE_ONLY=ON -DRIGSCOUT_WERROR=ON >/dev/null
  cmake --build "$out/$arch" -j "$jobs"
done

export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
cleanup() { wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

run_under_wine() {
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c 'wineboot --init >/dev/null 2>&1; wineserver -w; "$@"' wine-run "$@"
}

echo "-- x86_64 tests under Wine"
(cd "$out/x86_64" && run_under_wine ctest --output-on-failure)

echo "-- probe dump under Wine"
dump="$out/probe_dump.txt"
run_under_wine wine "$out/x86_64/machine/tools/probe_dump.exe" >"$dump" 2>"$out/probe_dump.err" || {
  cat "$dump" "$out/probe_dump.err"
  echo "probe dump failed" >&2
  exit 1
}
cat "$dump"
for section in "Processors:" "Graphics adapters:" "USB controllers:" "Operating system:" "Memory:" "Internal errors:" "End of dump"; do
  grep -q "^$section" "$dump" || { echo "probe dump lacks \"$section\"" >&2; exit 1; }
done
# probe_dump.exe ends its lines with CR LF.
tr -d '\r' <"$dump" | grep -Eq '^Device identifier: [0-9a-f]{64}$' || { echo "probe dump has no device identifier" >&2; exit 1; }
echo "-- Windows cross build check passed"
