#!/usr/bin/env bash
# Packs the Windows builds into dist/Rigscout-<version>-windows-{x86,x64}.zip with
# dist/SHA256SUMS beside them. The same commit gives the same bytes wherever it is
# built: programs without paths or link times (build.sh), time stamps from the commit.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
builds=${RIGSCOUT_WINDOWS_BUILD:-$root/build/windows}
dist=$root/dist
version=$(sed -n 's/^project(Rigscout VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH
mkdir -p "$dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

zips=()
for pair in i686:x86 x86_64:x64; do
  arch=${pair%%:*} tag=${pair##*:}
  app=$builds/$arch/app
  for exe in rigscoutgui.exe rigscout.exe; do
    [ -f "$app/$exe" ] || { echo "dist: $app/$exe is missing; run scripts/windows.sh build $arch" >&2; exit 1; }
  done
  name=Rigscout-$version-windows-$tag
  # Texts with Windows line ends, for Notepad and friends.
  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$tag/" "$root/app/windows/README.txt" | sed 's/$/\r/' >"$work/README-$tag.txt"
  sed 's/$/\r/' "$root/LICENSE" >"$work/LICENSE.txt"
  sed 's/$/\r/' "$root/THIRD-PARTY-NOTICES.txt" >"$work/THIRD-PARTY-NOTICES.txt"
  python3 "$root/scripts/windows/make_zip.py" "$dist/$name.zip" "$name" \
    "rigscoutgui.exe=$app/rigscoutgui.exe" "rigscout.exe=$app/rigscout.exe" \
    "README.txt=$work/README-$tag.txt" "LICENSE.txt=$work/LICENSE.txt" \
    "THIRD-PARTY-NOTICES.txt=$work/THIRD-PARTY-NOTICES.txt"
  zips+=("$name.zip")
done
(cd "$dist" && sha256sum "${zips[@]}" >SHA256SUMS && cat SHA256SUMS)
