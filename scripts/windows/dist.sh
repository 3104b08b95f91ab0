#!/usr/bin/env bash
# Packs the Windows builds into dist/Rigscout-<version>-windows-{x86,x64}.zip, each with
# its bill of materials inside and beside it (<zip name>.cdx.json) and the Group Policy
# templates in its policy/ folder, the Windows Installer package of the same files beside
# it (<zip name>.msi, scripts/windows/make_msi.py), the provenance
# dist/Rigscout-<version>.intoto.jsonl (SLSA v1 in a DSSE envelope), the winget and Scoop
# manifests in dist/winget/ and dist/scoop/, and dist/SHA256SUMS over exactly this
# release's files (scripts/windows/sums.sh release; a file of another version or commit in
# dist/ is left out and named). The same commit gives the same bytes wherever it is built:
# programs without paths or link times (build.sh), time stamps from the commit.
#
# What is signed is what was built: with any signing setting below, every build must be a
# release build of this commit (its build-record.json: a clean tree, this commit, no test
# setting; scripts/windows/build_record.py), or nothing is made. Without one, an unsigned
# release may be made from any build, and one line says which builds are not release builds.
#
# Signing (scripts/windows/sign.sh check says which applies):
#   RIGSCOUT_SIGNING_CERT, RIGSCOUT_SIGNING_KEY [, RIGSCOUT_TIMESTAMP_URL]
#       sign both programs and the installer package of both architectures with the
#       maker's certificate; their signatures are also written on their own into
#       dist/signatures/
#   RIGSCOUT_SIGNATURES=DIR
#       attach the signatures of such a run (its dist/signatures/) to this build of the
#       same commit instead: the same signed zips, without the key
#   RIGSCOUT_RELEASE_KEY=release.key [, RIGSCOUT_RELEASE_PUBKEY=release-key.pub.pem]
#       the release key (Ed25519) signs SHA256SUMS; it must not be the database key the
#       builds trust, which signs no release file (scripts/windows/sums.sh)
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

caches=("$builds/i686/CMakeCache.txt" "$builds/x86_64/CMakeCache.txt")
"$here/sums.sh" check "${caches[@]}"
"$here/sign.sh" check
if [ -n "${RIGSCOUT_SIGNING_CERT:-}${RIGSCOUT_SIGNING_KEY:-}${RIGSCOUT_SIGNATURES:-}${RIGSCOUT_RELEASE_KEY:-}" ]; then
  python3 "$here/build_record.py" check "$root" "$builds/i686" "$builds/x86_64" || exit 1
else
  python3 "$here/build_record.py" check --unsigned "$root" "$builds/i686" "$builds/x86_64"
fi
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
  # Configuration Manager's hardware inventory of the LastResult key.
  mkdir -p "$files/inventory"
  cp "$root/packaging/windows/inventory/Configuration.mof" "$root/packaging/windows/inventory/Rigscout-Inventory.mof" \
    "$files/inventory/"
  # Intune's custom compliance: the discovery script, which runs the installed checker.
  sed 's/$/\r/' "$root/packaging/windows/Rigscout-Compliance.ps1" >"$files/Rigscout-Compliance.ps1"
  shipped=()
  for f in rigscoutgui.exe rigscout.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt Rigscout-Compliance.ps1 \
    policy/Rigscout.admx policy/en-US/Rigscout.adml inventory/Configuration.mof inventory/Rigscout-Inventory.mof; do
    shipped+=("$f=$files/$f")
  done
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
# The rules file of Intune's custom compliance, for the discovery script of both zips.
python3 "$here/compliance_rules.py" make --out "$out/Rigscout-$version-compliance-rules.json" \
  --cache "${caches[0]}" --cache "${caches[1]}" || die "cannot make the compliance rules file"

# Into place; SHA256SUMS then covers this release's files in dist/, the .deb and its bill
# too when scripts/package.sh has put them there for this commit.
mkdir -p "$dist"
rm -rf "$dist/signatures"
for f in "$out"/*; do mv -f "$f" "$dist/"; done
"$here/sums.sh" release "$dist" "$version" "$builds/i686" "$builds/x86_64"
cat "$dist/SHA256SUMS"
