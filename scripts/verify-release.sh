#!/usr/bin/env bash
# Checks a downloaded Windows release as its user would, before running anything of it:
#
#   scripts/verify-release.sh [--release-key PUB] [--root CA.pem] [--tsa-root CA.pem] DIST
#                             [REBUILDERS_DIR THRESHOLD]
#
#   - SHA256SUMS.sig verifies with the release key (PUB, by default the published
#     packaging/release-key.pub.pem), and every file SHA256SUMS lists is there with its hash;
#     a file in DIST that it does not list is named and ignored;
#   - the provenance (Rigscout-<version>.intoto.jsonl) is signed by the same key, is an
#     in-toto Statement v1 of SLSA provenance v1, and its subjects are exactly the files of
#     SHA256SUMS (scripts/windows/provenance.py verify);
#   - both programs in every zip, and every installer package, carry an Authenticode
#     signature that verifies (osslsigncode), against CA.pem when given, else against the
#     system's roots; time-stamps against the --tsa-root, by default the same root;
#   - with REBUILDERS_DIR: for each rebuilder NAME there, NAME.pub (PEM), NAME.SHA256SUMS and
#     NAME.SHA256SUMS.sig (raw Ed25519, as `openssl pkeyutl -sign -rawin` makes it); at least
#     THRESHOLD of them must have signed a SHA256SUMS equal to the release's. Each rebuilder
#     that does not, and each file where it differs, is named.
# One line per check; the exit status is 0 only when everything holds.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  sed -n '2,21p' "$0" >&2
  exit 64
}

key=$root/packaging/release-key.pub.pem ca="" tsa_ca=""
while [ $# -gt 0 ]; do
  case "$1" in
  --release-key) key=${2:?}; shift 2 ;;
  --root) ca=${2:?}; shift 2 ;;
  --tsa-root) tsa_ca=${2:?}; shift 2 ;;
  -h | --help) usage ;;
  -*) usage ;;
  *) break ;;
  esac
done
[ $# -eq 1 ] || [ $# -eq 3 ] || usage
dist=$1 rebuilders=${2:-} threshold=${3:-0}
[[ $threshold =~ ^[0-9]+$ ]] || usage
[ -n "$tsa_ca" ] || tsa_ca=$ca

failed=0
ok() { echo "ok: $*"; }
bad() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Raw Ed25519 signature SIG by the public key PUB over FILE.
ed25519_ok() { openssl pkeyutl -verify -rawin -pubin -inkey "$1" -in "$3" -sigfile "$2" >/dev/null 2>&1; }

[ -d "$dist" ] || { echo "FAIL: no release folder $dist"; exit 1; }
[ -r "$key" ] || { echo "FAIL: no release key $key (--release-key gives it)"; exit 1; }
sums=$dist/SHA256SUMS
[ -f "$sums" ] || { echo "FAIL: no SHA256SUMS in $dist"; exit 1; }

# 1. The list, signed by the release key.
if [ ! -f "$dist/SHA256SUMS.sig" ]; then
  bad "no SHA256SUMS.sig in $dist: the release is unsigned"
elif ed25519_ok "$key" "$dist/SHA256SUMS.sig" "$sums"; then
  ok "SHA256SUMS is signed by the release key $key"
else
  bad "SHA256SUMS.sig does not verify with the release key $key"
fi

# 2. Every listed file, and no other.
before=$failed
listed=()
while read -r digest name; do
  name=${name#\*}
  case "$name" in */* | '') bad "SHA256SUMS names \"$name\", not a bare file name"; continue ;; esac
  listed+=("$name")
  if [ ! -f "$dist/$name" ]; then
    bad "$name is listed in SHA256SUMS but missing"
  elif [ "$(sha256sum "$dist/$name" | cut -d' ' -f1)" != "$digest" ]; then
    bad "$name does not match its hash in SHA256SUMS"
  fi
done <"$sums"
[ ${#listed[@]} -gt 0 ] || bad "SHA256SUMS lists no file"
unlisted=()
for f in "$dist"/*; do
  [ -f "$f" ] || continue
  name=${f##*/}
  case "$name" in SHA256SUMS | SHA256SUMS.sig) continue ;; esac
  printf '%s\n' "${listed[@]}" | grep -qxF -- "$name" || unlisted+=("$name")
done
[ ${#unlisted[@]} -eq 0 ] || echo "ignored: not listed in SHA256SUMS, not part of the release: ${unlisted[*]}"
[ "$failed" -gt "$before" ] || ok "${#listed[@]} files match SHA256SUMS"

# 3. The provenance.
provs=()
for name in "${listed[@]}"; do [[ $name != *.intoto.jsonl ]] || provs+=("$name"); done
if [ ${#provs[@]} -ne 1 ]; then
  bad "SHA256SUMS lists ${#provs[@]} provenance files (*.intoto.jsonl), not one"
elif [ -f "$dist/${provs[0]}" ]; then
  if python3 "$root/scripts/windows/provenance.py" verify "$dist/${provs[0]}" "$sums" "$key" >"$work/prov.log" 2>&1; then
    ok "${provs[0]}: signed by the release key; SLSA provenance v1 of exactly the files of SHA256SUMS"
  else
    while IFS= read -r line; do bad "$line"; done <"$work/prov.log"
  fi
fi

# 4. Authenticode: the programs inside the zips and the installer packages.
authenticode() {
  local label=$2 args=(-in "$1")
  [ -z "$ca" ] || args+=(-CAfile "$ca" -TSA-CAfile "$tsa_ca")
  if osslsigncode verify "${args[@]}" </dev/null >"$work/authenticode.log" 2>&1; then
    ok "$label: its Authenticode signature verifies${ca:+ against $ca}"
  else
    bad "$label: no Authenticode signature that verifies${ca:+ against $ca}" \
      "($(grep -v '^[[:space:]]*$' "$work/authenticode.log" | tail -n 1))"
  fi
}
if ! command -v osslsigncode >/dev/null; then
  bad "osslsigncode is not installed: the programs' signatures cannot be checked (scripts/deps.sh windows)"
else
  for name in "${listed[@]}"; do
    [ -f "$dist/$name" ] || continue
    case "$name" in
    *.msi) authenticode "$dist/$name" "$name" ;;
    *.zip)
      rm -rf "$work/zip" && mkdir -p "$work/zip"
      if ! python3 -m zipfile -e "$dist/$name" "$work/zip" 2>/dev/null; then
        bad "$name: not a readable zip"
        continue
      fi
      programs=0
      while IFS= read -r -d '' exe; do
        authenticode "$exe" "$name: ${exe#"$work/zip/"}"
        programs=$((programs + 1))
      done < <(find "$work/zip" -type f -iname '*.exe' -print0 | sort -z)
      [ "$programs" -gt 0 ] || bad "$name: no program inside"
      ;;
    esac
  done
fi

# 5. The rebuilders.
if [ -n "$rebuilders" ]; then
  agree=0 named=0
  for pub in "$rebuilders"/*.pub; do
    [ -f "$pub" ] || continue
    who=$(basename "$pub" .pub) named=$((named + 1))
    theirs=$rebuilders/$who.SHA256SUMS
    if [ ! -f "$theirs" ] || [ ! -f "$theirs.sig" ]; then
      echo "rebuilder $who: no $who.SHA256SUMS with its $who.SHA256SUMS.sig"
    elif ! ed25519_ok "$pub" "$theirs.sig" "$theirs"; then
      echo "rebuilder $who: $who.SHA256SUMS.sig does not verify with $who.pub"
    elif cmp -s "$theirs" "$sums"; then
      echo "rebuilder $who: agrees"
      agree=$((agree + 1))
    else
      differ=$(join -j 2 -a 1 -a 2 -e - -o 0,1.1,2.1 <(awk '{sub(/^\*/, "", $2); print $1, $2}' "$sums" | sort -k 2) \
        <(awk '{sub(/^\*/, "", $2); print $1, $2}' "$theirs" | sort -k 2) | awk '$2 != $3 {print $1}' | paste -sd ' ')
      echo "rebuilder $who: differs: ${differ:-the lists differ in their form}"
    fi
  done
  if [ "$agree" -ge "$threshold" ]; then
    ok "$agree of $named rebuilders agree with the release (at least $threshold wanted)"
  else
    bad "$agree of $named rebuilders agree with the release; at least $threshold wanted"
  fi
fi

if [ "$failed" -eq 0 ]; then
  echo "release $dist: verified"
else
  echo "release $dist: NOT verified ($failed failed)"
  exit 1
fi
