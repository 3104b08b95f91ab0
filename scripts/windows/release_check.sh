#!/usr/bin/env bash
# The Windows release made as the maker makes it, with certificates of this run's own
# making, then checked as a user and an auditor would check it:
#   - dist.sh signs both programs of both architectures (a test root's code-signing
#     certificate, time-stamped by an RFC 3161 service on 127.0.0.1) and signs SHA256SUMS
#     with a test Ed25519 release key;
#   - every program in every zip verifies against the test roots and names no build folder,
#     and OpenSSL's build line carries its source's time;
#   - each bill of materials validates against the official CycloneDX schema and lists
#     exactly the zip's files with their hashes;
#   - SHA256SUMS and its signature verify the way the README tells users to;
#   - the same commit built again from a fresh clone, with the detached signatures
#     attached instead of the key, gives byte-identical zips and bills (rebuild_check.sh).
# Needs both builds (scripts/windows.sh build i686 x86_64). Leaves the signed release in
# dist/ and the signed programs in build/windows/release/ARCH for the proof.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/scripts/windows
dist=${RIGSCOUT_DIST:-$root/dist}
work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-release-XXXXXX")
tsa_pid=""
cleanup() {
  [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: release: $*" >&2; exit 1; }
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

pki=$work/pki
# shellcheck source=../../tests/windows/signing/pki.sh
. "$root/tests/windows/signing/pki.sh"
make_test_pki
start_test_tsa "$work"
openssl genpkey -algorithm ed25519 -out "$pki/release.key" 2>/dev/null
openssl pkey -in "$pki/release.key" -pubout -out "$pki/release.pub.pem"

RIGSCOUT_SIGNING_CERT=$pki/signer-chain.pem RIGSCOUT_SIGNING_KEY=$pki/signer.key RIGSCOUT_TIMESTAMP_URL=$tsa_url \
  RIGSCOUT_RELEASE_KEY=$pki/release.key RIGSCOUT_RELEASE_PUBKEY=$pki/release.pub.pem "$here/dist.sh" >"$work/dist.log" 2>&1 || {
  cat "$work/dist.log" >&2
  fail "dist.sh with a signing certificate"
}
grep -F "key mode" "$work/dist.log" | head -n 1

zips=0
for zip in "$dist"/Rigscout-*-windows-*.zip; do
  name=$(basename "$zip" .zip)
  arch=i686
  [[ $name == *-x64 ]] && arch=x86_64
  mkdir -p "$work/unzipped"
  (cd "$work/unzipped" && python3 -m zipfile -e "$zip" .)
  for exe in rigscoutgui.exe rigscout.exe; do
    "$here/sign.sh" verify "$work/unzipped/$name/$exe" "$pki/root.pem" "$pki/tsa-root.pem" >"$work/verify.log" 2>&1 ||
      { cat "$work/verify.log" >&2; fail "$name/$exe does not verify against the test roots"; }
  done
  python3 "$here/check_shipped.py" --forbid "$root" --forbid "$HOME/" --stack "$("$here/stack.sh" --path "$arch")/stack.json" \
    "$work/unzipped/$name"/*.exe || fail "$name: a shipped program names a build folder"
  "$root/scripts/sbom/check_bom.py" "$dist/$name.cdx.json" --zip "$zip" || fail "$name: its bill of materials"
  cmp -s "$dist/$name.cdx.json" "$work/unzipped/$name/$name.cdx.json" || fail "$name: the bill in the zip is not the one beside it"
  echo "ok: $name: both programs signed, time-stamped and verified; no build folder in them; its bill checked"
  rm -rf "$work/unzipped"
  zips=$((zips + 1))
done
[ "$zips" -eq 2 ] || fail "expected two zips in $dist, found $zips"

# What a user does with the download (README, "Checking the download").
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
openssl pkeyutl -verify -rawin -pubin -inkey "$pki/release.pub.pem" -in "$dist/SHA256SUMS" -sigfile "$dist/SHA256SUMS.sig" \
  >/dev/null || fail "SHA256SUMS.sig does not verify"
echo "ok: SHA256SUMS ($(wc -l <"$dist/SHA256SUMS") files) and its Ed25519 signature verify"

"$here/rebuild_check.sh"
