#!/usr/bin/env bash
# The Windows build under Wine, the way a Windows user meets it.
#
#   prove.sh [i686|x86_64] [--core] [--screenshots] [--only SECTION...]
#
# x86_64 (the default) runs under the machine's Wine. i686, the build that ships, runs
# under 32-bit Wine in an i386 Debian root through qemu's user-mode emulation, as this
# kernel executes no 32-bit code (scripts/windows/i386root.sh sets the root up when it is
# missing).
#
# Sections: tests (the Windows test suite, network tests against tools/mock-services
# started outside Wine), probes (what the Windows probes find in Wine), exports (the
# program's C entry points by name), mocks (every examples/ machine through rigscoutgui.exe
# unattended, results JSON as the Linux program's), checker (rigscout.exe against the
# Linux checker on examples/ and generated machines), deploy (report files into a UNC
# share, the queue while it is away, the policy key, concurrent writers), admin (the
# LastResult inventory key, the Application log's events and their texts), online (a build with the test
# endpoints against the mock services: version check, download and telemetry, the
# update page), log (the log file in %TEMP%), scaling (the window at each display dpi:
# scripts/windows/scaling.sh), machines (Wine told to be given Windows versions, graphics
# adapters and USB controllers: scripts/windows/configured_machines.sh); smoke, only when
# asked for (the checker on examples/ and one unattended window run).
# --core proves the JsonCpp-only build: its tests and the checker.
# --screenshots also takes every page as Wine shows it (scripts/windows/screenshots.sh),
# into docs/screenshots/windows-*.png (windows-i686-*.png for the i686 build).
# Needs the Linux build in build/ (or RIGSCOUT_LINUX_BUILD) for the comparisons.
# RIGSCOUT_PROGRAMS=DIR starts the two programs in DIR instead of the build's (the signed
# programs of a release: scripts/windows/dist.sh leaves them in build/windows/release/ARCH).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/scripts/windows
# shellcheck source=../lib/processes.sh
. "$root/scripts/lib/processes.sh"
# shellcheck source=../lib/wine.sh
. "$root/scripts/lib/wine.sh"
arch=x86_64
case "${1:-}" in i686 | x86_64)
  arch=$1
  shift
  ;;
esac
suffix=""
screenshots=false
sections=(tests probes exports mocks checker deploy admin online log scaling machines)
while [ $# -gt 0 ]; do
  case "$1" in
  --core) suffix=-core sections=(tests probes exports checker admin) ;;
  --screenshots) screenshots=true ;;
  --only)
    shift
    sections=("$@")
    break
    ;;
  *)
    sed -n '2,27p' "$0" >&2
    exit 64
    ;;
  esac
  shift
done

builds=${RIGSCOUT_WINDOWS_BUILD:-$root/build/windows}
build=$builds/$arch$suffix
linux=${RIGSCOUT_LINUX_BUILD:-$root/build}
# The programs the sections start: the build's own, or the signed ones as they ship.
programs=${RIGSCOUT_PROGRAMS:-$build/app}
[ -x "$build/app/rigscout.exe" ] || { echo "prove: no Windows build in $build" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-wine-XXXXXX")

# One virtual display, one Wine prefix and one persistent wineserver for everything.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$arch" = x86_64 ]; then
  export WINEPREFIX=$builds/wineprefix WINEARCH=win64
else
  export WINEPREFIX=$builds/wineprefix-i686 WINEARCH=win32
  "$here/i386root.sh" setup
  # The root's Wine under the usual names; what the programs are handed must exist at the
  # same path inside the root, so the checkout, the builds and this run's folder are there.
  "$here/i386root.sh" bin "$work/bin" "$root" "$builds" "$linux" "$work"
  export PATH=$work/bin:$PATH
  # Scratch files the programs are handed must be visible in the root as well.
  export TMPDIR=$work/tmp
  mkdir -p "$TMPDIR"
fi
xvfb_pid="" services_started=false
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  $services_started && "$here/mock-services.sh" stop "$work/services" || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 90 130 1920x1200 "$work/xvfb.log"
new_wine_prefix "$work/wineboot.log"
wineserver -w
wineserver -p >/dev/null 2>&1
wine_temp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$wine_temp" ] || { echo "prove: Wine's temporary folder not found ($wine_temp)" >&2; exit 1; }

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Same results, time stamps aside: prints the keys that differ.
json_diff() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
for d in (a, b):
    d.pop("Timestamp", None)
    d.pop("Timestamp_str", None)
print(" ".join(k for k in sorted(set(a) | set(b)) if a.get(k) != b.get(k)))
EOF
}

# gui_run DIR SECONDS ARGS...: rigscoutgui.exe started in DIR; sets $rc to its exit code,
# or "running" when it was still open after SECONDS (then it is closed).
gui_run() {
  local dir=$1 seconds=$2 gui=$3
  shift 3
  mkdir -p "$dir"
  (cd "$dir" && exec wine "$gui" "$@") >"$dir/stdout" 2>&1 &
  wait_or_stop $! "$seconds"
  # Wine's loader is gone, but the program itself may still be open.
  if [ "$rc" = running ]; then
    wine taskkill /f /im "$(basename "$gui")" >/dev/null 2>&1 || true
  fi
}

section_tests() {
  echo "-- the Windows test suite under Wine"
  local env=()
  if [ -z "$suffix" ]; then
    "$here/mock-services.sh" start "$work/services"
    services_started=true
    env=(RIGSCOUT_MOCK_SERVICES="$work/services")
  fi
  # Excluded, each for its reason:
  #   ui_hidpi_tests*: they set the scale through QT_ variables, and Wine hands no QT_
  #     variable on to a Windows program; the scaling section runs the program at each
  #     display dpi instead.
  #   app_tests, uiflow_app_tests: they start rigscoutgui on the offscreen platform, which a
  #     Windows Qt does not have; the mocks section starts the real program instead.
  #   KeyboardTest.SaveDialogAndThePageAfterItWorkFromTheKeyboard and
  #     SavedPageTest.SaveWritesTheFilledPageAndShowsItsFolder: the save dialog is Windows'
  #     own there, not a Qt widget the test can answer; the other SavedPageTest cases check
  #     the page itself, written without the dialog.
  #   TlsVersions.*: it starts servers limited to one TLS version of its own, and a Windows
  #     test cannot start a server (this script starts the services outside Wine, in fixed modes).
  local exclude='^(ui_hidpi_tests.*|app_tests|uiflow_app_tests)$'
  local skip=TlsVersions.*
  skip+=:KeyboardTest.SaveDialogAndThePageAfterItWorkFromTheKeyboard:SavedPageTest.SaveWritesTheFilledPageAndShowsItsFolder
  (cd "$build" && env "${env[@]}" GTEST_FILTER="-$skip" \
    ctest --output-on-failure -E "$exclude" --timeout 900) || fail "Windows test suite"
}

section_probes() {
  echo "-- the Windows probes in Wine"
  local dump=$work/probe_dump.txt
  wine "$build/machine/tools/probe_dump.exe" 2>"$work/probe_dump.err" | tr -d '\r' >"$dump" || {
    cat "$dump" "$work/probe_dump.err"
    fail "probe_dump.exe"
    return
  }
  local section
  for section in "Processors:" "Graphics adapters:" "USB controllers:" "Operating system:" "Memory:" \
    "Internal errors:" "End of dump"; do
    grep -q "^$section" "$dump" || fail "the probe dump lacks \"$section\""
  done
  grep -Eq '^Device identifier: [0-9a-f]{64}$' "$dump" || fail "the probe dump has no device identifier"
  echo "ok: probe dump"
  # The memory probe against the host's own figure.
  local probed host
  probed=$(sed -n 's/^Memory: \([0-9]*\) MiB$/\1/p' "$dump")
  host=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
  if [ "${probed:-0}" -eq "$host" ]; then
    echo "ok: memory $probed MiB, as the host has"
  elif [ "$arch" = i686 ] && [ "${probed:-0}" -eq $((host % 4096)) ]; then
    echo "Wine limit: 32-bit Wine reports the host's memory modulo 4 GiB ($probed of $host MiB);" \
      "64-bit Windows reports the whole figure to a 32-bit program, which the probe reads in 64 bits"
  else
    fail "memory: the probe found ${probed:-nothing} MiB, the host has $host MiB"
  fi
}

section_mocks() {
  echo "-- every sample machine through rigscoutgui.exe, unattended"
  local gui=$programs/rigscoutgui.exe lingui=$linux/app/rigscoutgui
  [ -x "$lingui" ] || { fail "no Linux rigscoutgui in $linux/app for the comparison"; return; }
  for mock in "$root"/examples/*.json; do
    local name dir
    name=$(basename "$mock" .json)
    dir=$work/mocks/$name
    mkdir -p "$dir/linux"
    cp "$root/ui/resources/Compatibility.json" "$dir/"
    gui_run "$dir" 90 "$gui" --mock "$mock" --noupdatecheck --autostart --exitwhendone --jsonout "$dir/windows.json"
    [ "$rc" = 0 ] || { fail "$name: rigscoutgui.exe exited $rc"; continue; }
    (cd "$dir" && TMPDIR="$dir/linux" QT_QPA_PLATFORM=offscreen "$lingui" --mock "$mock" --noupdatecheck \
      --autostart --exitwhendone --jsonout "$dir/linux.json") >/dev/null 2>&1 || fail "$name: the Linux program failed"
    local differs
    differs=$(json_diff "$dir/linux.json" "$dir/windows.json") || differs="(unreadable)"
    [ -z "$differs" ] || fail "$name: results differ from the Linux program's in $differs"
    echo "ok: $name"
  done
}

section_checker() {
  echo "-- rigscout.exe against the Linux checker"
  [ -x "$linux/app/rigscout" ] || { fail "no Linux rigscout in $linux/app for the comparison"; return; }
  python3 "$here/make_machines.py" "$root/ui/resources/Compatibility.json" "$work/machines" \
    "${RIGSCOUT_MACHINES:-200}"
  python3 "$here/compare_checkers.py" "$linux/app/rigscout" "$programs/rigscout.exe" \
    "$root/ui/resources/Compatibility.json" "$root"/examples/*.json "$work"/machines/*.json || fail "checker comparison"
  # A file name beyond ASCII, as Windows hands it over.
  local odd="$work/Prüfung ä€"
  mkdir -p "$odd"
  cp "$root/examples/recommended-desktop.json" "$odd/mächine.json"
  wine "$programs/rigscout.exe" --mock "$odd/mächine.json" --json "$odd/résultat.json" >/dev/null 2>&1 ||
    fail "rigscout.exe with a non-ASCII path"
  [ -s "$odd/résultat.json" ] || fail "rigscout.exe wrote no results file under a non-ASCII path"
  if [ -z "$suffix" ]; then
    gui_run "$odd" 90 "$programs/rigscoutgui.exe" --mock "$odd/mächine.json" --noupdatecheck --autostart \
      --exitwhendone --jsonout "$odd/fenêtre.json"
    [ "$rc" = 0 ] && [ -s "$odd/fenêtre.json" ] || fail "rigscoutgui.exe with a non-ASCII path (exit $rc)"
  fi
  echo "ok: non-ASCII file names"
}

# Checking many PCs as Windows runs it: report files into a UNC share (Wine maps
# \\host\share to dosdevices/unc/host/share), the queue in ProgramData while the share is
# away, the policy key read from the registry, many checkers writing at once.
section_deploy() {
  echo "-- report folders, the queue and the policy key"
  local unc=$WINEPREFIX/dosdevices/unc checker=$programs/rigscout.exe mock=$root/examples/minimum-desktop.json
  local key='HKLM\Software\Policies\Halvex\Rigscout' out files
  rm -rf "$unc"
  mkdir -p "$unc/host/share"
  out=$(wine "$checker" --mock "$mock" --report-dir '\\host\share\rigscout' --summary 2>"$work/deploy.err" | tr -d '\r') || true
  files=$(find "$unc/host/share/rigscout" -name '*Z.json' 2>/dev/null | wc -l)
  [ "$files" -eq 1 ] || fail "rigscout.exe --report-dir on a UNC share wrote $files files: $(cat "$work/deploy.err")"
  [[ $out == "Rigscout MINSPEC "*" report="*'\\host\share\rigscout\'*Z.json* ]] || fail "summary line: $out"
  python3 - "$unc/host/share/rigscout" <<'PY' || fail "the UNC report file lacks Host or DeviceId"
import json, os, sys
folder = sys.argv[1]
for name in os.listdir(folder):
    d = json.load(open(os.path.join(folder, name), encoding="utf-8"))
    assert d["Host"] and name.startswith(d["Host"]) and len(d["DeviceId"]) == 64, name
PY
  # The share away: the file waits in the queue; back: delivered first. Wine would
  # create a missing share as a folder, so a file stands where the share should be.
  # Wine shows every file as owned by its own account (S-1-5-21-0-0-0-1000), ProgramData
  # too, so the machine-wide queue is refused and the account's own one is used.
  touch "$unc/host/away"
  out=$(wine "$checker" --mock "$mock" --report-dir '\\host\away\rigscout' 2>&1 >/dev/null | tr -d '\r') || true
  [[ $out == *"results queued in"*'AppData\Local\Halvex\Rigscout\queue'* ]] || fail "not queued in LOCALAPPDATA: $out"
  [ -e "$(winepath -u 'C:\ProgramData')/Halvex" ] && fail "a run made Halvex in a ProgramData it does not trust"
  # The owners and DACLs as the programs see them, and the folders they refuse.
  local tests=$build/tests/deploy/deploy_tests.exe queue
  if [ -f "$tests" ]; then
    wine "$tests" --gtest_filter='SharedQueue.*' 2>&1 | tr -d '\r' | grep -v '^\[' | sed 's/^/   /'
    [ "${PIPESTATUS[0]}" -eq 0 ] || fail "deploy_tests SharedQueue under Wine"
  fi
  queue=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")/Halvex/Rigscout/queue
  chmod 0777 "$queue"
  out=$(wine "$checker" --mock "$mock" --report-dir '\\host\away\rigscout' 2>&1 >/dev/null | tr -d '\r') && rc=0 || rc=$?
  [[ $rc -eq 73 && $out == *"is not used: its ACL lets S-1-1-0 change it"* ]] ||
    fail "a queue anyone may write in was used (exit $rc): $out"
  echo "   a queue anyone may write in (mode 0777, Everyone in the DACL Wine shows): refused, exit $rc"
  chmod 0755 "$queue"
  rm "$unc/host/away"
  mkdir -p "$unc/host/away"
  out=$(wine "$checker" --mock "$mock" --report-dir '\\host\away\rigscout' 2>&1 >/dev/null | tr -d '\r') || true
  [[ $out == *"delivered 1 queued results"* ]] || fail "the queued file was not delivered: $out"
  files=$(find "$unc/host/away/rigscout" -name '*.json' | wc -l)
  [ "$files" -eq 2 ] || fail "expected 2 files once the share was back, found $files"
  # The policy key: ReportDir as an expandable string, a wrong type named and ignored.
  wine reg add "$key" /v ReportDir /t REG_EXPAND_SZ /d '\\host\share\%COMPUTERNAME%' /f >/dev/null 2>&1 || fail "reg add ReportDir"
  wine reg add "$key" /v UpdateCheck /t REG_SZ /d 0 /f >/dev/null 2>&1 || fail "reg add UpdateCheck"
  out=$(wine "$checker" --mock "$mock" 2>&1 >/dev/null | tr -d '\r') || true
  [[ $out == *"UpdateCheck is not a DWORD value"* ]] || fail "the wrongly typed policy value was not named: $out"
  files=$(find "$unc/host/share" -mindepth 2 -name '*.json' -not -path '*/rigscout/*' | wc -l)
  [ "$files" -eq 1 ] || fail "the ReportDir policy (REG_EXPAND_SZ) wrote $files files: $out"
  if [ -z "$suffix" ]; then
    gui_run "$work/deploy-gui" 90 "$programs/rigscoutgui.exe" --mock "$mock" --noupdatecheck --autostart --exitwhendone
    files=$(find "$unc/host/share" -mindepth 2 -name '*.json' -not -path '*/rigscout/*' | wc -l)
    [ "$rc" = 0 ] && [ "$files" -eq 2 ] || fail "rigscoutgui.exe under the ReportDir policy (exit $rc, $files files)"
  fi
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  # Many at once: twenty checkers into one share in the same moment.
  local t0 i pids=()
  t0=$(date +%s%N)
  for i in $(seq 1 20); do
    (exec wine "$checker" --mock "$mock" --report-dir '\\host\share\crowd' >/dev/null 2>&1) &
    pids+=($!)
  done
  # These only: a bare wait would also wait for the virtual display.
  wait "${pids[@]}" || true
  files=$(find "$unc/host/share/crowd" -name '*.json' | wc -l)
  [ "$files" -eq 20 ] || fail "20 concurrent rigscout.exe left $files files"
  python3 -c 'import json,os,sys; [json.load(open(os.path.join(sys.argv[1], n))) for n in os.listdir(sys.argv[1])]' \
    "$unc/host/share/crowd" || fail "a concurrent writer's file is not whole"
  echo "ok: UNC share, queue, policy key; 20 concurrent writers: $files whole files in $((($(date +%s%N) - t0) / 1000000)) ms"
  # Whatever a run under test queued must not reach the next section's runs.
  rm -rf "$(winepath -u 'C:\ProgramData\Halvex' 2>/dev/null)" "$queue"
}

# What a check of this PC leaves for its administrators' tools: the LastResult key in the
# registry's 64-bit view as `reg query /reg:64` reads it back (a --mock run leaves it as it
# was); the events ReportEventW is handed, seen in Wine's +eventlog trace, as Wine keeps no
# log (its stub prints the id and type, then each insert on the channel of the type:
# trace for information, warn for a warning, err for an error); and every event's text of
# the checker's message table as Event Viewer formats it, in English, French and German.
section_admin() {
  echo "-- the inventory key and the event log"
  local checker=$programs/rigscout.exe key='HKLM\Software\Halvex\Rigscout\LastResult' out rc stamp name
  local verdicts=(PASS MINSPEC FAIL UNKNOWN)
  wine reg delete "$key" /f /reg:64 >/dev/null 2>&1 || true
  (cd "$work" && WINEDEBUG=+eventlog exec wine "$checker") >"$work/admin.out" 2>"$work/admin.trace" && rc=0 || rc=$?
  [ "$rc" -le 3 ] || { fail "rigscout.exe on this PC exited $rc: $(head -c 300 "$work/admin.trace")"; return; }
  out=$(wine reg query "$key" /reg:64 2>/dev/null | tr -d '\r')
  sed -n 's/^ \{4\}/   /p' <<<"$out"
  # reg_value NAME: "TYPE DATA" as reg query shows it.
  reg_value() { awk -v n="$1" '$1 == n { $1 = ""; sub(/^ +/, ""); print }' <<<"$out"; }
  [ "$(reg_value Overall)" = "REG_SZ ${verdicts[$rc]}" ] || fail "Overall $(reg_value Overall), the run said ${verdicts[$rc]}"
  for name in OperatingSystem Memory Usb Processor Graphics; do
    [[ $(reg_value $name) =~ ^REG_SZ\ (PASS|MINSPEC|FAIL|UNKNOWN)$ ]] || fail "$name: $(reg_value $name)"
  done
  [[ $(reg_value Time) =~ ^REG_SZ\ [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$ ]] || fail "Time: $(reg_value Time)"
  [ "$(reg_value Database)" = "REG_SZ built-in" ] || fail "Database: $(reg_value Database)"
  [ "$(reg_value DatabaseSerial)" = "REG_DWORD 0x1" ] || fail "DatabaseSerial: $(reg_value DatabaseSerial)"
  [ "$(reg_value Version)" = "REG_SZ $(wine "$checker" --version 2>/dev/null | tr -d '\r' | awk '{ print $2 }')" ] ||
    fail "Version: $(reg_value Version)"
  stamp=$(reg_value RunStamp)
  [[ $stamp =~ ^REG_SZ\ \{[0-9A-F-]{36}\}$ ]] || fail "RunStamp: $stamp"
  [ "$arch" = i686 ] || ! wine reg query "$key" /reg:32 >/dev/null 2>&1 || fail "LastResult is in the 32-bit view too"
  # The event: its id 1000 + verdict, its type, its inserts.
  local id type channel
  id=$(printf '0x%08x' $((1000 + rc)))
  type=$([ "$rc" -le 1 ] && echo 0x0004 || echo 0x0002)
  channel=$([ "$rc" -le 1 ] && echo trace || echo warn)
  tr -d '\r' <"$work/admin.trace" | grep -q "ReportEventW.*,$type,0x0000,$id," ||
    fail "no ReportEventW of event $id, type $type in the trace: $(grep -a ReportEvent "$work/admin.trace" | head -n 3)"
  tr -d '\r' <"$work/admin.trace" | grep -q "^[0-9a-f:]*$channel:eventlog:ReportEventW L\"built-in\"" ||
    fail "the event's inserts are not in the trace on its channel $channel"
  echo "   event: $(tr -d '\r' <"$work/admin.trace" | grep -a -m 1 -o 'ReportEventW.*') inserts" \
    "$(tr -d '\r' <"$work/admin.trace" | grep -a ":eventlog:ReportEventW" | sed 's/.*ReportEventW //' | tr '\n' ' ')"
  # A mock machine's run records nothing; a run without a database logs the error event.
  wine "$checker" --mock "$root/examples/minimum-desktop.json" >/dev/null 2>&1 || true
  [ "$(wine reg query "$key" /v RunStamp /reg:64 2>/dev/null | tr -d '\r' | awk '$1 == "RunStamp" { $1 = ""; sub(/^ +/, ""); print }')" = "$stamp" ] ||
    fail "a --mock run changed LastResult"
  (cd "$work" && WINEDEBUG=+eventlog exec wine "$checker" --db "$work/missing.json") >/dev/null 2>"$work/admin-nodb.trace" && rc=0 || rc=$?
  tr -d '\r' <"$work/admin-nodb.trace" | grep -q 'ReportEventW.*,0x0001,0x0000,0x000003ec,' &&
    tr -d '\r' <"$work/admin-nodb.trace" | grep -q 'err:eventlog:ReportEventW L"no requirements database could be loaded"' ||
    fail "a run without a database (exit $rc) logged no error event 1004"
  # The texts, from the checker's own message table.
  local messages=$build/tests/deploy/event_messages.exe
  if [ -f "$messages" ]; then
    wine "$messages" "$(wine winepath -w "$checker" 2>/dev/null | tr -d '\r')" >"$work/messages.txt" 2>"$work/messages.err" ||
      fail "the event texts: $(tr -d '\r' <"$work/messages.err")"
    tr -d '\r' <"$work/messages.txt" | sed 's/^/   /'
  else
    fail "no $messages to format the event texts with"
  fi
  wine reg delete "$key" /f /reg:64 >/dev/null 2>&1 || true
  echo "ok: LastResult in the 64-bit view, not for --mock; events 1000-1004 as ReportEventW gets them; texts in three languages"
}

# The four C entry points through which the program's modules share its log worker, by
# their undecorated names: a module written in C finds them with GetProcAddress. Calling
# them from a module is the logging tests' ModuleCallsTheProgramsEntryPoints... case.
section_exports() {
  echo "-- the window program's exported entry points"
  # The window program shares its log worker with every module through these; the
  # checker runs no log worker and exports nothing.
  local exe=$programs/rigscoutgui.exe name table
  if [ ! -f "$exe" ]; then
    echo "exports: this build has no window program; nothing to check"
    return
  fi
  table=$("$arch-w64-mingw32-objdump" -p "$exe" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
  for name in ConfiguratorOnChannelLevelChangeC ConfiguratorRegisterC ConfiguratorUnregisterC \
    OutputWorkerOutputFunctionC; do
    grep -Eq "\] $name\$" <<<"$table" || fail "rigscoutgui.exe does not export $name by that name"
  done
  echo "ok: four entry points exported by name (a module of logging_tests calls them, found with GetProcAddress)"
}

# The least the i686 stage proves when the run has no time for the whole proof: the
# checker on the sample machines and one unattended window run, both against Linux.
section_smoke() {
  echo "-- smoke: rigscout.exe on examples/ and one unattended rigscoutgui.exe run"
  [ -x "$linux/app/rigscout" ] || { fail "no Linux rigscout in $linux/app for the comparison"; return; }
  python3 "$here/compare_checkers.py" "$linux/app/rigscout" "$programs/rigscout.exe" \
    "$root/ui/resources/Compatibility.json" "$root"/examples/*.json || fail "checker comparison"
  [ -z "$suffix" ] || return 0
  local mock=$root/examples/hybrid-laptop.json dir=$work/smoke
  mkdir -p "$dir/linux"
  cp "$root/ui/resources/Compatibility.json" "$dir/"
  gui_run "$dir" 180 "$programs/rigscoutgui.exe" --mock "$mock" --noupdatecheck --autostart --exitwhendone \
    --jsonout "$dir/windows.json"
  [ "$rc" = 0 ] || { fail "smoke: rigscoutgui.exe exited $rc"; return; }
  (cd "$dir" && TMPDIR="$dir/linux" QT_QPA_PLATFORM=offscreen "$linux/app/rigscoutgui" --mock "$mock" \
    --noupdatecheck --autostart --exitwhendone --jsonout "$dir/linux.json") >/dev/null 2>&1 ||
    fail "smoke: the Linux program failed"
  local differs
  differs=$(json_diff "$dir/linux.json" "$dir/windows.json") || differs="(unreadable)"
  [ -z "$differs" ] || fail "smoke: results differ from the Linux program's in $differs"
  echo "ok: one unattended window run"
}

section_online() {
  echo "-- rigscoutgui.exe online, against the mock services"
  local certs=$work/online/certs port base online=$builds/$arch-online
  mkdir -p "$work/online"
  python3 "$root/tools/mock-services/mock_services.py" make-certs "$certs"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  base="https://127.0.0.1:$port"
  RIGSCOUT_WINDOWS_BUILD=$builds RIGSCOUT_CMAKE_ARGS="-DRIGSCOUT_BUILD_TESTS=OFF \
    -DRIGSCOUT_PRODUCT_WEB_BASE=$base/web/ -DRIGSCOUT_PRODUCT_API_BASE=$base/api/ \
    -DRIGSCOUT_LOGGING_BASE=$base/log/ -DRIGSCOUT_TRUSTED_CERTS=$certs/ca.pem" \
    "$here/build.sh" "$arch" "$arch-online" >/dev/null
  local gui=$online/app/rigscoutgui.exe script=$work/online/script.json record=$work/online/requests.jsonl
  echo '{}' >"$script"
  python3 "$root/tools/mock-services/mock_services.py" serve --port "$port" --cert "$certs/server.pem" \
    --key "$certs/server.key" --script "$script" --record "$record" >"$work/online/services.log" 2>&1 &
  local server=$!
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
    sleep 0.1
  done

  gui_run "$work/online/current" 60 "$gui" --autostart --exitwhendone --usetelemetry 1 \
    --jsonout "$work/online/current/out.json"
  [ "$rc" = 0 ] || fail "online, current build: expected exit 0, got $rc"
  grep -q '/api/compatibility_tool_version?' "$record" || fail "online: no version request"
  grep -q '/web/compatibility_library?' "$record" || fail "online: no database download"
  grep -q 'halvex_rigscout_run' "$record" || fail "online: no telemetry event"
  grep -q 'DownloaderThread transfer ended: No error' "$wine_temp"/Rigscout_*.log ||
    fail "online: the download did not complete"
  echo "ok: version check, download, telemetry"

  # As a user starts it: the splash page waits for Start, which gives the download time
  # to land, and the good download is then kept in the account's state folder.
  local pressed=$work/online/pressed
  local kept
  kept=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")/Halvex/Rigscout/rigscoutgui-Compatibility.json
  mkdir -p "$pressed"
  rm -f "$kept"
  # Each run writes its own log: this run's is the one not there before.
  ls "$wine_temp"/Rigscout_*.log >"$pressed/logs-before" 2>/dev/null || true
  run_log() { ls "$wine_temp"/Rigscout_*.log 2>/dev/null | grep -vxFf "$pressed/logs-before" | head -n 1; }
  (cd "$pressed" && exec wine "$gui" --exitwhendone --usetelemetry 1 --jsonout "$pressed/out.json") \
    >"$pressed/stdout" 2>&1 &
  local started=$! window=
  for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name '^Halvex Compatibility Check$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    fail "online, Start pressed: the window never showed"
  else
    for _ in $(seq 60); do
      grep -qs 'DownloaderThread transfer ended' "$(run_log)" && break
      sleep 0.5
    done
    # Start has the focus on the splash page.
    xdotool windowactivate --sync "$window" key Return 2>/dev/null || xdotool windowfocus --sync "$window" key Return
  fi
  wait_or_stop "$started" 90
  [ "$rc" = 0 ] || fail "online, Start pressed: expected exit 0, got $rc"
  grep -qs 'Good download' "$(run_log)" ||
    fail "online, Start pressed: the download was not taken"
  # The server may send the file with other line ends: the same database, not the same bytes.
  python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' \
    "$kept" "$root/ui/resources/Compatibility.json" 2>/dev/null ||
    fail "online, Start pressed: no copy of the served database in the account's state folder"
  echo "ok: Start pressed; the good download is kept in $kept"

  echo '{"version": {"body_json": {"version": "514620", "download_url": "https://127.0.0.1/get?build=514620"}}}' >"$script"
  gui_run "$work/online/newer" 20 "$gui" --autostart --exitwhendone --ignoreneterror \
    --jsonout "$work/online/newer/out.json"
  [ "$rc" = running ] || fail "online, newer build: expected the update page to hold, got exit $rc"
  echo "ok: a newer build holds the update page"
  kill "$server" 2>/dev/null || true
}

section_log() {
  echo "-- the log file"
  local logs
  logs=$(find "$wine_temp" -maxdepth 1 -name 'Rigscout_*.log' | wc -l)
  [ "$logs" -gt 0 ] || fail "no Rigscout_<date>.log in Wine's %TEMP% ($wine_temp)"
  find "$wine_temp" -maxdepth 1 -name 'Rigscout_*.log' | head -n 1 | xargs -r head -n 3
  echo "ok: $logs log files in %TEMP%"
}

# Machines Wine is told to be (Windows versions, graphics adapters, USB controllers), probed
# by the programs and judged again by the Linux checker, in a prefix of their own: every
# machine rewrites its registry.
section_machines() {
  echo "-- the probes on configured machines"
  [ -x "$linux/app/rigscout" ] || { fail "no Linux rigscout in $linux/app for the comparison"; return; }
  # Emulated 32-bit Wine starts each program far slower.
  "$here/configured_machines.sh" "$build" "$linux" "$work/machines-prefix" \
    --timeout "$([ "$arch" = i686 ] && echo 900 || echo 180)" || fail "configured machines"
}

section_scaling() {
  echo "-- display scaling"
  "$here/scaling.sh" "$build" || fail "display scaling"
}

take_screenshots() {
  echo "-- screenshots"
  "$here/screenshots.sh" "$build" "$([ "$arch" = i686 ] && echo windows-i686 || echo windows)" ||
    fail "screenshots"
}

for section in "${sections[@]}"; do
  t0=$SECONDS
  "section_$section"
  echo "   ($section: $((SECONDS - t0)) s)"
done
t0=$SECONDS
$screenshots && take_screenshots && echo "   (screenshots: $((SECONDS - t0)) s)"
[ "$failures" -eq 0 ] || { echo "Wine proof: $failures failures" >&2; exit 1; }
echo "-- Wine proof of the $arch build passed (${sections[*]})"
