#!/usr/bin/env bash
# SHA256SUMS over the release files and its Ed25519 signature, made with the release key.
# The release key is not the database key that every installed build trusts
# (RIGSCOUT_DATABASE_PUBLIC_KEY): the machine that makes releases never holds the key that
# decides which requirements the programs judge by.
#
#   sums.sh check BUILD_CACHE...       says in one line whether SHA256SUMS will be signed, and
#                                      with which key (exit 1 and the reason when it must not)
#   sums.sh write DIR BUILD_CACHE...   DIR/SHA256SUMS over DIR's *.zip *.msi *.deb *.cdx.json,
#                                      and DIR/SHA256SUMS.sig when a release key is given
#   sums.sh verify DIR PUBLIC_KEY      the signature and every listed file, as users check them
#   sums.sh release DIR VERSION BUILD_DIR...
#                                      what dist.sh does once the zips, installer packages and
#                                      bills are in DIR: DIR/SHA256SUMS over exactly this
#                                      release's files by their bare names (a file of another
#                                      version or commit is left out and named on one line:
#                                      scripts/windows/provenance.py select), with the provenance
#                                      Rigscout-VERSION.intoto.jsonl (provenance.py write) and
#                                      the winget and Scoop manifests in DIR/winget and
#                                      DIR/scoop (scripts/windows/manifests.py, not listed),
#                                      checked against their schemas; signed as write signs
#
# BUILD_CACHE is the CMakeCache.txt of each build the release is made of: its
# RIGSCOUT_DATABASE_PUBLIC_KEY is the database key that build trusts.
#   RIGSCOUT_RELEASE_KEY     the release key, an Ed25519 PEM private key; without it the
#                            release is unsigned
#   RIGSCOUT_RELEASE_PUBKEY  its public half as users have it, by default
#                            packaging/release-key.pub.pem when that file is there; the
#                            release key must be its private half
# SHA256SUMS.sig is the raw signature `openssl pkeyutl -sign -rawin` makes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

die() {
  echo "windows.sh dist: $*" >&2
  exit 1
}
usage() {
  sed -n '2,31p' "$0" >&2
  exit 64
}

release_key=${RIGSCOUT_RELEASE_KEY:-}
published=${RIGSCOUT_RELEASE_PUBKEY:-}
if [ -z "$published" ] && [ -f "$root/packaging/release-key.pub.pem" ]; then
  published=$root/packaging/release-key.pub.pem
fi

# The Ed25519 public key in FILE (a private key's public half with "private") as one
# base64 line of its DER form, so keys compare whatever their files' layout.
ed25519_public() {
  local file=$1 kind=${2:-public} text
  if [ "$kind" = private ]; then
    text=$(openssl pkey -in "$file" -passin pass: -noout -text 2>/dev/null) || return 1
    [[ $text == "ED25519 Private-Key"* ]] || return 1
    openssl pkey -in "$file" -passin pass: -pubout -outform DER 2>/dev/null | base64 -w 0
  else
    text=$(openssl pkey -pubin -in "$file" -noout -text 2>/dev/null) || return 1
    [[ $text == "ED25519 Public-Key"* ]] || return 1
    openssl pkey -pubin -in "$file" -outform DER 2>/dev/null | base64 -w 0
  fi
}

# Sets signed (yes or empty) and stops on a setting that would sign with the wrong key.
settings() {
  [ -z "${RIGSCOUT_MAKER_KEY:-}" ] ||
    die "RIGSCOUT_MAKER_KEY is set: the database key no longer signs release files; give the release" \
      "key as RIGSCOUT_RELEASE_KEY and keep the database key off this machine"
  local release_public="" published_public="" cache trusted trusted_public
  if [ -n "$published" ]; then
    [ -r "$published" ] || die "RIGSCOUT_RELEASE_PUBKEY: cannot read $published"
    published_public=$(ed25519_public "$published") ||
      die "RIGSCOUT_RELEASE_PUBKEY: $published is not an Ed25519 public key in PEM form"
  fi
  if [ -n "$release_key" ]; then
    [ -r "$release_key" ] || die "RIGSCOUT_RELEASE_KEY: cannot read $release_key"
    release_public=$(ed25519_public "$release_key" private) ||
      die "RIGSCOUT_RELEASE_KEY: $release_key is not an unencrypted Ed25519 private key in PEM form"
    [ -z "$published_public" ] || [ "$release_public" = "$published_public" ] ||
      die "RIGSCOUT_RELEASE_KEY ($release_key) is not the private half of the published release key" \
        "$published; a new release key replaces the old one as the README says (Signing)"
  fi
  for cache in "$@"; do
    [ -f "$cache" ] || die "no build in $(dirname "$cache") ($cache is missing): cannot tell which database" \
      "key it trusts; build it first"
    trusted=$(sed -n 's/^RIGSCOUT_DATABASE_PUBLIC_KEY:[A-Z]*=//p' "$cache")
    [ -n "$trusted" ] || continue
    trusted_public=$(ed25519_public "$trusted") ||
      die "the database key $trusted that the build $(dirname "$cache") trusts is not readable as an Ed25519 public key"
    for key in "release key RIGSCOUT_RELEASE_KEY ($release_key)|$release_public" \
      "published release key $published|$published_public"; do
      [ -n "${key#*|}" ] || continue
      [ "${key#*|}" != "$trusted_public" ] ||
        die "the ${key%|*} is the database key $trusted that the build $(dirname "$cache") trusts;" \
          "release files are signed with a key of their own"
    done
  done
  signed=""
  [ -z "$release_key" ] || signed=yes
}

cmd_check() {
  settings "$@"
  if [ -n "$signed" ]; then
    echo "windows.sh dist: SHA256SUMS is signed with the release key $release_key${published:+ (published as $published)}"
  else
    echo "windows.sh dist: SHA256SUMS is not signed (RIGSCOUT_RELEASE_KEY not set)"
  fi
}

cmd_write() {
  [ $# -ge 1 ] || usage
  local dir=$1
  shift
  settings "$@"
  [ -d "$dir" ] || die "no release folder $dir"
  (
    cd "$dir"
    shopt -s nullglob
    local sums=(*.zip *.msi *.deb *.cdx.json)
    [ ${#sums[@]} -gt 0 ] || die "no release files (*.zip *.msi *.deb *.cdx.json) in $dir"
    rm -f SHA256SUMS SHA256SUMS.sig
    sha256sum "${sums[@]}" >SHA256SUMS
  )
  if [ -n "$signed" ]; then
    openssl pkeyutl -sign -rawin -inkey "$release_key" -passin pass: -in "$dir/SHA256SUMS" -out "$dir/SHA256SUMS.sig" \
      </dev/null 2>/dev/null || die "openssl could not sign SHA256SUMS with $release_key"
  fi
}

cmd_verify() {
  [ $# -eq 2 ] || usage
  local dir=$1 public=$2
  [ -f "$dir/SHA256SUMS" ] || die "no SHA256SUMS in $dir"
  [ -f "$dir/SHA256SUMS.sig" ] || die "no SHA256SUMS.sig in $dir: the release is unsigned"
  openssl pkeyutl -verify -rawin -pubin -inkey "$public" -in "$dir/SHA256SUMS" -sigfile "$dir/SHA256SUMS.sig" \
    >/dev/null 2>&1 || die "SHA256SUMS.sig in $dir does not verify with $public"
  (cd "$dir" && sha256sum --quiet --strict -c SHA256SUMS) >/dev/null 2>&1 ||
    die "the files in $dir do not match their SHA256SUMS"
  echo "windows.sh dist: SHA256SUMS in $dir ($(wc -l <"$dir/SHA256SUMS") files) is signed by $public and matches"
}

cmd_release() {
  [ $# -ge 3 ] || usage
  local dir=$1 version=$2
  shift 2
  local builds=("$@") caches=() b files=() prov
  for b in "${builds[@]}"; do caches+=("$b/CMakeCache.txt"); done
  settings "${caches[@]}"
  [ -d "$dir" ] || die "no release folder $dir"
  : "${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH, the time of the commit}"
  local here=$root/scripts/windows
  mapfile -t files < <(python3 "$here/provenance.py" select "$dir" "$version" "$SOURCE_DATE_EPOCH")
  [ ${#files[@]} -gt 0 ] || die "no release files of $version in $dir"
  rm -f "$dir/SHA256SUMS" "$dir/SHA256SUMS.sig"
  rm -rf "$dir/winget" "$dir/scoop"
  python3 "$here/manifests.py" write "$dir" "$version" "${builds[@]}" || die "cannot write the winget and Scoop manifests"
  # The key settings() accepted, and nothing else, signs the provenance.
  RIGSCOUT_RELEASE_KEY=$release_key RIGSCOUT_RELEASE_PUBKEY=$published \
    python3 "$here/provenance.py" write "$dir" "$version" "$SOURCE_DATE_EPOCH" "$root" "${builds[@]}" -- "${files[@]}" ||
    die "cannot write the provenance of $version"
  prov=Rigscout-$version.intoto.jsonl
  (
    cd "$dir"
    printf '%s\n' "${files[@]}" "$prov" | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS
  )
  if [ -n "$signed" ]; then
    openssl pkeyutl -sign -rawin -inkey "$release_key" -passin pass: -in "$dir/SHA256SUMS" -out "$dir/SHA256SUMS.sig" \
      </dev/null 2>/dev/null || die "openssl could not sign SHA256SUMS with $release_key"
  fi
  python3 "$here/manifests.py" check "$dir" >/dev/null || {
    python3 "$here/manifests.py" check "$dir" >&2 || true
    die "the winget and Scoop manifests in $dir do not check"
  }
}

case "${1:-}" in
check | write | verify | release)
  sub=$1
  shift
  "cmd_$sub" "$@"
  ;;
*) usage ;;
esac
