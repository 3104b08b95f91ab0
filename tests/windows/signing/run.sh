#!/usr/bin/env bash
# Authenticode signing of the Windows programs (scripts/windows/sign.sh) with the real
# osslsigncode, a real openssl time-stamping service on 127.0.0.1 and the checker under Wine.
#
#   tests/windows/signing/run.sh PROGRAM.exe...
#
# Each PROGRAM is an unsigned program of a Windows build (build/windows/<arch>/app/*.exe);
# an x86_64 rigscout.exe among them is also run under Wine. Keys, certificates, a SoftHSM2
# token and the time-stamping service are made for the run in a temporary folder and go
# with it; the release key's cases (scripts/windows/sums.sh) run over a made-up release.
# One line per case, then "N passed, M failed"; the exit status is 1 on any failure.
# KEEP=1 keeps the temporary folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
sign=$root/scripts/windows/sign.sh
[ $# -gt 0 ] || {
  sed -n '2,12p' "$0" >&2
  exit 64
}
# shellcheck source-path=SCRIPTDIR source=../../../scripts/lib/wine.sh
. "$root/scripts/lib/wine.sh"

# The caller's own signing settings must not leak into the cases.
unset RIGSCOUT_SIGNING_CERT RIGSCOUT_SIGNING_KEY RIGSCOUT_SIGNATURES RIGSCOUT_TIMESTAMP_URL \
  RIGSCOUT_SIGNING_URL RIGSCOUT_CMAKE_ARGS RIGSCOUT_PKCS11_MODULE RIGSCOUT_SIGNING_PIN \
  RIGSCOUT_RELEASE_KEY RIGSCOUT_RELEASE_PUBKEY RIGSCOUT_MAKER_KEY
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

# shellcheck source-path=SCRIPTDIR source=../../../scripts/lib/cases.sh
. "$root/scripts/lib/cases.sh"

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
# shellcheck source=token.sh
. "$here/token.sh"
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

# --- 7. A key in a token (PKCS#11) ----------------------------------------------------------
# One line, the exit status 1, and neither OUT nor a signature left: how every refusal of
# the token must look. label, the file with what sign.sh said, its exit status, OUT, SIG.
one_line_refusal() {
  [ "$3" = 1 ] || problem "$1: exited $3, not 1"
  [ "$(grep -c . "$2")" = 1 ] || problem "$1: said more or less than one line: $(cat "$2")"
  [ $# -lt 4 ] || leaves_nothing "$4" "$5" "$1"
}
token_cases() {
  local missing
  missing=$(token_tools_missing)
  if [ -n "$missing" ]; then
    problem "missing (scripts/deps.sh windows installs them): $(paste -sd ',' <<<"$missing")"
    return
  fi
  make_test_token "$work/token" || {
    problem "the test token could not be made: $(tail -n 3 "$work/token"/*.log)"
    return
  }
  # The key was made inside the token and never leaves it: CKA_SENSITIVE, not
  # CKA_EXTRACTABLE (pkcs11-tool would list "extractable"), never extractable since made.
  local access=", $token_access,"
  [[ $access == *", sensitive,"* && $access == *", never extractable,"* && $access != *", extractable,"* ]] ||
    problem "the token's key is not sensitive and never extractable: \"$token_access\""
  echo "    the token's key, as pkcs11-tool lists it: Access: $token_access"

  # Every osslsigncode run goes through a shim that records, before it becomes the real
  # one, the command line of every process and its own environment: the PIN must be in
  # none of them.
  local real seen=$work/token-seen logs=$work/token-logs
  real=$(command -v osslsigncode)
  mkdir -p "$work/shim" "$seen" "$logs" "$work/token-tmp"
  cat >"$work/shim/osslsigncode" <<SHIM
#!/usr/bin/env bash
for f in /proc/[0-9]*/cmdline; do tr '\0' ' ' <"\$f" 2>/dev/null; echo; done >"$seen/cmdlines.\$\$"
tr '\0' '\n' </proc/self/environ >"$seen/environ.\$\$"
printf '%s\n' "\$*" >"$seen/args.\$\$"
exec "$real" "\$@"
SHIM
  chmod +x "$work/shim/osslsigncode"
  local token_env=(PATH="$work/shim:$PATH" TMPDIR="$work/token-tmp" RIGSCOUT_SIGNING_CERT="$pki/token-chain.pem"
    RIGSCOUT_SIGNING_KEY="$token_uri" RIGSCOUT_PKCS11_MODULE="$token_module")
  # The PIN reaches sign.sh through its environment only, never an argument of env.
  with_pin() { RIGSCOUT_SIGNING_PIN=$1 env "${token_env[@]}" "${@:2}"; }

  local line
  line=$(with_pin "$token_pin" RIGSCOUT_TIMESTAMP_URL="$tsa_url" "$sign" check 2>&1) ||
    problem "check with the token failed: $line"
  [[ $line == "windows.sh sign: key mode: signing with the PKCS#11 key $token_uri through $token_module, the PIN from RIGSCOUT_SIGNING_PIN,"* ]] ||
    problem "check with the token said: $line"

  # The programs, and an installer package when wixl is there to make one.
  local signed=("${programs[@]}")
  if command -v wixl >/dev/null; then
    mkdir -p "$work/msi"
    cp "${programs[0]}" "$work/msi/payload.exe"
    cat >"$work/msi/test.wxs" <<'WXS'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="7F0D9C3E-55B1-4F6A-9D0B-2C7A1E4B8A01" Name="Rigscout Signing Test" Language="1033"
           Version="1.0.0" Manufacturer="Rigscout Test" UpgradeCode="7F0D9C3E-55B1-4F6A-9D0B-2C7A1E4B8A02">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="test.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Rigscout Signing Test">
          <Component Id="Checker" Guid="7F0D9C3E-55B1-4F6A-9D0B-2C7A1E4B8A03" Win64="yes">
            <File Id="Payload" Name="payload.exe" Source="payload.exe" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="Checker"/></Feature>
  </Product>
</Wix>
WXS
    if (cd "$work/msi" && wixl -a x64 -o Rigscout-test-x64.msi test.wxs) >"$work/msi/wixl.log" 2>&1; then
      signed+=("$work/msi/Rigscout-test-x64.msi")
    else
      problem "wixl could not make the test package: $(tail -n 2 "$work/msi/wixl.log")"
    fi
  else
    echo "    no installer package signed through the token: wixl is not installed"
  fi
  local i in name out sigs
  for i in "${!signed[@]}"; do
    in=${signed[$i]} name=$(basename "${signed[$i]}")
    out=$work/token-signed/$i/$name sigs=$work/token-sigs/$i
    if ! with_pin "$token_pin" RIGSCOUT_TIMESTAMP_URL="$tsa_url" "$sign" program "$in" "$out" "$name.p7s" "$sigs" \
      >"$logs/sign-$i.out" 2>"$logs/sign-$i.err"; then
      problem "$name: signing through the token failed: $(cat "$logs/sign-$i.err")"
      continue
    fi
    "$sign" verify "$out" "$pki/root.pem" "$pki/tsa-root.pem" >"$work/token-verify-$i.log" 2>&1 ||
      problem "$name: signed through the token, does not verify: $(tail -n 3 "$work/token-verify-$i.log")"
    # An installer package's verification aligns its digest lines wider.
    grep -qE "^Message digest algorithm +: SHA256" "$work/token-verify-$i.log" ||
      problem "$name: the verification does not show a SHA-256 digest"
    for want in "Text description: $(expected_name "$name")" "Subject: /O=Rigscout Test/CN=Rigscout Test Token Signer" \
      "Timestamp Server Signature verification: ok" "Signature verification: ok"; do
      grep -qF "$want" "$work/token-verify-$i.log" || problem "$name: the verification does not show \"$want\""
    done
    [ -s "$sigs/$name.p7s" ] || problem "$name: no detached signature"
    echo "    $name through the token: $(grep -E '^(Subject: .*Token Signer|Signature verification: ok|Timestamp Server Signature verification: ok)' \
      "$work/token-verify-$i.log" | paste -sd ';' | sed 's/;/; /g')"
  done

  # A wrong PIN, a token that is gone, and settings that cannot reach the key.
  local first_name out sigs
  first_name=$(basename "$first")
  out=$work/token-bad/$first_name sigs=$work/token-bad-sigs
  for row in "wrong PIN|wrong|osslsigncode could not sign $first_name: the token refused the PIN (RIGSCOUT_SIGNING_PIN)" \
    "missing token|unplug|osslsigncode could not sign $first_name: no token that RIGSCOUT_SIGNING_KEY names ($token_uri) is present in $token_module"; do
    IFS='|' read -r label how says <<<"$row"
    local pin=$token_pin
    [ "$how" != wrong ] || pin=$(openssl rand -hex 12)
    [ "$how" != unplug ] || unplug_test_token
    mkdir -p "$(dirname "$out")" "$sigs"
    echo stale >"$out"
    echo stale >"$sigs/$first_name.p7s"
    with_pin "$pin" "$sign" program "$first" "$out" "$first_name.p7s" "$sigs" >"$logs/$how.out" 2>"$logs/$how.err" &&
      got=0 || got=$?
    one_line_refusal "$label" "$logs/$how.err" "$got" "$out" "$sigs/$first_name.p7s"
    grep -qF "windows.sh sign: $says" "$logs/$how.err" || problem "$label: program said \"$(cat "$logs/$how.err")\""
    echo "    $label: $(cat "$logs/$how.err")"
    with_pin "$pin" "$sign" check >"$logs/$how-check.out" 2>"$logs/$how-check.err" && got=0 || got=$?
    one_line_refusal "$label, check" "$logs/$how-check.err" "$got"
    grep -qF "windows.sh sign: ${says#osslsigncode could not sign "$first_name": }" "$logs/$how-check.err" ||
      problem "$label: check said \"$(cat "$logs/$how-check.err")\""
    [ "$how" != unplug ] || plug_test_token
  done
  # label | settings over the token's | the PIN or none | what the one line says
  local table=(
    "no such module|RIGSCOUT_PKCS11_MODULE=$work/absent.so|pin|RIGSCOUT_PKCS11_MODULE: no readable file $work/absent.so"
    "not a module|RIGSCOUT_PKCS11_MODULE=$pki/root.pem|pin|RIGSCOUT_PKCS11_MODULE: $pki/root.pem is not a PKCS#11 module"
    "a URI without a module|RIGSCOUT_PKCS11_MODULE=|pin|RIGSCOUT_PKCS11_MODULE names no module"
    "a PIN in the URI|RIGSCOUT_SIGNING_KEY=$token_uri?pin-value=0000|pin|the PKCS#11 URI carries a pin-value"
    "a key file with a module|RIGSCOUT_SIGNING_CERT=$pki/signer-chain.pem RIGSCOUT_SIGNING_KEY=$pki/signer.key|pin|are for a key in a token"
    "another certificate|RIGSCOUT_SIGNING_CERT=$pki/signer-chain.pem|pin|does not match the certificate of CN=Rigscout Test Signer,O=Rigscout Test"
    "no such key|RIGSCOUT_SIGNING_KEY=pkcs11:token=${token_label// /%20};object=Nobody|pin|the token holds no private key"
    "no PIN||none|the token wants a PIN: set RIGSCOUT_SIGNING_PIN"
  )
  local n=0 assignments with
  for row in "${table[@]}"; do
    IFS='|' read -r label assignments with says <<<"$row"
    read -ra assignments <<<"$assignments"
    n=$((n + 1))
    pin=$token_pin
    [ "$with" = pin ] || pin=""
    for sub in check program; do
      local args=(check) left=()
      if [ "$sub" = program ]; then
        args=(program "$first" "$out" "$first_name.p7s" "$sigs") left=("$out" "$sigs/$first_name.p7s")
        echo stale >"$out"
        echo stale >"$sigs/$first_name.p7s"
      fi
      with_pin "$pin" "${assignments[@]}" "$sign" "${args[@]}" >"$logs/row$n-$sub.out" 2>"$logs/row$n-$sub.err" &&
        got=0 || got=$?
      one_line_refusal "$label, $sub" "$logs/row$n-$sub.err" "$got" "${left[@]}"
      grep -qF "$says" "$logs/row$n-$sub.err" || problem "$label: $sub said \"$(cat "$logs/row$n-$sub.err")\""
    done
  done

  # Where the PIN went: a pipe, never a command line, an environment, a message or a file.
  ls "$seen"/args.* >/dev/null 2>&1 || problem "the shim saw no osslsigncode run"
  grep -qF -- "-readpass /dev/fd/3" "$seen"/args.* || problem "osslsigncode did not read the PIN from descriptor 3"
  local shown
  shown=$(grep -rlF -- "$token_pin" "$seen" "$logs" "$work/token-tmp" || true)
  [ -z "$shown" ] || problem "the PIN shows in: $shown"
  [ -z "$(ls -A "$work/token-tmp")" ] || problem "sign.sh left files behind: $(ls -A "$work/token-tmp")"
  echo "    the PIN: in none of $(cat "$seen"/cmdlines.* | grep -c .) command lines seen while osslsigncode ran, its" \
    "environments, sign.sh's messages or temporary files"
}
token_cases
case_done "7. a key made inside a SoftHSM2 token: the programs and a package signed through it verify; a wrong PIN, a missing token, each bad setting stops with one line and no OUT; the PIN is on no command line"

# --- 8. The release key ----------------------------------------------------------------------
# scripts/windows/sums.sh over a made-up release: dist.sh needs the full builds, but what it
# signs SHA256SUMS with and what it refuses are all in sums.sh.
sums=$root/scripts/windows/sums.sh
rel=$work/release
mkdir -p "$rel/dist" "$rel/build-db" "$rel/build-nodb" "$rel/build-rel" "$rel/builds/i686" "$rel/builds/x86_64"
for k in db release other; do
  openssl genpkey -algorithm ed25519 -out "$rel/$k.key" 2>/dev/null
  openssl pkey -in "$rel/$k.key" -pubout -out "$rel/$k.pub.pem"
done
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$rel/rsa.key" 2>/dev/null
# The build trusts the database key by a file of its own: keys are compared, not paths.
cp "$rel/db.pub.pem" "$rel/trusted-db.pub.pem"
echo "RIGSCOUT_DATABASE_PUBLIC_KEY:FILEPATH=$rel/trusted-db.pub.pem" >"$rel/build-db/CMakeCache.txt"
echo "RIGSCOUT_DATABASE_PUBLIC_KEY:FILEPATH=" >"$rel/build-nodb/CMakeCache.txt"
echo "RIGSCOUT_DATABASE_PUBLIC_KEY:FILEPATH=$rel/release.pub.pem" >"$rel/build-rel/CMakeCache.txt"
cp "$rel/build-nodb/CMakeCache.txt" "$rel/builds/i686/"
cp "$rel/build-db/CMakeCache.txt" "$rel/builds/x86_64/"
head -c 4096 /dev/urandom >"$rel/dist/Rigscout-1.0.0-windows-x64.zip"
echo '{"bomFormat": "CycloneDX"}' >"$rel/dist/Rigscout-1.0.0-windows-x64.cdx.json"
echo "not a release file" >"$rel/dist/notes.txt"
caches="$rel/build-db/CMakeCache.txt $rel/build-nodb/CMakeCache.txt"
# label | settings | build caches | exit status | what the one line says
release_table=(
  "signed|RIGSCOUT_RELEASE_KEY=$rel/release.key RIGSCOUT_RELEASE_PUBKEY=$rel/release.pub.pem|$caches|0|windows.sh dist: SHA256SUMS is signed with the release key $rel/release.key (published as $rel/release.pub.pem)"
  "unsigned||$caches|0|windows.sh dist: SHA256SUMS is not signed (RIGSCOUT_RELEASE_KEY not set)"
  "the database key as release key|RIGSCOUT_RELEASE_KEY=$rel/db.key|$caches|1|the release key RIGSCOUT_RELEASE_KEY ($rel/db.key) is the database key $rel/trusted-db.pub.pem that the build $rel/build-db trusts"
  "one build trusts the release key|RIGSCOUT_RELEASE_KEY=$rel/release.key|$rel/build-nodb/CMakeCache.txt $rel/build-rel/CMakeCache.txt|1|that the build $rel/build-rel trusts"
  "the database key published|RIGSCOUT_RELEASE_PUBKEY=$rel/db.pub.pem|$caches|1|the published release key $rel/db.pub.pem is the database key"
  "not the published key|RIGSCOUT_RELEASE_KEY=$rel/release.key RIGSCOUT_RELEASE_PUBKEY=$rel/other.pub.pem|$caches|1|is not the private half of the published release key"
  "the database key given|RIGSCOUT_MAKER_KEY=$rel/db.key RIGSCOUT_RELEASE_KEY=$rel/release.key|$caches|1|RIGSCOUT_MAKER_KEY is set: the database key no longer signs release files"
  "not Ed25519|RIGSCOUT_RELEASE_KEY=$rel/rsa.key|$caches|1|is not an unencrypted Ed25519 private key"
  "no build|RIGSCOUT_RELEASE_KEY=$rel/release.key|$rel/absent/CMakeCache.txt|1|no build in $rel/absent"
)
for row in "${release_table[@]}"; do
  IFS='|' read -r label assignments row_caches status says <<<"$row"
  read -ra assignments <<<"$assignments"
  read -ra row_caches <<<"$row_caches"
  env "${assignments[@]}" "$sums" check "${row_caches[@]}" >"$work/stdout" 2>"$work/stderr" && got=0 || got=$?
  shown=$work/stdout
  [ "$status" = 0 ] || shown=$work/stderr
  [ "$got" = "$status" ] || problem "$label: check exited $got, not $status"
  if [ "$(grep -c . "$shown")" != 1 ] || ! grep -qF "$says" "$shown"; then
    problem "$label: check said \"$(cat "$work/stdout" "$work/stderr")\", not one line with \"$says\""
  fi
  [ "$status" = 0 ] || echo "    $label: $(cat "$work/stderr")"
  # What write leaves: signed, a signature that verifies with the release key only;
  # unsigned, no signature (not even an earlier one); refused, nothing new.
  rm -f "$rel/dist/SHA256SUMS"
  echo stale >"$rel/dist/SHA256SUMS.sig"
  env "${assignments[@]}" "$sums" write "$rel/dist" "${row_caches[@]}" >"$work/log" 2>&1 && got=0 || got=$?
  [ "$got" = "$status" ] || problem "$label: write exited $got, not $status: $(cat "$work/log")"
  if [ "$status" = 1 ]; then
    [ ! -e "$rel/dist/SHA256SUMS" ] || problem "$label: SHA256SUMS was written"
    continue
  fi
  (cd "$rel/dist" && sha256sum --quiet --strict -c SHA256SUMS) || problem "$label: SHA256SUMS does not check"
  [ "$(cut -d' ' -f3 "$rel/dist/SHA256SUMS" | paste -sd ' ')" = "Rigscout-1.0.0-windows-x64.zip Rigscout-1.0.0-windows-x64.cdx.json" ] ||
    problem "$label: SHA256SUMS lists $(cut -d' ' -f3 "$rel/dist/SHA256SUMS" | paste -sd ' ')"
  if [ "$label" = unsigned ]; then
    [ ! -e "$rel/dist/SHA256SUMS.sig" ] || problem "unsigned: a SHA256SUMS.sig is left"
    continue
  fi
  openssl pkeyutl -verify -rawin -pubin -inkey "$rel/release.pub.pem" -in "$rel/dist/SHA256SUMS" \
    -sigfile "$rel/dist/SHA256SUMS.sig" >/dev/null 2>&1 || problem "$label: SHA256SUMS.sig does not verify with the release key"
  ! openssl pkeyutl -verify -rawin -pubin -inkey "$rel/db.pub.pem" -in "$rel/dist/SHA256SUMS" \
    -sigfile "$rel/dist/SHA256SUMS.sig" >/dev/null 2>&1 || problem "$label: SHA256SUMS.sig verifies with the database key"
  [ "$(stat -c %s "$rel/dist/SHA256SUMS.sig")" = 64 ] || problem "$label: SHA256SUMS.sig is not a raw Ed25519 signature"
  "$sums" verify "$rel/dist" "$rel/release.pub.pem" >"$work/log" 2>&1 || problem "$label: verify: $(cat "$work/log")"
  echo "    $label: $(cat "$work/stdout"); $(cat "$work/log")"
  # One changed byte in a file or in the list: verification fails.
  cp "$rel/dist/Rigscout-1.0.0-windows-x64.zip" "$work/zip.bak"
  printf 'X' | dd of="$rel/dist/Rigscout-1.0.0-windows-x64.zip" bs=1 seek=100 conv=notrunc 2>/dev/null
  ! "$sums" verify "$rel/dist" "$rel/release.pub.pem" >"$work/log" 2>&1 || problem "$label: a changed zip verifies"
  grep -q "do not match their SHA256SUMS" "$work/log" || problem "$label: a changed zip: $(cat "$work/log")"
  mv "$work/zip.bak" "$rel/dist/Rigscout-1.0.0-windows-x64.zip"
  sed -i '1s/^./0/;1s/^0\(.\)/1\1/' "$rel/dist/SHA256SUMS"
  ! "$sums" verify "$rel/dist" "$rel/release.pub.pem" >"$work/log" 2>&1 || problem "$label: a changed SHA256SUMS verifies"
  grep -q "does not verify with" "$work/log" || problem "$label: a changed SHA256SUMS: $(cat "$work/log")"
done
# dist.sh asks the same before it makes anything: the builds' own settings decide.
for row in "RIGSCOUT_RELEASE_KEY=$rel/db.key|is the database key $rel/trusted-db.pub.pem that the build $rel/builds/x86_64 trusts" \
  "RIGSCOUT_MAKER_KEY=$rel/db.key|RIGSCOUT_MAKER_KEY is set"; do
  setting=${row%%|*} says=${row#*|}
  env "$setting" RIGSCOUT_WINDOWS_BUILD="$rel/builds" RIGSCOUT_DIST="$rel/dist-out" "$root/scripts/windows/dist.sh" \
    >"$work/stdout" 2>"$work/stderr" && got=0 || got=$?
  one_line_refusal "dist.sh with ${setting%%=*}" "$work/stderr" "$got"
  grep -qF "$says" "$work/stderr" || problem "dist.sh with ${setting%%=*} said \"$(cat "$work/stderr")\""
  [ ! -e "$rel/dist-out" ] || problem "dist.sh with ${setting%%=*} made $rel/dist-out"
done
case_done "8. the release key: signs SHA256SUMS (a raw Ed25519 signature) apart from the database key; a key a build trusts, an unpublished or wrong key, or RIGSCOUT_MAKER_KEY stops with one line; none leaves the release unsigned"

summary="$passed passed, $failed failed"
[ "$skipped" = 0 ] || summary+=", $skipped skipped"
echo "$summary"
[ "$failed" = 0 ]
