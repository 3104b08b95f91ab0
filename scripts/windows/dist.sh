#!/usr/bin/env bash
# Packs the Windows builds into dist/Rigscout-<version>-windows-{x86,x64}.zip, each with
# its bill of materials inside and beside it (<zip name>.cdx.json) and the Group Policy
# templates in its policy/ folder, the Windows Installer package of the same files beside
# it (<zip name>.msi, scripts/windows/make_msi.py), and dist/SHA256SUMS over every release
# file in dist/. The same commit gives the same bytes wherever it is built: programs
# without paths or link times (build.sh), time stamps from the commit.
#
# Signing (scripts/windows/sign.sh check says which applies):
#   RIGSCOUT_SIGNING_CERT, RIGSCOUT_SIGNING_KEY [, RIGSCOUT_TIMESTAMP_URL]
#       sign both programs and the installer package of both architectures with the
#       maker's certificate; their signatures are also written on their own into
#       dist/signatures/
#   RIGSCOUT_SIGNATURES=DIR
#       attach the signatures of such a run (its dist/signatures/) to this build of the
#       same commit instead: the same signed zips, without the key
#   RIGSCOUT_MAKER_KEY=maker.key
#       the maker's Ed25519 key (the one that signs databases) also signs SHA256SUMS
#
# Everything is made in a folder aside and moved into dist/ only when all of it is done:
# a failure leaves no half-signed zip there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/scripts/windows
builds=${RIGSCOUT_WINDOWS_BUILD:-$root/build/windows}
dist=${RIGSCOUT_DIST:-$root/dist}
version=$(sed -n 's/^project(Rigscout VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH

die() { echo "windows.sh dist: $*" >&2; exit 1; }

if [ -n "${RIGSCOUT_MAKER_KEY:-}" ]; then
  [ -r "$RIGSCOUT_MAKER_KEY" ] || die "RIGSCOUT_MAKER_KEY: cannot read $RIGSCOUT_MAKER_KEY"
  openssl pkey -in "$RIGSCOUT_MAKER_KEY" -noout -text 2>/dev/null | grep -q '^ED25519 Private-Key' ||
    die "RIGSCOUT_MAKER_KEY: $RIGSCOUT_MAKER_KEY is not an Ed25519 private key"
fi
"$here/sign.sh" check
python3 "$root/packaging/windows/check_policy.py" "$root/packaging/windows/policy" ||
  die "the Group Policy templates in packaging/windows/policy are not fit to ship"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/dist
mkdir -p "$out/signatures"

release=()
for pair in i686:x86 x86_64:x64; do
  arch=${pair%%:*} tag=${pair##*:}
  app=$builds/$arch/app
  for exe in rigscoutgui.exe rigscout.exe; do
    [ -f "$app/$exe" ] || die "$app/$exe is missing; run scripts/windows.sh build $arch"
  done
  stack=$("$here/stack.sh" --path "$arch")
  [ -f "$stack/stack.json" ] || die "no record of the $arch stack's sources ($stack/stack.json); rebuild it (scripts/windows.sh deps)"
  name=Rigscout-$version-windows-$tag
  files=$work/$tag
  mkdir -p "$files"
  for exe in rigscoutgui.exe rigscout.exe; do
    "$here/sign.sh" program "$app/$exe" "$files/$exe" "windows-$tag-$exe.p7s" "$out/signatures"
  done
  # Texts with Windows line ends, for Notepad and friends.
  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$tag/" "$root/app/windows/README.txt" | sed 's/$/\r/' >"$files/README.txt"
  sed 's/$/\r/' "$root/LICENSE" >"$files/LICENSE.txt"
  sed 's/$/\r/' "$root/THIRD-PARTY-NOTICES.txt" >"$files/THIRD-PARTY-NOTICES.txt"
  # The Group Policy templates, laid out as a PolicyDefinitions folder wants them.
  mkdir -p "$files/policy/en-US"
  cp "$root/packaging/windows/policy/Rigscout.admx" "$files/policy/"
  cp "$root/packaging/windows/policy/en-US/Rigscout.adml" "$files/policy/en-US/"
  shipped=()
  for f in rigscoutgui.exe rigscout.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt \
    policy/Rigscout.admx policy/en-US/Rigscout.adml; do shipped+=("$f=$files/$f"); done
  python3 "$root/scripts/sbom/make_bom.py" windows --stack "$stack/stack.json" --arch "$arch" --name "$name" \
    --epoch "$SOURCE_DATE_EPOCH" --out "$out/$name.cdx.json" "${shipped[@]}" ||
    die "cannot write the bill of materials of $name"
  cp "$out/$name.cdx.json" "$files/$name.cdx.json"
  python3 "$here/make_zip.py" "$out/$name.zip" "$name" "${shipped[@]}" "$name.cdx.json=$files/$name.cdx.json"
  # The same files as an installer package for administrators, signed like the programs.
  python3 "$here/make_msi.py" --arch "$tag" --version "$version" --files "$files" --out "$work/$name.msi" ||
    die "cannot make the installer package $name.msi"
  "$here/sign.sh" program "$work/$name.msi" "$out/$name.msi" "windows-$tag.msi.p7s" "$out/signatures"
  # The signed programs as they ship, for the proof that runs them.
  rm -rf "$builds/release/$arch" && mkdir -p "$builds/release/$arch"
  cp "$files/rigscoutgui.exe" "$files/rigscout.exe" "$builds/release/$arch/"
  release+=("$name.zip" "$name.msi" "$name.cdx.json")
done
rmdir "$out/signatures" 2>/dev/null || true

# Into place; SHA256SUMS then covers every release file in dist/, the .deb and its bill too
# when scripts/package.sh has put them there.
mkdir -p "$dist"
rm -rf "$dist/signatures"
for f in "$out"/*; do mv -f "$f" "$dist/"; done
(
  cd "$dist"
  shopt -s nullglob
  sums=(*.zip *.msi *.deb *.cdx.json)
  sha256sum "${sums[@]}" >SHA256SUMS
  rm -f SHA256SUMS.sig
  if [ -n "${RIGSCOUT_MAKER_KEY:-}" ]; then
    openssl pkeyutl -sign -rawin -inkey "$RIGSCOUT_MAKER_KEY" -in SHA256SUMS -out SHA256SUMS.sig
  fi
  cat SHA256SUMS
)
