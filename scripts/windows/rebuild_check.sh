#!/usr/bin/env bash
# The cheap half of the rebuild proof, for every CI run: the same commit built again from a
# fresh clone in another folder, over the same cached stack, packed with the signatures of
# the release in dist/ (RIGSCOUT_SIGNATURES; unsigned when it has none), gives the very
# same zips, installer packages and bills. scripts/windows/reproduce.sh rebuilds the stack from nothing too.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=${RIGSCOUT_DIST:-$root/dist}
die() { echo "rebuild check: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q --no-local "$root" "$work/clone"
git -C "$work/clone" checkout -q "$(git -C "$root" rev-parse HEAD)"
for arch in i686 x86_64; do
  RIGSCOUT_WINDOWS_BUILD=$work/builds "$work/clone/scripts/windows/build.sh" "$arch" >"$work/build-$arch.log" 2>&1 ||
    { tail -n 30 "$work/build-$arch.log" >&2; die "the $arch build of the clone failed"; }
done
signatures=()
[ -n "$(ls -A "$dist/signatures" 2>/dev/null)" ] && signatures=(RIGSCOUT_SIGNATURES="$dist/signatures")
env -u RIGSCOUT_SIGNING_CERT -u RIGSCOUT_SIGNING_KEY -u RIGSCOUT_TIMESTAMP_URL -u RIGSCOUT_MAKER_KEY \
  "${signatures[@]}" RIGSCOUT_WINDOWS_BUILD="$work/builds" RIGSCOUT_DIST="$work/dist" \
  "$work/clone/scripts/windows/dist.sh" >/dev/null

differ=0 n=0
for a in "$dist"/*.zip "$dist"/*.msi "$dist"/*.cdx.json; do
  case "$(basename "$a")" in *windows*) ;; *) continue ;; esac
  n=$((n + 1))
  cmp -s "$a" "$work/dist/$(basename "$a")" || { echo "differs: $(basename "$a")" >&2; differ=$((differ + 1)); }
done
[ "$n" -gt 0 ] || die "no Windows release files in $dist"
[ "$differ" -eq 0 ] || die "$differ of $n release files differ when built again from a fresh clone"
echo "ok: $n release files byte-identical when built again from a fresh clone${signatures:+, with the detached signatures attached}"
