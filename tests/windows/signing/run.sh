#!/usr/bin/env bash
# Authenticode signing of the Windows programs (scripts/windows/sign.sh) with the real
# osslsigncode, a real openssl time-stamping service on 127.0.0.1 and the checker under Wine.
#
#   tests/windows/signing/run.sh PROGRAM.exe...
#
# Each PROGRAM is an unsigned program of a Windows build (build/windows/<arch>/app/*.exe);
# an x86_64 rigscout.exe among them is also run under Wine. Keys, certificates and the
# time-stamping service are made for the run in a temporary folder and go with it.
# One line per case, then "N passed, M failed"; the exit status is 1 on any failure.
# KEEP=1 keeps the temporary folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
sign=$root/scripts/windows/sign.sh
[ $# -gt 0 ] || {
  sed -n '2,11p' "$0" >&2
  exit 64
}
# shellcheck source-path=SCRIPTDIR source=../../../scripts/lib/wine.sh
. "$root/scripts/lib/wine.sh"

# The caller's own signing settings must not leak into the cases.
unset RIGSCOUT_SIGNING_CERT RIGSCOUT_SIGNING_KEY RIGSCOUT_SIGNATURES RIGSCOUT_TIMESTAMP_URL \
  RIGSCOUT_SIGNING_URL RIGSCOUT_CMAKE_ARGS
# Everything this test talks to is on this machine.
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-signing-XXXXXX")
tsa_pid="" xvfb_pid=""
cleanup() {
  if [ -n "$tsa_pid" ]; then kill "$tsa_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The programs are copied first: the build they come from may be remade meanwhile. Each
# gets a folder of its own, as the i686 and x86_64 programs share their names.
programs=()
for i in $(seq $#); do
  program=${!i}
  [ -f "$program" ] || {
    echo "run.sh: no such program $program" >&2
    exit 64
  }
  mkdir -p "$work/in/$i"
  cp "$program" "$work/in/$i/"
  programs+=("$work/in/$i/$(basename "$program")")
done

passed=0 failed=0 skipped=0
problems=()
problem() { problems+=("$*"); }
case_done() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $1"
    passed=$((passed + 1))
  else
    echo "FAIL: $1"
    printf '    %s\n' "${problems[@]}"
    failed=$((failed + 1))
  fi
  problems=()
}

# What the signature must show for each program: its version resource's description.
expected_name() {
  case "$(basename "$1")" in
  rigscout.exe) echo "Halvex Compatibility Check (command line)" ;;
  *) echo "Halvex Compatibility Check" ;;
  esac
}
default_url=$(sed -n 's/^ *set(RIGSCOUT_PRODUCT_PAGE_URL "\([^"]*\)".*/\1/p' "$root/cmake/BuildSettings.cmake")

# --- Key material and the time-stamping service --------------------------------------
pki=$work/pki
# shellcheck source=pki.sh
. "$here/pki.sh"
make_test_pki
# Valid until a day before it was made: expired from the start.
certify expired "/O=Rigscout Test/CN=Rigscout Test Signer 2019" root \
  "${leaf}keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n" -1
certify web "/O=Rigscout Test/CN=web.rigscout.test" root \
  "${leaf}keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$pki/other.key" 2>/dev/null
cat "$pki/web.pem" "$pki/root.pem" >"$pki/web-chain.pem"
start_test_tsa "$work" || exit 1
# A port that was free a moment ago: nothing answers there.
closed_url="http://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')/"

key_mode=(RIGSCOUT_SIGNING_CERT="$pki/signer-chain.pem" RIGSCOUT_SIGNING_KEY="$pki/signer.key")

# leaves_nothing OUT SIG: after a failure neither file is there, nor a part of one.
leaves_nothing() {
  [ ! -e "$1" ] || problem "$3: $1 is left behind"
  [ ! -e "$2" ] || problem "$3: $2 is left behind"
  local parts
  parts=$(find "$(dirname "$1")" "$(dirname "$2")" -name '.sign-*' 2>/dev/null)
  [ -z "$parts" ] || problem "$3: parts left behind: $parts"
}

# --- 1. Key mode with a time-stamp --------------------------------------------------
line=$(env "${key_mode[@]}" RIGSCOUT_TIMESTAMP_URL="$tsa_url" "$sign" check 2>&1) ||
  problem "check in key mode failed: $line"
[[ $line == "windows.sh sign: key mode: "*"time-stamped by $tsa_url" ]] || problem "check in key mode said: $line"
for i in "${!programs[@]}"; do
  in=${programs[$i]} name=$(basename "${programs[$i]}")
  out=$work/key/$i/$name sigs=$work/key-sigs/$i
  if ! env "${key_mode[@]}" RIGSCOUT_TIMESTAMP_URL="$tsa_url" "$sign" program "$in" "$out" "$name.p7s" "$sigs" \
    >"$work/log" 2>&1; then
    problem "$name: signing failed: $(cat "$work/log")"
    continue
  fi
  "$sign" verify "$out" "$pki/root.pem" "$pki/tsa-root.pem" >"$work/verify-$i.log" 2>&1 ||
    problem "$name: does not verify against the test roots: $(tail -n 3 "$work/verify-$i.log")"
  for want in "Message digest algorithm  : SHA256" "Text description: $(expected_name "$name")" \
    "URL description: $default_url" "Timestamp Server Signature verification: ok" \
    "Subject: /O=Rigscout Test/CN=Rigscout Test TSA"; do
    grep -qF "$want" "$work/verify-$i.log" || problem "$name: the verification does not show \"$want\""
  done
  grep -q "Timestamp is not available" "$work/verify-$i.log" && problem "$name: no time-stamp"
  # The detached signature is the DER PKCS#7 that signs this very file.
  openssl pkcs7 -inform DER -in "$sigs/$name.p7s" -noout 2>/dev/null || problem "$name: $name.p7s is no DER PKCS#7"
  osslsigncode extract-signature -in "$out" -out "$work/extracted-$i.p7s" >/dev/null 2>&1
  cmp -s "$sigs/$name.p7s" "$work/extracted-$i.p7s" || problem "$name: $name.p7s is not the signature of $out"
done
# The link follows the build's product page, or the one given for signing.
first=${programs[0]}
for row in \
  "RIGSCOUT_CMAKE_ARGS=-DRIGSCOUT_BUILD_TESTS=OFF -DRIGSCOUT_PRODUCT_PAGE_URL=https://build.rigscout.test/page/|https://build.rigscout.test/page/" \
  "RIGSCOUT_SIGNING_URL=https://signing.rigscout.test/|https://signing.rigscout.test/"; do
  setting=${row%|*} url=${row#*|}
  env "${key_mode[@]}" "$setting" "$sign" program "$first" "$work/url/$(basename "$first")" x.p7s "$work/url" \
    >"$work/log" 2>&1 || problem "signing with ${setting%%=*} failed: $(cat "$work/log")"
  "$sign" verify "$work/url/$(basename "$first")" "$pki/root.pem" >"$work/log" 2>&1 || true
  grep -qF "URL description: $url" "$work/log" || problem "with ${setting%%=*} the signature does not link $url"
done
case_done "1. key mode: SHA-256, the program's name and link, a time-stamp; verifies against the test roots"

# --- 2. A changed signed program, or the wrong root, fails verification ------------------
for i in "${!programs[@]}"; do
  name=$(basename "${programs[$i]}") signed=$work/key/$i/$(basename "${programs[$i]}")
  [ -f "$signed" ] || continue
  # place | what osslsigncode must say
  for row in "code|MISMATCH" "header|MISMATCH" "text:$(expected_name "$name")|Signature verification: failed"; do
    place=${row%|*} says=${row##*|}
    python3 "$here/pe.py" flip "$signed" "$place" "$work/changed.exe" 2>"$work/log" || {
      problem "$name: $(cat "$work/log")"
      continue
    }
    if "$sign" verify "$work/changed.exe" "$pki/root.pem" "$pki/tsa-root.pem" >"$work/log" 2>&1; then
      problem "$name: one byte changed in ${place%%:*} and it still verifies"
    else
      grep -qF "$says" "$work/log" || problem "$name: changed ${place%%:*}: osslsigncode does not say \"$says\""
      tail -n 1 "$work/log" | grep -q "does not verify" || problem "$name: changed ${place%%:*}: no verdict line"
    fi
  done
  ! "$sign" verify "$signed" "$pki/tsa-root.pem" "$pki/tsa-root.pem" >/dev/null 2>&1 ||
    problem "$name: verifies against a root that did not sign its certificate"
done
case_done "2. one changed byte (code, header, the signed name) or another root: verification fails"

# --- 3. Signatures mode ---------------------------------------------------------------
line=$(RIGSCOUT_SIGNATURES="$work/key-sigs/0" "$sign" check 2>&1) || problem "check in signatures mode failed: $line"
[[ $line == "windows.sh sign: signatures mode: "* ]] || problem "check in signatures mode said: $line"
for i in "${!programs[@]}"; do
  name=$(basename "${programs[$i]}")
  fresh=$work/fresh/$i/$name
  mkdir -p "$(dirname "$fresh")"
  cp "$work/in/$((i + 1))/$name" "$fresh"
  [ -f "$work/key-sigs/$i/$name.p7s" ] || {
    problem "$name: no signature from key mode (case 1) to attach"
    continue
  }
  out=$work/attached/$i/$name sigs=$work/attached-sigs/$i
  if RIGSCOUT_SIGNATURES="$work/key-sigs/$i" "$sign" program "$fresh" "$out" "$name.p7s" "$sigs" >"$work/log" 2>&1; then
    cmp -s "$work/key/$i/$name" "$out" || problem "$name: attached, it differs from the signed program"
    cmp -s "$work/key-sigs/$i/$name.p7s" "$sigs/$name.p7s" || problem "$name: $sigs/$name.p7s is not the signature"
  else
    problem "$name: attaching its own signature failed: $(cat "$work/log")"
  fi
done
# A signature on any other bytes stops, and names the program.
name=$(basename "$first")
mkdir -p "$work/changed-code" "$work/changed-header"
python3 "$here/pe.py" flip "$first" code "$work/changed-code/$name"
python3 "$here/pe.py" flip "$first" header "$work/changed-header/$name"
misfits=("one changed code byte|$work/changed-code/$name" "one changed header byte|$work/changed-header/$name")
[ ${#programs[@]} -lt 2 ] || misfits+=("another program|${programs[1]}")
for row in "${misfits[@]}"; do
  label=${row%|*} input=${row#*|}
  out=$work/misfit/$(basename "$input") sigs=$work/misfit-sigs
  mkdir -p "$(dirname "$out")" "$sigs"
  echo stale >"$out"
  echo stale >"$sigs/$name.p7s"
  if RIGSCOUT_SIGNATURES="$work/key-sigs/0" "$sign" program "$input" "$out" "$name.p7s" "$sigs" >"$work/log" 2>&1; then
    problem "$label: the signature was attached"
  else
    grep -qE "^windows.sh sign: $(basename "$input"): the signature .* does not fit it: this build differs from the one that was signed" \
      "$work/log" || problem "$label: the message was: $(cat "$work/log")"
  fi
  leaves_nothing "$out" "$sigs/$name.p7s" "$label"
done
RIGSCOUT_SIGNATURES="$work/key-sigs/0" "$sign" program "$first" "$work/misfit/$name" absent.p7s "$work/misfit-sigs" \
  >"$work/log" 2>&1 && problem "a missing signature was no error"
grep -q "^windows.sh sign: the signature of $name (RIGSCOUT_SIGNATURES): no readable file" "$work/log" ||
  problem "a missing signature: the message was: $(cat "$work/log")"
case_done "3. signatures mode: the same bytes as key mode; a build that differs stops, naming the program"

# --- 4. The settings ---------------------------------------------------------------------
# label | settings | exit status | what the one line says
settings_table=(
  "none||0|windows.sh sign: the programs are not signed (RIGSCOUT_SIGNING_CERT and RIGSCOUT_SIGNING_KEY sign them"
  "missing file|RIGSCOUT_SIGNING_CERT=$pki/absent.pem RIGSCOUT_SIGNING_KEY=$pki/signer.key|1|RIGSCOUT_SIGNING_CERT: no readable file $pki/absent.pem"
  "unreadable key|RIGSCOUT_SIGNING_CERT=$pki/signer-chain.pem RIGSCOUT_SIGNING_KEY=$pki|1|RIGSCOUT_SIGNING_KEY: no readable file $pki"
  "only a key|RIGSCOUT_SIGNING_KEY=$pki/signer.key|1|RIGSCOUT_SIGNING_KEY is set without RIGSCOUT_SIGNING_CERT"
  "only a certificate|RIGSCOUT_SIGNING_CERT=$pki/signer-chain.pem|1|RIGSCOUT_SIGNING_CERT is set without RIGSCOUT_SIGNING_KEY"
  "key not matching|RIGSCOUT_SIGNING_CERT=$pki/signer-chain.pem RIGSCOUT_SIGNING_KEY=$pki/other.key|1|does not match the certificate of CN=Rigscout Test Signer,O=Rigscout Test"
  "chain not leaf first|RIGSCOUT_SIGNING_CERT=$pki/root.pem RIGSCOUT_SIGNING_KEY=$pki/signer.key|1|the chain must start with the key's own certificate"
  "expired certificate|RIGSCOUT_SIGNING_CERT=$pki/expired.pem RIGSCOUT_SIGNING_KEY=$pki/expired.key|1|the certificate of CN=Rigscout Test Signer 2019,O=Rigscout Test expired on"
  "certificate without code signing|RIGSCOUT_SIGNING_CERT=$pki/web-chain.pem RIGSCOUT_SIGNING_KEY=$pki/web.key|1|is not for code signing"
  "unreachable time-stamping service|RIGSCOUT_SIGNING_CERT=$pki/signer-chain.pem RIGSCOUT_SIGNING_KEY=$pki/signer.key RIGSCOUT_TIMESTAMP_URL=$closed_url|1|the time-stamping service RIGSCOUT_TIMESTAMP_URL=$closed_url does not answer"
  "both a key and signatures|RIGSCOUT_SIGNING_CERT=$pki/signer-chain.pem RIGSCOUT_SIGNING_KEY=$pki/signer.key RIGSCOUT_SIGNATURES=$work/key-sigs/0|1|both a signing key"
  "missing signatures folder|RIGSCOUT_SIGNATURES=$work/absent|1|RIGSCOUT_SIGNATURES: no such folder $work/absent"
  "time-stamping without a key|RIGSCOUT_TIMESTAMP_URL=$tsa_url|1|RIGSCOUT_TIMESTAMP_URL is set but no signing key"
)
for row in "${settings_table[@]}"; do
  IFS='|' read -r label assignments status says <<<"$row"
  read -ra assignments <<<"$assignments"
  env "${assignments[@]}" "$sign" check >"$work/stdout" 2>"$work/stderr" && got=0 || got=$?
  shown=$work/stdout
  [ "$status" = 0 ] || shown=$work/stderr
  [ "$got" = "$status" ] || problem "$label: check exited $got, not $status"
  if [ "$(wc -l <"$shown")" != 1 ] || ! grep -q '^windows.sh sign: ' "$shown" || ! grep -qF "$says" "$shown"; then
    problem "$label: check said \"$(cat "$work/stdout" "$work/stderr")\", not one line with \"$says\""
  fi
  out=$work/settings/$name sigs=$work/settings-sigs
  mkdir -p "$(dirname "$out")" "$sigs"
  echo stale >"$out"
  echo stale >"$sigs/$name.p7s"
  env "${assignments[@]}" "$sign" program "$first" "$out" "$name.p7s" "$sigs" >"$work/log" 2>&1 && got=0 || got=$?
  if [ "$status" = 0 ]; then
    [ "$got" = 0 ] || problem "$label: program exited $got: $(cat "$work/log")"
    cmp -s "$first" "$out" || problem "$label: OUT is not the unsigned program"
    [ ! -e "$sigs/$name.p7s" ] || problem "$label: a signature from before is left behind"
  else
    [ "$got" = "$status" ] || problem "$label: program exited $got, not $status"
    [[ $label != unreachable* ]] || says="does not answer"
    grep -qF "$says" "$work/log" || problem "$label: program said \"$(cat "$work/log")\""
    leaves_nothing "$out" "$sigs/$name.p7s" "$label"
  fi
done
case_done "4. settings: no key leaves the programs unsigned; each bad setting stops with its message and no OUT"

# --- 5. The signed programs are the same programs ------------------------------------------
for i in "${!programs[@]}"; do
  in=${programs[$i]} name=$(basename "${programs[$i]}") signed=$work/key/$i/$(basename "${programs[$i]}")
  [ -f "$signed" ] || continue
  python3 "$here/pe.py" same-but-signature "$in" "$signed" >"$work/log" || problem "$name: $(cat "$work/log")"
  osslsigncode remove-signature -in "$signed" -out "$work/removed.exe" >/dev/null 2>&1
  cmp -s "$in" "$work/removed.exe" || problem "$name: without its signature it is not the unsigned program"
  rm -f "$work/removed.exe"
  # Headers, exports, imports and resource directory as objdump reads them.
  x86_64-w64-mingw32-objdump -p "$in" | tail -n +3 >"$work/unsigned.p"
  x86_64-w64-mingw32-objdump -p "$signed" | tail -n +3 >"$work/signed.p"
  others=$(diff "$work/unsigned.p" "$work/signed.p" | grep '^[<>]' | grep -vE '^[<>] (CheckSum|Entry 4 .* Security Directory)' || true)
  [ -z "$others" ] || problem "$name: objdump -p differs beyond the checksum and security directory: $others"
done
case_done "5. signing changes nothing but the signature: headers, exports, resources, every other byte"

wine_program=""
for i in "${!programs[@]}"; do
  if [ "$(basename "${programs[$i]}")" = rigscout.exe ] &&
    x86_64-w64-mingw32-objdump -f "${programs[$i]}" | grep -q 'file format pei-x86-64'; then
    wine_program=$i
    break
  fi
done
if [ -n "$wine_program" ] && [ ! -f "$work/key/$wine_program/rigscout.exe" ]; then
  problem "no signed rigscout.exe to run (key mode failed in case 1)"
  case_done "6. the signed rigscout.exe under Wine"
elif [ -z "$wine_program" ]; then
  echo "skipped: 6. no x86_64 rigscout.exe among the programs to run under Wine"
  skipped=$((skipped + 1))
else
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/wineprefix WINEARCH=win64
  start_xvfb 211 250 1024x768 "$work/xvfb.log"
  new_wine_prefix "$work/wineboot.log"
  for mock in "$root"/examples/*.json; do
    example=$(basename "$mock")
    for kind in "unsigned|${programs[$wine_program]}" "signed|$work/key/$wine_program/rigscout.exe"; do
      exe=${kind#*|} kind=${kind%%|*}
      wine "$exe" --mock "$mock" >"$work/$kind.out" 2>"$work/$kind.err" && echo 0 >"$work/$kind.rc" ||
        echo $? >"$work/$kind.rc"
    done
    case "$(cat "$work/unsigned.rc")" in 0 | 1 | 2 | 3) ;; *)
      problem "$example: the unsigned rigscout.exe exited $(cat "$work/unsigned.rc"), no verdict:" \
        "$(head -c 300 "$work/unsigned.err")"
      ;;
    esac
    [ -s "$work/unsigned.out" ] || problem "$example: the unsigned rigscout.exe printed nothing"
    cmp -s "$work/unsigned.rc" "$work/signed.rc" ||
      problem "$example: exit $(cat "$work/signed.rc") signed, $(cat "$work/unsigned.rc") unsigned"
    cmp -s "$work/unsigned.out" "$work/signed.out" ||
      problem "$example: the signed program printed otherwise: $(diff "$work/unsigned.out" "$work/signed.out" | head -n 5)"
  done
  case_done "6. the signed rigscout.exe under Wine: every sample machine with the unsigned one's output and exit status"
fi

summary="$passed passed, $failed failed"
[ "$skipped" = 0 ] || summary+=", $skipped skipped"
echo "$summary"
[ "$failed" = 0 ]
