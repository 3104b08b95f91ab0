#!/usr/bin/env bash
# Proves that the Windows release can be rebuilt from nothing: builds the third-party stack
# a second time in a folder of its own, from the very source packages the cached stack was
# built from (kept in ~/.cache/rigscout/sources), then the programs of the current commit
# from two fresh clones, one over each stack, and compares them byte for byte; with both
# architectures there, the zips, installer packages and bills of materials too. diffoscope
# writes where any file differs, in the stacks or the release, into DIR.
#
#   scripts/windows/reproduce.sh [DIR] [ARCH...]     (both architectures when none is given)
#
# DIR (default ~/.cache/rigscout-reproduce) keeps the second stack, the clones and both
# sets of programs and zips; a later run in the same DIR reuses the second stack of an
# architecture built before, so the two can be built one at a time. Each stack costs about
# forty minutes of two busy cores, so this is a command of its own, not a CI stage; CI
# rebuilds the programs only (scripts/windows/rebuild_check.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/scripts/windows
home=${XDG_CACHE_HOME:-$HOME/.cache}
dir=$home/rigscout-reproduce
if [ $# -gt 0 ] && [ "$1" != i686 ] && [ "$1" != x86_64 ]; then
  dir=$1
  shift
fi
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(i686 x86_64)
die() { echo "reproduce: $*" >&2; exit 1; }

"$root/scripts/deps.sh" reproduce
for arch in "${archs[@]}"; do
  [ -f "$("$here/stack.sh" --path "$arch")/stack.json" ] ||
    die "no cached $arch stack with its record; build it first (scripts/windows.sh deps)"
done
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
echo "-- reproducing in $dir"
t0=$SECONDS
# Where two files differ, as diffoscope sees it: DIR/<label>.diffoscope.txt.
explain() { # a b label
  local report
  report=$dir/$(echo "$3" | tr '/' '-').diffoscope.txt
  diffoscope --text "$report" "$1" "$2" >/dev/null 2>&1 || true
  echo "   differ: $report"
}

# The second stack: an empty cache of its own but for the kept source packages, which the
# build checks against their .dsc again as it unpacks them.
mkdir -p "$dir/cache/rigscout"
[ -d "$dir/cache/rigscout/sources" ] || cp -a "$home/rigscout/sources" "$dir/cache/rigscout/sources"
XDG_CACHE_HOME=$dir/cache "$here/stack.sh" "${archs[@]}"
built=()
for arch in i686 x86_64; do
  a=$("$here/stack.sh" --path "$arch")/stack.json
  b=$(XDG_CACHE_HOME=$dir/cache "$here/stack.sh" --path "$arch")/stack.json
  [ -f "$a" ] && [ -f "$b" ] || continue
  cmp -s "$a" "$b" || die "the $arch stacks were built from different sources (diff $a $b)"
  built+=("$arch")
  mapfile -t differ < <(cd "${a%/*}" && find . -type f \( -name '*.a' -o -name '*.h' \) | sort |
    while read -r f; do cmp -s "$f" "${b%/*}/$f" || echo "${f#./}"; done)
  echo "-- $arch: ${#differ[@]} of the stacks' libraries and headers differ"
  for f in "${differ[@]}"; do
    echo "   $f"
    explain "${a%/*}/$f" "${b%/*}/$f" "stack-$arch/$f"
  done
done

# The programs of this commit from two clones, one over each stack.
commit=$(git -C "$root" rev-parse HEAD)
build_and_pack() { # side cache-home
  local side=$1 cache_home=$2 arch
  rm -rf "$dir/clone-$side" "$dir/builds-$side" "$dir/dist-$side"
  git clone -q --no-local "$root" "$dir/clone-$side"
  git -C "$dir/clone-$side" checkout -q "$commit"
  for arch in "${built[@]}"; do
    XDG_CACHE_HOME=$cache_home RIGSCOUT_WINDOWS_BUILD=$dir/builds-$side CCACHE_DISABLE=1 \
      "$dir/clone-$side/scripts/windows/build.sh" "$arch" >"$dir/build-$side-$arch.log" 2>&1 ||
      { tail -n 30 "$dir/build-$side-$arch.log" >&2; die "the $arch build over stack $side failed"; }
  done
  [ ${#built[@]} -eq 2 ] || return 0
  env -u RIGSCOUT_SIGNING_CERT -u RIGSCOUT_SIGNING_KEY -u RIGSCOUT_TIMESTAMP_URL -u RIGSCOUT_SIGNATURES \
    -u RIGSCOUT_MAKER_KEY XDG_CACHE_HOME="$cache_home" RIGSCOUT_WINDOWS_BUILD="$dir/builds-$side" \
    RIGSCOUT_DIST="$dir/dist-$side" "$dir/clone-$side/scripts/windows/dist.sh" >/dev/null
}
build_and_pack a "$home"
build_and_pack b "$dir/cache"

echo "-- $(((SECONDS - t0) / 60)) min; a: over the cached stack, b: over the stack from nothing"
same=true
compare() { # a b label
  printf '%s  a %s\n%s  b %s\n' "$(sha256sum <"$1" | cut -d' ' -f1)" "$3" "$(sha256sum <"$2" | cut -d' ' -f1)" "$3"
  cmp -s "$1" "$2" && return 0
  same=false
  explain "$1" "$2" "$3"
}
for arch in "${built[@]}"; do
  for exe in rigscoutgui.exe rigscout.exe; do
    compare "$dir/builds-a/$arch/app/$exe" "$dir/builds-b/$arch/app/$exe" "$arch/$exe"
  done
done
if [ ${#built[@]} -eq 2 ]; then
  for f in "$dir"/dist-a/*.zip "$dir"/dist-a/*.msi "$dir"/dist-a/*.cdx.json; do
    compare "$f" "$dir/dist-b/$(basename "$f")" "$(basename "$f")"
  done
fi
$same || die "the builds differ"
echo "ok: the programs over a stack built from nothing are byte-identical${built[1]:+, and so are the zips and bills}"
