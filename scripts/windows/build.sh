#!/usr/bin/env bash
# Builds the Windows programs and tests for one architecture against the cached stack,
# warnings as errors, into build/windows/<arch> (or RIGSCOUT_WINDOWS_BUILD/<arch>).
#   build.sh ARCH [NAME]         everything, with the full stack (scripts/windows.sh deps),
#                                into build/windows/NAME (default: ARCH)
#   build.sh --core ARCH [NAME]  logging, machine, compat and the checker, with JsonCpp only
#   build.sh --release ARCH ...  configured afresh, as a release is: no CMake cache kept
# Each build records what it was made from in NAME/build-record.json (the commit, whether
# the tree was clean, the settings given and the RIGSCOUT_* cache values, the test settings
# in force: scripts/windows/build_record.py); signing refuses a build whose record is not
# a clean release build of the commit it signs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
core=()
suffix=""
release=""
while [ "${1:-}" = "--core" ] || [ "${1:-}" = "--release" ]; do
  if [ "$1" = --release ]; then
    release=yes
  else
    core=(--core)
    suffix=-core
  fi
  shift
done
arch=${1:?architecture: i686 or x86_64}
stack=$("$root/scripts/windows/stack.sh" "${core[@]}" --path "$arch")
[ -f "$stack/stack.env" ] || {
  echo "windows build: no $arch stack in $stack; run scripts/windows.sh deps${core:+ (or stack.sh --core $arch)}" >&2
  exit 1
}
out=${RIGSCOUT_WINDOWS_BUILD:-$root/build/windows}/${2:-$arch$suffix}

# Reproducible programs: no source, stack or build paths and no link time in the binaries.
prefix_map="-ffile-prefix-map=$root/=./ -ffile-prefix-map=$stack/=/rigscout-stack/"
settings=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-$arch.cmake"
  -DRIGSCOUT_WINDOWS_STACK="$stack" -DRIGSCOUT_WERROR=ON -DRIGSCOUT_BUILD_TESTS=ON -DRIGSCOUT_BUILD_BENCH=OFF
  "-DCMAKE_C_FLAGS=$prefix_map" "-DCMAKE_CXX_FLAGS=$prefix_map"
  "-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -Wl,--no-insert-timestamp")
if [ ${#core[@]} -gt 0 ]; then
  settings+=(-DRIGSCOUT_CORE_ONLY=ON)
else
  settings+=(-DCMAKE_PREFIX_PATH="$stack/qt" -DOPENSSL_ROOT_DIR="$stack" -DOPENSSL_USE_STATIC_LIBS=ON)
fi
# The builds of one checkout share most objects (the online build differs in its
# addresses only): ccache, with paths taken relative to the checkout.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$root
  settings+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The compiled-in resources carry their files' times, which differ from clone to clone:
# Qt's rcc writes the commit's time instead, so every clone builds the same programs.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH
# make does not see the time change with a new commit: resources compiled under an older
# one keep its time, and the programs differ from a clean build of this commit.
if [ "$(cat "$out/source-date-epoch" 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]; then
  find "$out" -name 'qrc_*.cpp' -delete 2>/dev/null || true
fi
# shellcheck disable=SC2206
extra=(${RIGSCOUT_CMAKE_ARGS:-})

mkdir -p "$(dirname "$out")"
# A build folder configured over another stack (an older recipe or versions) would keep
# finding the libraries of that one, or miss them once it is gone: configure afresh.
if [ -f "$out/CMakeCache.txt" ] &&
  [ "$(sed -n 's/^RIGSCOUT_WINDOWS_STACK:[A-Z]*=//p' "$out/CMakeCache.txt")" != "$stack" ]; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
# A -D given to an earlier configure stays in the cache when it is no longer given (a test
# build's service address in a later release build): other settings than last time, or a
# release, configure afresh too.
given=$(printf '%s\n' "${settings[@]}" "${extra[@]}" | grep -v '_COMPILER_LAUNCHER=' || true)
record=$out/build-record.json
if [ -n "$release" ] || [ ! -f "$record" ] ||
  [ "$(python3 -c 'import json, sys; print("\n".join(json.load(open(sys.argv[1]))["given"]))' "$record" 2>/dev/null)" != "$given" ]; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
rm -f "$record"
before=$(python3 "$root/scripts/windows/build_record.py" state "$root")
echo "-- Windows $arch$suffix build in $out"
t0=$SECONDS
cmake -S "$root" -B "$out" "${settings[@]}" "${extra[@]}" >"$out.configure.log" 2>&1 || {
  cat "$out.configure.log" >&2
  exit 1
}
cmake --build "$out" -j "${RIGSCOUT_JOBS:-$(nproc)}"
echo "$SOURCE_DATE_EPOCH" >"$out/source-date-epoch"
mapfile -t given_args <<<"$given"
python3 "$root/scripts/windows/build_record.py" write "$out" "$root" "$before" -- "${given_args[@]}"
echo "-- Windows $arch$suffix build done in $((SECONDS - t0)) s"
