#!/usr/bin/env bash
# Authenticode signatures of the Windows programs; osslsigncode does the signing.
#
#   sign.sh check [BUILD_DIR...]                says in one line how the programs will be signed
#                                               (exit 1 and the reason when a setting is wrong;
#                                               a key in a token signs a small script to show it);
#                                               when they will be signed, each BUILD_DIR must be a
#                                               release build of this commit, or a line says why
#                                               not (scripts/windows/build_record.py)
#   sign.sh program IN OUT SIGNAME SIGOUT_DIR   IN signed into OUT, its detached signature
#                                               (DER) in SIGOUT_DIR/SIGNAME
#   sign.sh verify FILE ROOT_CA_PEM [TSA_ROOT_PEM]
#                                               osslsigncode's verdict on FILE against these roots
#                                               (the time-stamp against ROOT_CA_PEM when no TSA root)
#
# The settings, from the environment, choose one of three modes:
#   key         RIGSCOUT_SIGNING_CERT (PEM chain, leaf first), RIGSCOUT_SIGNING_KEY (unencrypted
#               PEM private key of the leaf), optionally RIGSCOUT_TIMESTAMP_URL (an RFC 3161
#               time-stamping service); SHA-256
#               RIGSCOUT_SIGNING_KEY may instead be a PKCS#11 URI (pkcs11:token=...;object=...)
#               of a key in a token or HSM, RIGSCOUT_PKCS11_MODULE the module that reaches it
#               (through OpenSSL's pkcs11 engine) and RIGSCOUT_SIGNING_PIN its PIN, which goes
#               to osslsigncode through a pipe, never on a command line
#   signatures  RIGSCOUT_SIGNATURES=DIR: the detached signatures of an earlier key-mode run,
#               attached to this build, which must be byte for byte the build that was signed
#   none        nothing set: OUT is a copy of IN
# The signature names the program by its version resource's description (app/*.cmake) and
# links RIGSCOUT_SIGNING_URL, by default the product page (RIGSCOUT_PRODUCT_PAGE_URL as
# RIGSCOUT_CMAKE_ARGS sets it, else its default in cmake/BuildSettings.cmake).
# OUT is written aside and renamed into place: a failed run leaves no OUT and no signature.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

die() {
  echo "windows.sh sign: $*" >&2
  exit 1
}
usage() {
  sed -n '2,30p' "$0" >&2
  exit 64
}

cert=${RIGSCOUT_SIGNING_CERT:-}
key=${RIGSCOUT_SIGNING_KEY:-}
signatures=${RIGSCOUT_SIGNATURES:-}
tsa=${RIGSCOUT_TIMESTAMP_URL:-}
module=${RIGSCOUT_PKCS11_MODULE:-}
# Read once and kept from the environment of every program this runs.
pin=${RIGSCOUT_SIGNING_PIN:-}
unset RIGSCOUT_SIGNING_PIN

work=$(mktemp -d)
out_part="" sig_part="" sig_dest="" digests=""
cleanup() {
  local status=$?
  rm -rf "$work"
  [ -z "$out_part" ] || rm -rf "$out_part"
  [ -z "$sig_part" ] || rm -rf "$sig_part"
  # A failed program leaves no signature either: dist.sh would otherwise ship one that
  # belongs to an earlier build.
  if [ "$status" -ne 0 ] && [ -n "$sig_dest" ]; then rm -f "$sig_dest"; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

is_url() {
  local form='^https?://[^[:space:]"<>]+$'
  [[ $1 =~ $form ]]
}

need_osslsigncode() {
  command -v osslsigncode >/dev/null || die "osslsigncode is not installed; run scripts/deps.sh windows"
}

# The last lines osslsigncode said, on one line, for a message.
said() { grep -v '^[[:space:]]*$' "$1" | tail -n 2 | tr '\n' ' ' | sed 's/ *$//'; }

product_url() {
  if [ -n "${RIGSCOUT_SIGNING_URL:-}" ]; then
    echo "$RIGSCOUT_SIGNING_URL"
    return
  fi
  local words word
  read -ra words <<<"${RIGSCOUT_CMAKE_ARGS:-}"
  for word in "${words[@]}"; do
    case "$word" in -DRIGSCOUT_PRODUCT_PAGE_URL=* | -DRIGSCOUT_PRODUCT_PAGE_URL:STRING=*)
      echo "${word#*=}"
      return
      ;;
    esac
  done
  sed -n 's/^ *set(RIGSCOUT_PRODUCT_PAGE_URL "\([^"]*\)".*/\1/p' "$root/cmake/BuildSettings.cmake"
}

# The description in the program's version resource, which Windows also shows for it; a
# file without one of its own (an installer) gets the product's name.
program_name() {
  local base=${1##*/} name
  base=${base%.*}
  name=$(sed -n "s/^ *rigscout_add_windows_resources($base \"\(.*\)\")\$/\1/p" "$root"/app/*.cmake | head -n 1)
  [ -n "$name" ] || name=$(sed -n 's/^ *VALUE "ProductName", "\(.*\)"$/\1/p' "$root/app/windows/program.rc.in")
  [ -n "$name" ] || die "no description for $1 in app/*.cmake nor a product name in app/windows/program.rc.in"
  echo "$name"
}

readable() {
  if [ ! -f "$2" ] || [ ! -r "$2" ]; then die "$1: no readable file ${2:-(empty)}"; fi
}

# Sets mode (key, signatures or none) and stops on a setting that would sign wrongly or
# not at all. The time-stamping service is asked only when probe is given: signing asks it
# anyway, and a failure there is explained then.
settings() {
  local probe=${1:-}
  if [ -n "$cert$key" ] && [ -n "$signatures" ]; then
    die "both a signing key (RIGSCOUT_SIGNING_CERT, RIGSCOUT_SIGNING_KEY) and RIGSCOUT_SIGNATURES are set;" \
      "give the key to sign, or the signatures of a signed build to attach them"
  fi
  if [ -n "$signatures" ]; then
    if [ ! -d "$signatures" ] || [ ! -r "$signatures" ]; then die "RIGSCOUT_SIGNATURES: no such folder $signatures"; fi
    need_osslsigncode
    mode=signatures
    return
  fi
  if [ -z "$cert$key" ]; then
    [ -z "$tsa" ] || die "RIGSCOUT_TIMESTAMP_URL is set but no signing key: set RIGSCOUT_SIGNING_CERT" \
      "and RIGSCOUT_SIGNING_KEY too, or unset it"
    [ -z "$module$pin" ] || die "RIGSCOUT_PKCS11_MODULE or RIGSCOUT_SIGNING_PIN is set but no signing key:" \
      "set RIGSCOUT_SIGNING_CERT and RIGSCOUT_SIGNING_KEY (a pkcs11: URI) too, or unset them"
    mode=none
    return
  fi
  [ -n "$cert" ] || die "RIGSCOUT_SIGNING_KEY is set without RIGSCOUT_SIGNING_CERT; give both"
  [ -n "$key" ] || die "RIGSCOUT_SIGNING_CERT is set without RIGSCOUT_SIGNING_KEY; give both"
  readable RIGSCOUT_SIGNING_CERT "$cert"
  token=""
  if [[ $key == pkcs11:* ]]; then
    token_settings
  else
    [ -z "$module$pin" ] || die "RIGSCOUT_PKCS11_MODULE and RIGSCOUT_SIGNING_PIN are for a key in a token," \
      "but RIGSCOUT_SIGNING_KEY is a file ($key), not a pkcs11: URI"
    readable RIGSCOUT_SIGNING_KEY "$key"
  fi
  need_osslsigncode
  local leaf_key own_key
  leaf_key=$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null) ||
    die "RIGSCOUT_SIGNING_CERT: $cert holds no PEM certificate"
  subject=$(openssl x509 -in "$cert" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
  # A token's key is matched to the certificate by osslsigncode when it signs: reading even
  # its public half may take the PIN.
  if [ -z "$token" ]; then
    own_key=$(openssl pkey -in "$key" -pubout -passin pass: </dev/null 2>/dev/null) ||
      die "RIGSCOUT_SIGNING_KEY: $key holds no unencrypted PEM private key"
    [ "$leaf_key" = "$own_key" ] || die "$(mismatch)"
  fi
  openssl x509 -in "$cert" -noout -ext extendedKeyUsage 2>/dev/null | grep -q 'Code Signing' ||
    die "RIGSCOUT_SIGNING_CERT: the certificate of $subject is not for code signing" \
      "(its extended key usage lacks codeSigning)"
  openssl x509 -in "$cert" -noout -checkend 0 >/dev/null ||
    die "RIGSCOUT_SIGNING_CERT: the certificate of $subject expired on" \
      "$(openssl x509 -in "$cert" -noout -enddate | sed 's/^notAfter=//')"
  local from
  from=$(openssl x509 -in "$cert" -noout -startdate | sed 's/^notBefore=//')
  [ "$(date -d "$from" +%s)" -le "$(date +%s)" ] ||
    die "RIGSCOUT_SIGNING_CERT: the certificate of $subject is valid only from $from"
  url=$(product_url)
  is_url "$url" || die "the address the signature would link is not an http(s) URL: \"$url\"" \
    "(RIGSCOUT_SIGNING_URL or RIGSCOUT_PRODUCT_PAGE_URL)"
  if [ -n "$tsa" ]; then
    is_url "$tsa" || die "RIGSCOUT_TIMESTAMP_URL is not an http(s) URL: \"$tsa\""
    [ -z "$probe" ] || probe_tsa ||
      die "the time-stamping service RIGSCOUT_TIMESTAMP_URL=$tsa does not answer: $tsa_said"
  fi
  [ -z "$token" ] || [ -z "$probe" ] || probe_token
  mode=key
}

mismatch() {
  echo "RIGSCOUT_SIGNING_KEY ($key) does not match the certificate of $subject, the first in" \
    "RIGSCOUT_SIGNING_CERT ($cert); the chain must start with the key's own certificate"
}

# A key in a token or HSM, reached through its PKCS#11 module and OpenSSL's pkcs11 engine.
# A PIN in the URI would show on command lines and in messages: it comes only from
# RIGSCOUT_SIGNING_PIN.
token_settings() {
  case "$key" in *pin-value=*)
    die "RIGSCOUT_SIGNING_KEY: the PKCS#11 URI carries a pin-value, which would show on command lines;" \
      "give the PIN in RIGSCOUT_SIGNING_PIN instead"
    ;;
  esac
  [ -n "$module" ] || die "RIGSCOUT_SIGNING_KEY is a PKCS#11 URI but RIGSCOUT_PKCS11_MODULE names no module;" \
    "give the token's PKCS#11 module (its .so file)"
  readable RIGSCOUT_PKCS11_MODULE "$module"
  openssl engine pkcs11 >/dev/null 2>&1 ||
    die "OpenSSL's pkcs11 engine is not installed (libengine-pkcs11-openssl); run scripts/deps.sh windows"
  token=yes
}

# osslsigncode sign ARGS... with the key of the settings, its output in LOG. The PIN goes
# through a pipe on descriptor 3.
sign_with_key() {
  local log=$1
  shift
  local with_key=(-certs "$cert" -key "$key")
  if [ -n "$token" ]; then
    with_key=(-pkcs11module "$module" "${with_key[@]}")
    [ -z "$pin" ] || with_key+=(-readpass /dev/fd/3)
  fi
  osslsigncode sign "${with_key[@]}" "$@" </dev/null >"$log" 2>&1 3<<<"$pin"
}

# Why the key did not sign, on one line: what the token or the module refused in words,
# anything else as osslsigncode said it.
key_said() {
  local log=$1
  if [ -n "$token" ]; then
    if grep -q 'PIN incorrect' "$log"; then
      echo "the token refused the PIN (RIGSCOUT_SIGNING_PIN)"
    elif grep -q 'PIN locked' "$log"; then
      echo "the token's PIN is locked"
    elif grep -q 'No PIN code was entered' "$log"; then
      echo "the token wants a PIN: set RIGSCOUT_SIGNING_PIN"
    elif grep -q 'Unable to load PKCS#11 module' "$log"; then
      echo "RIGSCOUT_PKCS11_MODULE: $module is not a PKCS#11 module ($(grep -v '^[0-9A-F]*:error:' "$log" | head -n 1))"
    elif grep -q 'No matching initialized token' "$log"; then
      echo "no token that RIGSCOUT_SIGNING_KEY names ($key) is present in $module; is it plugged in," \
        "and does the URI's token= name it?"
    elif grep -q 'private key was not found' "$log"; then
      echo "the token holds no private key that RIGSCOUT_SIGNING_KEY names ($key)"
    elif grep -q 'key values mismatch' "$log"; then
      mismatch
    else
      said "$log"
    fi
    return
  fi
  said "$log"
}

# Signs a small script with the token's key, as the programs will be: the token is there,
# takes the PIN, holds the key and the key is the certificate's.
probe_token() {
  printf 'Write-Output "Rigscout"\r\n' >"$work/probe.ps1"
  sign_with_key "$work/probe.log" -h sha256 -in "$work/probe.ps1" -out "$work/probe-signed.ps1" ||
    die "$(key_said "$work/probe.log")"
}

# One time-stamp request for a digest of zeros: the service must grant it. Sets tsa_said
# when it does not.
probe_tsa() {
  local query=$work/probe.tsq reply=$work/probe.tsr status
  openssl ts -query -digest "$(printf '%064d' 0)" -sha256 -cert -out "$query" 2>/dev/null
  if ! status=$(curl -sS --max-time 30 -H 'Content-Type: application/timestamp-query' \
    --data-binary @"$query" -o "$reply" -w '%{http_code}' "$tsa" 2>"$work/probe.err"); then
    tsa_said=$(said "$work/probe.err")
    return 1
  fi
  [ "$status" = 200 ] || {
    tsa_said="HTTP status $status"
    return 1
  }
  openssl ts -reply -in "$reply" -text 2>/dev/null | grep -q '^Status: Granted' || {
    tsa_said="its answer is not a granted RFC 3161 time-stamp"
    return 1
  }
}

# fits FILE: the digest FILE's signature signed is the digest of FILE itself. No root is
# given, so osslsigncode's overall verdict fails on the chain even for a signature that
# fits: only its digest lines are read, each "Current X" against its "Calculated X" (for
# an installer package it also prints a calculated digest of the signature's own content,
# which has no current one). Sets digests to them for a message.
fits() {
  osslsigncode verify -in "$1" >"$work/verify.log" 2>&1 || true
  local verdict
  verdict=$(awk '
    /^(Current|Calculated) [A-Za-z ]+: / {
      label = $0; sub(/^[A-Za-z]+ /, "", label); sub(/ *:.*/, "", label)
      value = $0; sub(/^[^:]*: */, "", value); split(value, word, " ")
      if ($1 == "Current") { current[nc++] = word[1]; label_of[nc - 1] = label }
      else calculated[label] = word[1]
    }
    END {
      ok = nc > 0
      for (i = 0; i < nc; i++) if (current[i] == "" || current[i] != calculated[label_of[i]]) ok = 0
      printf "%s signed digest %s, this file'"'"'s %s\n", ok ? "fits" : "misfit", current[0], calculated[label_of[0]]
    }' "$work/verify.log")
  digests=${verdict#* }
  [ "${verdict%% *}" = fits ]
}

# Output files start in hidden folders beside their places, so the renames are atomic.
part_dir() {
  mkdir -p "$1"
  mktemp -d "$1/.sign-XXXXXX"
}

cmd_program() {
  [ $# -eq 4 ] || usage
  local in=$1 out=$2 signame=$3 sigdir=$4
  [ ! "$in" -ef "$out" ] || die "IN and OUT are the same file: $in"
  case "$signame" in '' | . | .. | */*) die "SIGNAME must be a file name, got \"$signame\"" ;; esac
  # What an earlier run left must not survive a failure of this one, a bad setting included
  # (but the signature to attach may be that very file).
  rm -f "$out"
  if [ -z "$signatures" ] || [ ! "$sigdir/$signame" -ef "$signatures/$signame" ]; then
    sig_dest=$sigdir/$signame
    rm -f "$sig_dest"
  fi
  readable "input program" "$in"
  settings
  local prog=${out##*/}
  out_part=$(part_dir "$(dirname "$out")")
  local new=$out_part/$prog
  case "$mode" in
  none)
    cp "$in" "$new"
    ;;
  key)
    local name
    name=$(program_name "$out")
    local stamp=()
    [ -z "$tsa" ] || stamp=(-ts "$tsa")
    if ! sign_with_key "$work/sign.log" -h sha256 -n "$name" -i "$url" "${stamp[@]}" -in "$in" -out "$new"; then
      if [ -n "$tsa" ] && ! probe_tsa; then
        die "signing $prog failed: the time-stamping service RIGSCOUT_TIMESTAMP_URL=$tsa does not answer: $tsa_said"
      fi
      die "osslsigncode could not sign $prog: $(key_said "$work/sign.log")"
    fi
    fits "$new" || die "$prog: the new signature does not fit the signed file ($digests)"
    sig_part=$(part_dir "$sigdir")
    osslsigncode extract-signature -in "$new" -out "$sig_part/$signame" >"$work/extract.log" 2>&1 ||
      die "osslsigncode could not extract the signature of $prog: $(said "$work/extract.log")"
    ;;
  signatures)
    local sig=$signatures/$signame
    readable "the signature of $prog (RIGSCOUT_SIGNATURES)" "$sig"
    # Its status also fails on the chain, which no root given here can verify; fits decides.
    osslsigncode attach-signature -sigin "$sig" -in "$in" -out "$new" </dev/null >"$work/attach.log" 2>&1 || true
    [ -s "$new" ] || die "osslsigncode could not attach $sig to $prog: $(said "$work/attach.log")"
    fits "$new" || die "$prog: the signature $sig does not fit it: this build differs from the one" \
      "that was signed ($digests)"
    if [ -n "$sig_dest" ]; then
      sig_part=$(part_dir "$sigdir")
      cp "$sig" "$sig_part/$signame"
    fi
    ;;
  esac
  chmod --reference="$in" "$new"
  if [ -n "$sig_part" ]; then mv -f "$sig_part/$signame" "$sig_dest"; fi
  mv -f "$new" "$out"
}

cmd_check() {
  settings probe
  if [ "$mode" != none ] && [ $# -gt 0 ]; then
    python3 "$root/scripts/windows/build_record.py" check --as sign "$root" "$@" || exit 1
  fi
  case "$mode" in
  key)
    local when="not time-stamped (RIGSCOUT_TIMESTAMP_URL not set)"
    [ -z "$tsa" ] || when="time-stamped by $tsa"
    if [ -n "$token" ]; then
      local asks="the PIN from RIGSCOUT_SIGNING_PIN"
      [ -n "$pin" ] || asks="no PIN given (RIGSCOUT_SIGNING_PIN not set)"
      echo "windows.sh sign: key mode: signing with the PKCS#11 key $key through $module, $asks," \
        "the key of $subject ($cert), SHA-256, linking $url, $when"
    else
      echo "windows.sh sign: key mode: signing with the key of $subject ($cert), SHA-256, linking $url, $when"
    fi
    ;;
  signatures)
    echo "windows.sh sign: signatures mode: attaching the signatures in $signatures to this build," \
      "which must be the one signed"
    ;;
  none)
    echo "windows.sh sign: the programs are not signed (RIGSCOUT_SIGNING_CERT and RIGSCOUT_SIGNING_KEY sign them," \
      "RIGSCOUT_SIGNATURES attaches the signatures of a signed build)"
    ;;
  esac
}

cmd_verify() {
  [ $# -eq 2 ] || [ $# -eq 3 ] || usage
  local file=$1 ca=$2 tsa_ca=${3:-$2}
  readable "file to verify" "$file"
  readable "root certificate" "$ca"
  readable "time-stamping root certificate" "$tsa_ca"
  need_osslsigncode
  if osslsigncode verify -in "$file" -CAfile "$ca" -TSA-CAfile "$tsa_ca" </dev/null 2>&1; then
    echo "windows.sh sign: $file: the signature verifies against $ca"
  else
    echo "windows.sh sign: $file: the signature does not verify against $ca"
    return 1
  fi
}

case "${1:-}" in
check | program | verify)
  sub=$1
  shift
  "cmd_$sub" "$@"
  ;;
*) usage ;;
esac
