#!/usr/bin/env bash
# The Windows Installer packages of a release as an administrator deploys them, under Wine
# in a fresh prefix on a virtual display:
#
#   tests/windows/msi/run.sh [i686|x86_64] [DIST]
#   tests/windows/msi/run.sh [i686|x86_64] --placeholders
#
# --placeholders needs no release: the packages are built from placeholder files (the
# programs are a line of text each, not run) at the version of CMakeLists.txt, and the
# release's package is the first of them, so case 1 compares two builds only.
#
# DIST (default dist/, or RIGSCOUT_DIST) holds the release scripts/windows/dist.sh made:
# the architecture's zip and its .msi. The zip's Group Policy templates are the checked-in
# ones and pass packaging/windows/check_policy.py, which names each fault planted in a
# copy of them. The package is rebuilt twice from the zip's files, at the time the bill
# records, and must come out byte for byte the same, and as the release's package (once
# that one's signature is attached, when it is signed); a newer version is built from
# them too. Then, under Wine: msiexec /qn installs the release's package with REPORTDIR (a
# share, \\host\share\rigscout, which Wine finds in $WINEPREFIX/dosdevices/unc/host/share)
# and UPDATECHECK; the policy values read back, the files are the zip's, the Start-menu
# shortcut starts the window program; the installed checker writes its results into the
# share when it knows --report-dir; a property out of range stops an installation; the
# newer package replaces the older, keeping the values given before; the older one does
# not go back over it; uninstalling removes files, shortcut and the values the package
# wrote, and leaves a value Group Policy wrote, the programs' own HighestSerial and queued
# results. The other architecture's package of the same version replaces this one, taking
# over the values given to it, and removes the other; the queue folder's permissions are
# read back from the package (Wine applies none). i686 runs under 32-bit Wine in the i386
# root (scripts/windows/i386root.sh); without that root its package goes into 64-bit Wine
# as into 64-bit Windows (Program Files (x86), the registry's 32-bit view), and its
# programs are not run.
# One line per case, then "N passed, M failed"; the exit status is 1 on any failure.
# KEEP=1 keeps the temporary folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=../../../scripts/lib/wine.sh
. "$root/scripts/lib/wine.sh"
arch=x86_64
case "${1:-}" in i686 | x86_64)
  arch=$1
  shift
  ;;
esac
tag=x64 other_tag=x86
[ "$arch" = x86_64 ] || tag=x86 other_tag=x64
placeholders=false
if [ "${1:-}" = --placeholders ]; then
  placeholders=true
  dist=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-msi-dist-XXXXXX")
  version=$(sed -n 's/^project(Rigscout VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  name=Rigscout-$version-windows-$tag
  zip=$dist/$name.zip
  mkdir -p "$dist/$name/policy/en-US"
  for f in rigscout.exe rigscoutgui.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    printf 'placeholder %s\r\n' "$f" >"$dist/$name/$f"
  done
  echo '{}' >"$dist/$name/$name.cdx.json"
  cp "$root/packaging/windows/policy/Rigscout.admx" "$dist/$name/policy/"
  cp "$root/packaging/windows/policy/en-US/Rigscout.adml" "$dist/$name/policy/en-US/"
  mkdir -p "$dist/$name/inventory"
  cp "$root/packaging/windows/inventory/"*.mof "$dist/$name/inventory/"
  cp "$root/packaging/windows/Rigscout-Compliance.ps1" "$dist/$name/"
  (cd "$dist" && python3 -m zipfile -c "$zip" "$name")
  release_msi=$dist/$name.msi
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
  export SOURCE_DATE_EPOCH
  python3 "$root/scripts/windows/make_msi.py" --arch "$tag" --version "$version" --files "$dist/$name" \
    --out "$release_msi" >/dev/null || exit 1
else
  dist=$(cd "${1:-${RIGSCOUT_DIST:-$root/dist}}" && pwd)
  zip=$(find "$dist" -maxdepth 1 -name "Rigscout-*-windows-$tag.zip" | sort | tail -n 1)
  [ -n "$zip" ] || { echo "msi test: no Rigscout-*-windows-$tag.zip in $dist; run scripts/windows.sh" >&2; exit 1; }
  name=$(basename "$zip" .zip)
  release_msi=$dist/$name.msi
  [ -f "$release_msi" ] || { echo "msi test: $zip has no $name.msi beside it" >&2; exit 1; }
  version=${name#Rigscout-}
  version=${version%-windows-*}
fi
newer=${version%.*}.$((${version##*.} + 1))
# The release's own time, which its bill of materials records, so that a release made
# at another commit is rebuilt as it was made.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && [ -f "$dist/$name.cdx.json" ]; then
  SOURCE_DATE_EPOCH=$(python3 -c 'import calendar, json, sys, time
print(calendar.timegm(time.strptime(json.load(open(sys.argv[1]))["metadata"]["timestamp"], "%Y-%m-%dT%H:%M:%SZ")))' \
    "$dist/$name.cdx.json")
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH

work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-msi-XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
  if $placeholders; then rm -rf "$dist"; fi
}
trap cleanup EXIT

# shellcheck source-path=SCRIPTDIR source=../../../scripts/lib/cases.sh
. "$root/scripts/lib/cases.sh"

(cd "$work" && python3 -m zipfile -e "$zip" unzipped)
files=$work/unzipped/$name

# --- The Group Policy templates ------------------------------------------------------------
policy=$root/packaging/windows/policy
check_policy() { python3 "$root/packaging/windows/check_policy.py" "$1" >"$work/policy.out" 2>&1; }
check_policy "$policy" || problem "the shipped templates: $(cat "$work/policy.out")"
cmp -s "$policy/Rigscout.admx" "$work/unzipped/$name/policy/Rigscout.admx" 2>/dev/null ||
  problem "$name.zip does not hold policy/Rigscout.admx as packaging/windows/policy has it"
cmp -s "$policy/en-US/Rigscout.adml" "$work/unzipped/$name/policy/en-US/Rigscout.adml" 2>/dev/null ||
  problem "$name.zip does not hold policy/en-US/Rigscout.adml as packaging/windows/policy has it"
# Each fault the check must name: FILE|sed expression|words of its message.
while IFS='|' read -r file edit says; do
  rm -rf "$work/broken" && cp -r "$policy" "$work/broken"
  sed -i "$edit" "$work/broken/$file"
  if check_policy "$work/broken"; then
    problem "$file with $edit passes"
  elif ! grep -qF "$says" "$work/policy.out"; then
    problem "$file with $edit: the check says \"$(head -c 200 "$work/policy.out")\", not \"$says\""
  fi
done <<'EOF_CASES'
Rigscout.admx|s/<\/policies>//|Rigscout.admx
Rigscout.admx|s/valueName="Telemetry"/valueName="Telemetrie"/|sets Telemetrie, which the programs do not read
Rigscout.admx|s/class="Machine" displayName="$(string.UpdateCheck)"/class="User" displayName="$(string.UpdateCheck)"/|class 'User'
Rigscout.admx|s/<decimal value="0"\/><\/disabledValue>/<decimal value="2"\/><\/disabledValue>/|must be DWORD 1 when enabled and 0 when disabled
Rigscout.admx|s/valueName="DatabaseFile" required/valueName="DatabaseFile" expandable="true" required/|DatabaseFile is written as REG_EXPAND_SZ; the installer writes REG_SZ
Rigscout.admx|s/valueName="ReportDir" expandable="true"/valueName="ReportDir"/|ReportDir is written as REG_SZ; the installer writes REG_EXPAND_SZ
Rigscout.admx|s/Software\\Policies\\Halvex\\Rigscout/Software\\Halvex\\Rigscout/|not Software\Policies\Halvex\Rigscout
en-US/Rigscout.adml|s/<string id="ReportDir_Help">/<string id="ReportDirHelp">/|names string 'ReportDir_Help'
en-US/Rigscout.adml|s/<presentation id="DatabaseFile">/<presentation id="Database">/|names presentation 'DatabaseFile'
en-US/Rigscout.adml|s/refId="ReportDir_Folder"/refId="ReportDir"/|no control for element ReportDir_Folder
EOF_CASES
case_done "0. the Group Policy templates in the zip pass their check, and the check names each planted fault"

# --- The packages ------------------------------------------------------------------------
make_msi() { python3 "$root/scripts/windows/make_msi.py" --arch "$tag" "$@" >>"$work/make_msi.log" 2>&1; }
mkdir -p "$work/msi"
if make_msi --version "$version" --files "$files" --out "$work/msi/first.msi"; then
  # Another time of day and other file times: neither may show in the package.
  sleep 1
  touch "$files"/*.txt
  make_msi --version "$version" --files "$files" --out "$work/msi/second.msi" || problem "second build: $(tail -n 3 "$work/make_msi.log")"
  if [ -f "$work/msi/second.msi" ] && ! cmp -s "$work/msi/first.msi" "$work/msi/second.msi"; then
    problem "two builds from the same files differ: $(msidiff "$work/msi/first.msi" "$work/msi/second.msi" 2>&1 | head -n 20 | tr '\n' ' ')"
  fi
  # A signed release is the rebuilt package with the release's signature attached.
  rebuilt=$work/msi/first.msi signed=""
  if osslsigncode extract-signature -in "$release_msi" -out "$work/msi/release.p7s" >/dev/null 2>&1; then
    rebuilt=$work/msi/first-signed.msi signed=" once its signature is attached"
    # Its status fails on the test chain, which no root given here verifies; the bytes decide.
    osslsigncode attach-signature -sigin "$work/msi/release.p7s" -in "$work/msi/first.msi" -out "$rebuilt" \
      >/dev/null 2>&1 </dev/null || true
  fi
  cmp -s "$release_msi" "$rebuilt" ||
    problem "the release's $name.msi is not the one rebuilt from its zip$signed"
else
  problem "building from $zip's files failed: $(tail -n 3 "$work/make_msi.log")"
fi
# The newer version: the same files but README.txt, so its replacement can be seen.
cp -r "$files" "$work/newer"
printf 'Test build %s\r\n' "$newer" >>"$work/newer/README.txt"
make_msi --version "$newer" --files "$work/newer" --out "$work/msi/newer.msi" || problem "building $newer failed: $(tail -n 3 "$work/make_msi.log")"
# The other architecture's package of the same version (from the same files: its programs
# are not run), which must replace this one rather than stand beside it.
make_msi --arch "$other_tag" --version "$newer" --files "$work/newer" --out "$work/msi/other.msi" ||
  problem "building $newer for $other_tag failed: $(tail -n 3 "$work/make_msi.log")"
case_done "1. the package rebuilt from $name.zip twice gives the same bytes, those of the release's package$signed"
[ -f "$work/msi/newer.msi" ] || { echo "0 passed, $((failed + 1)) failed"; exit 1; }

product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }'; }
old_code=$(product_code "$release_msi")
new_code=$(product_code "$work/msi/newer.msi")

# --- Wine --------------------------------------------------------------------------------
export WINEDEBUG=-all
# No menu entries on this machine's own desktop for the shortcuts the packages make.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=$work/wineprefix
# Where the package goes and which registry view it writes: Windows' own for its
# architecture, but the 32-bit ones for the x86 package on 64-bit Windows.
view=() program_files='%ProgramFiles%' run_programs=true
if [ "$arch" = x86_64 ]; then
  export WINEARCH=win64
elif "$root/scripts/windows/i386root.sh" path >/dev/null 2>&1; then
  export WINEARCH=win32
  "$root/scripts/windows/i386root.sh" bin "$work/bin" "$root" "$work" "$dist"
  export PATH=$work/bin:$PATH TMPDIR=$work/tmp
  mkdir -p "$TMPDIR"
else
  # No 32-bit Wine here: the x86 package as 64-bit Windows installs it, its programs not run.
  echo "   (no i386 root, scripts/windows/i386root.sh setup builds it: the x86 package in 64-bit Wine)"
  export WINEARCH=win64
  view=(/reg:32) program_files='%ProgramFiles(x86)%' run_programs=false
fi
$placeholders && run_programs=false
# The other architecture's package as 64-bit Windows installs it; none on 32-bit Windows.
if [ "$WINEARCH" = win32 ]; then
  other_view=() other_program_files=""
elif [ "$arch" = x86_64 ]; then
  other_view=(/reg:32) other_program_files='%ProgramFiles(x86)%'
else
  other_view=(/reg:64) other_program_files='%ProgramFiles%'
fi
start_xvfb 251 290 1024x768 "$work/xvfb.log"
new_wine_prefix "$work/wineboot.log"
wineserver -w
wineserver -p >/dev/null 2>&1 || true  # one server for all the calls below

winpath() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unixpath() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
# msiexec ARGS...: sets rc to its exit code (it returns when the installation is done);
# its log goes to $work/msiexec.log. A Unix exit status keeps only the low 8 bits of
# Windows' exit code: the codes Windows Installer ends with are told apart by those.
msiexec() {
  local status=0
  wine msiexec "$@" /l*v "$(winpath "$work/msiexec.log")" >/dev/null 2>&1 || status=$?
  case "$status" in
  0) rc=0 ;;
  $((1603 % 256))) rc=1603 ;; # a fatal error, a launch condition's refusal among them
  $((3010 % 256))) rc=3010 ;; # done; a restart completes it
  *) rc="$status (low 8 bits)" ;;
  esac
}
policy_key='HKLM\Software\Policies\Halvex\Rigscout'
# value NAME: "TYPE DATA" of the policy value, or "absent".
value() {
  { wine reg query "$policy_key" /v "$1" "${view[@]}" 2>/dev/null || true; } | tr -d '\r' |
    awk -v n="$1" '$1 == n { $1 = ""; sub(/^ +/, ""); print; found = 1 } END { if (!found) print "absent" }'
}
expect_values() {
  local pair name want got
  for pair in "$@"; do
    name=${pair%%=*} want=${pair#*=}
    got=$(value "$name")
    [ "$got" = "$want" ] || problem "policy value $name: $got, expected $want"
  done
}
event_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Rigscout'
# event_value NAME: "TYPE DATA" of the event source's value, or "absent" (one key for both views).
event_value() {
  { wine reg query "$event_key" /v "$1" 2>/dev/null || true; } | tr -d '\r' |
    awk -v n="$1" '$1 == n { $1 = ""; sub(/^ +/, ""); print; found = 1 } END { if (!found) print "absent" }'
}
registered() { wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" "${view[@]}" >/dev/null 2>&1; }

installed=$(unixpath "$program_files")/Halvex/Rigscout
# Windows puts a per-machine package's shortcuts in the common Start menu; Wine's msi
# always in the user's.
programs_menus=("$(unixpath '%ProgramData%')/Microsoft/Windows/Start Menu/Programs"
  "$(unixpath '%APPDATA%')/Microsoft/Windows/Start Menu/Programs")
shortcut() {
  local m
  for m in "${programs_menus[@]}"; do
    [ ! -f "$m/Halvex Compatibility Check.lnk" ] || { echo "$m/Halvex Compatibility Check.lnk"; return; }
  done
}
same_files() {
  local f rel
  while IFS= read -r -d '' f; do
    rel=${f#"$1"/}
    cmp -s "$f" "$installed/$rel" || problem "$rel: not installed as $2 holds it"
  done < <(find "$1" -type f -print0)
}
share=$WINEPREFIX/dosdevices/unc/host/share
mkdir -p "$share/rigscout"
release_win=$(winpath "$release_msi")
newer_win=$(winpath "$work/msi/newer.msi")

msiexec /i "$release_win" /qn 'REPORTDIR=\\host\share\rigscout' UPDATECHECK=0
case "$rc" in 0 | 3010) ;; *) problem "msiexec /i exited $rc" ;; esac
expect_values 'ReportDir=REG_EXPAND_SZ \\host\share\rigscout' "UpdateCheck=REG_DWORD 0x0" Telemetry=absent DatabaseFile=absent
same_files "$files" "$name.zip"
lnk=$(shortcut)
if [ -z "$lnk" ]; then
  problem "no Start-menu shortcut \"Halvex Compatibility Check\""
elif ! grep -aq 'Halvex\\Rigscout\\rigscoutgui.exe' "$lnk" &&
  ! iconv -f UTF-16LE -t UTF-8 "$lnk" 2>/dev/null | grep -aq 'Halvex\\Rigscout\\rigscoutgui.exe'; then
  problem "the shortcut does not start the installed rigscoutgui.exe"
fi
registered "$old_code" || problem "no entry for $old_code in Programs and Features"
case_done "2. msiexec /i $name.msi /qn REPORTDIR=\\\\host\\share\\rigscout UPDATECHECK=0: exit $rc;" \
  "ReportDir $(value ReportDir), UpdateCheck $(value UpdateCheck); the zip's files in $(winpath "$installed");" \
  "shortcut ${lnk:+$(winpath "$lnk")}"

# The checker's Application log source, its texts the installed program's message table.
want_checker="REG_SZ $(winpath "$installed/rigscout.exe")"
[ "$(event_value EventMessageFile)" = "$want_checker" ] ||
  problem "EventMessageFile: $(event_value EventMessageFile), expected $want_checker"
[ "$(event_value TypesSupported)" = "REG_DWORD 0x7" ] || problem "TypesSupported: $(event_value TypesSupported)"
case_done "2e. the event source Rigscout: EventMessageFile $(event_value EventMessageFile), TypesSupported $(event_value TypesSupported)"

if $placeholders; then
  echo "skipped: 3. the installed rigscout.exe is a placeholder"
  skipped=$((skipped + 1))
elif ! $run_programs; then
  echo "skipped: 3. the installed rigscout.exe is an i686 program, which 64-bit Wine here cannot run"
  skipped=$((skipped + 1))
elif timeout 300 wine "$installed/rigscout.exe" --help 2>/dev/null | grep -q -- '--report-dir'; then
  mkdir -p "$work/run"
  (cd "$work/run" && timeout 600 wine "$installed/rigscout.exe") >"$work/run/out" 2>&1 && checker=0 || checker=$?
  case "$checker" in 0 | 1 | 2 | 3) ;; *) problem "rigscout.exe exited $checker: $(head -c 300 "$work/run/out")" ;; esac
  host=$(wine cmd /c echo %COMPUTERNAME% 2>/dev/null | tr -d '\r')
  report=$(find "$share/rigscout" -maxdepth 1 -iname "$host-*.json" | head -n 1)
  if [ -z "$report" ]; then
    problem "no $host-<time>.json in the share (it holds: $(ls "$share/rigscout" | tr '\n' ' '))"
  elif ! python3 -m json.tool "$report" >/dev/null 2>&1; then
    problem "$(basename "$report") in the share is no JSON"
  fi
  case_done "3. the installed rigscout.exe, no options: exit $checker, ${report:+$(basename "$report") in the share}"
else
  echo "skipped: 3. the installed rigscout.exe knows no --report-dir yet; its results in the share are not checked"
  skipped=$((skipped + 1))
fi

msiexec /i "$newer_win" /qn UPDATECHECK=2
[ "$rc" = 1603 ] || problem "UPDATECHECK=2: msiexec exited $rc, expected 1603"
registered "$old_code" || problem "the installed version is gone"
registered "$new_code" && problem "the newer version is registered all the same"
expect_values 'ReportDir=REG_EXPAND_SZ \\host\share\rigscout' "UpdateCheck=REG_DWORD 0x0"
case_done "4. UPDATECHECK=2 stops the installation (exit $rc) and changes nothing"

msiexec /i "$newer_win" /qn TELEMETRY=0
case "$rc" in 0 | 3010) ;; *) problem "msiexec /i of $newer exited $rc" ;; esac
registered "$old_code" && problem "$version ($old_code) is still in Programs and Features beside $newer"
registered "$new_code" || problem "$newer ($new_code) is not in Programs and Features"
same_files "$work/newer" "the newer package"
expect_values 'ReportDir=REG_EXPAND_SZ \\host\share\rigscout' "UpdateCheck=REG_DWORD 0x0" "Telemetry=REG_DWORD 0x0" DatabaseFile=absent
[ -n "$(shortcut)" ] || problem "the Start-menu shortcut is gone"
case_done "5. $newer over $version with TELEMETRY=0: exit $rc; one product left, its files; ReportDir and UpdateCheck kept, Telemetry $(value Telemetry)"

msiexec /i "$release_win" /qn
[ "$rc" = 1603 ] || problem "$version over $newer: msiexec exited $rc, expected 1603"
registered "$new_code" || problem "$newer is gone"
registered "$old_code" && problem "$version is registered again"
case_done "6. $version does not go back over $newer (exit $rc)"

# A value Group Policy wrote is not the package's to remove.
wine reg add "$policy_key" /v DatabaseFile /t REG_SZ /d 'C:\gpo\db.json' /f "${view[@]}" >/dev/null 2>&1
msiexec /x "$newer_win" /qn
case "$rc" in 0 | 3010) ;; *) problem "msiexec /x exited $rc" ;; esac
[ ! -e "$installed" ] || problem "$(winpath "$installed") is left: $(find "$installed" | head -n 5 | tr '\n' ' ')"
[ ! -e "$(dirname "$installed")" ] || problem "$(winpath "$(dirname "$installed")") is left"
[ -z "$(shortcut)" ] || problem "the Start-menu shortcut is left: $(shortcut)"
registered "$new_code" && problem "$newer is still in Programs and Features"
expect_values ReportDir=absent UpdateCheck=absent Telemetry=absent 'DatabaseFile=REG_SZ C:\gpo\db.json'
if wine reg query 'HKLM\Software\Halvex\Rigscout\Installer' "${view[@]}" 2>/dev/null | tr -d '\r' | grep -q REG_; then
  problem "the package's own record of the values given is left"
fi
wine reg query "$event_key" >/dev/null 2>&1 && problem "the event source is left: $(wine reg query "$event_key" 2>&1 | tr -d '\r' | tr '\n' ' ')"
case_done "7. msiexec /x: exit $rc; files, shortcut, event source and the package's policy values removed, Group Policy's DatabaseFile kept"

# --- One product for both architectures, the queue folder, what outlives the package ------
# Read from the packages' tables: Wine applies no permissions.
upgrade_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "UpgradeCode" { print $2 }'; }
[ "$(upgrade_code "$release_msi")" = "$(upgrade_code "$work/msi/other.msi")" ] ||
  problem "the $tag and $other_tag packages carry the upgrade codes $(upgrade_code "$release_msi") and $(upgrade_code "$work/msi/other.msi")"
for msi in "$release_msi" "$work/msi/other.msi"; do
  locks=$(msiinfo export "$msi" MsiLockPermissionsEx 2>/dev/null | tr -d '\r' | tail -n +4)
  [ "$locks" = $'QueueFolderAcl\tQUEUEDIR\tCreateFolder\tO:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)\t' ] ||
    problem "$(basename "$msi"): MsiLockPermissionsEx holds \"$locks\""
  msiinfo export "$msi" CreateFolder | tr -d '\r' | grep -q $'^QUEUEDIR\tQueueFolder$' ||
    problem "$(basename "$msi"): no CreateFolder row for the queue folder"
  msiinfo export "$msi" Directory | tr -d '\r' | grep -q $'^QUEUEDIR\tRigscoutDataFolder\tqueue$' ||
    problem "$(basename "$msi"): the queue folder is not ...\\Halvex\\Rigscout\\queue"
  msiinfo tables "$msi" | grep -qx RemoveRegistry && problem "$(basename "$msi") removes registry keys"
  # Only named values under the policy key, the package's own record and the event source; no key removed whole.
  msiinfo export "$msi" Registry | tr -d '\r' | tail -n +4 |
    awk -F '\t' '($3 != "Software\\Policies\\Halvex\\Rigscout" && $3 != "Software\\Halvex\\Rigscout\\Installer" &&
      $3 != "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Rigscout") ||
      $4 == "" || $4 == "-" || $4 == "+" || $4 == "*"' | grep -q . && problem "$(basename "$msi") writes or removes other keys"
  msiinfo export "$msi" InstallExecuteSequence | tr -d '\r' | awk -F '\t' '{ at[$1] = $3 }
    END { exit !(at["InstallValidate"] < at["RemoveExistingProducts"] && at["RemoveExistingProducts"] < at["InstallInitialize"]) }' ||
    problem "$(basename "$msi"): RemoveExistingProducts is not between InstallValidate and InstallInitialize"
done
case_done "8. both packages: upgrade code $(upgrade_code "$release_msi"); the queue folder's MsiLockPermissionsEx row" \
  "$(msiinfo export "$release_msi" MsiLockPermissionsEx | tr -d '\r' | tail -n 1 | tr '\t' ' ')"

if [ -z "$other_program_files" ]; then
  echo "skipped: 9, 10. the $other_tag package does not install on 32-bit Windows"
  skipped=$((skipped + 2))
else
  wine reg delete "$policy_key" /v DatabaseFile /f "${view[@]}" >/dev/null 2>&1
  queue=$(unixpath '%ProgramData%')/Halvex/Rigscout/queue
  other_code=$(product_code "$work/msi/other.msi")
  msiexec /i "$newer_win" /qn 'REPORTDIR=C:\reports' UPDATECHECK=1
  case "$rc" in 0 | 3010) ;; *) problem "msiexec /i of $newer ($tag) exited $rc" ;; esac
  [ -d "$queue" ] || problem "no queue folder $(winpath "$queue")"
  own_view=("${view[@]}") own_installed=$installed
  msiexec /i "$(winpath "$work/msi/other.msi")" /qn
  case "$rc" in 0 | 3010) ;; *) problem "msiexec /i of $newer ($other_tag) over $tag exited $rc" ;; esac
  registered "$new_code" && problem "$newer ($tag) is still in Programs and Features"
  view=("${other_view[@]}") installed=$(unixpath "$other_program_files")/Halvex/Rigscout
  registered "$other_code" || problem "$newer ($other_tag) is not in Programs and Features"
  [ ! -e "$own_installed" ] || problem "the $tag files are left in $(winpath "$own_installed")"
  same_files "$work/newer" "the $other_tag package"
  expect_values 'ReportDir=REG_EXPAND_SZ C:\reports' "UpdateCheck=REG_DWORD 0x1" Telemetry=absent DatabaseFile=absent
  [ -n "$(shortcut)" ] || problem "no Start-menu shortcut after the $other_tag package replaced the $tag one"
  [ -d "$queue" ] || problem "no queue folder after the $other_tag package replaced the $tag one"
  case_done "9. $newer $other_tag over $newer $tag: exit $rc; one product left ($other_code), its files in" \
    "$(winpath "$installed"); ReportDir $(value ReportDir), UpdateCheck $(value UpdateCheck) taken over; shortcut"

  # What the programs write themselves outlives the package: the highest database serial
  # taken, results waiting in the queue.
  wine reg add 'HKLM\Software\Halvex\Rigscout' /v HighestSerial /t REG_DWORD /d 7 /f "${view[@]}" >/dev/null 2>&1
  echo '{}' >"$queue/HOST-20270101T000000Z.json"
  msiexec /x "$(winpath "$work/msi/other.msi")" /qn
  case "$rc" in 0 | 3010) ;; *) problem "msiexec /x of the $other_tag package exited $rc" ;; esac
  registered "$other_code" && problem "$newer ($other_tag) is still in Programs and Features"
  for which in other own; do
    if [ "$which" = other ]; then view=("${other_view[@]}"); else view=("${own_view[@]}"); fi
    expect_values ReportDir=absent UpdateCheck=absent Telemetry=absent DatabaseFile=absent
    if wine reg query 'HKLM\Software\Halvex\Rigscout\Installer' "${view[@]}" 2>/dev/null | tr -d '\r' | grep -q REG_; then
      problem "the package's own record of the values given is left (${view[*]:-native view})"
    fi
  done
  view=("${other_view[@]}")
  [ ! -e "$installed" ] || problem "$(winpath "$installed") is left"
  [ -z "$(shortcut)" ] || problem "the Start-menu shortcut is left: $(shortcut)"
  wine reg query 'HKLM\Software\Halvex\Rigscout' /v HighestSerial "${view[@]}" 2>/dev/null | tr -d '\r' |
    grep -q 'HighestSerial *REG_DWORD *0x7' || problem "HighestSerial did not outlive the package"
  [ -f "$queue/HOST-20270101T000000Z.json" ] || problem "the queued result did not outlive the package"
  # An empty queue goes with the package.
  rm "$queue/HOST-20270101T000000Z.json"
  msiexec /i "$(winpath "$work/msi/other.msi")" /qn && msiexec /x "$(winpath "$work/msi/other.msi")" /qn
  [ ! -e "$queue" ] || problem "the empty queue folder $(winpath "$queue") is left"
  case_done "10. msiexec /x of the $other_tag package: exit $rc; nothing left of either in both registry views;" \
    "HighestSerial and a queued result kept; an empty queue removed"
fi

summary="$passed passed, $failed failed"
[ "$skipped" = 0 ] || summary+=", $skipped skipped"
echo "$summary"
[ "$failed" = 0 ]
