#!/usr/bin/env bash
# The default build as a user meets it: the Debian package that scripts/package.sh makes
# (no service addresses), checked with desktop-file-validate, appstreamcli and lintian,
# then unpacked into a throwaway root and run from there: rigscout --version, and a first
# run of rigscoutgui that must reach the results page (the window closes with
# --exitwhendone only there) rather than wait on the network-error page. Last, the
# headless scripts/run.sh on the same build: without options it runs rigscout.
# Also usable by hand: KEEP=1 leaves the work folder in place, and
# RIGSCOUT_PACKAGE_BUILD=<dir> keeps the build there for the next run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-package-XXXXXX")
build="${RIGSCOUT_PACKAGE_BUILD:-$work/build}"
cleanup() { [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(RIGSCOUT_PACKAGE_BUILD="$build" RIGSCOUT_DIST="$work/dist" "$root/scripts/package.sh")
[ -f "$deb" ] || fail "package.sh made no package"
echo "ok: $(basename "$deb")"

# Its bill of materials, inside and beside it: the official CycloneDX schema, and every
# file of the package with the hash the bill gives.
"$root/scripts/sbom/check_bom.py" "${deb%.deb}.cdx.json" --deb "$deb" || fail "the package's bill of materials"
echo "ok: bill of materials $(basename "${deb%.deb}.cdx.json")"

# Dependencies come from dpkg-shlibdeps, so the libraries the programs link must be there.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt5widgets5 libcurl4 libssl3 libjsoncpp25; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "ok: Depends computed: $depends"

lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
grep -q '^E:' "$work/lintian.txt" && { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
echo "ok: lintian: no errors ($(grep -c '^[WI]:' "$work/lintian.txt" || true) warnings and notes)"

dest="$work/root"
dpkg -x "$deb" "$dest"
for f in usr/bin/rigscoutgui usr/bin/rigscout usr/share/applications/rigscoutgui.desktop \
  usr/share/metainfo/example.halvex.Rigscout.metainfo.xml \
  usr/share/man/man1/rigscoutgui.1.gz usr/share/man/man1/rigscout.1.gz \
  usr/share/doc/rigscout/copyright usr/share/doc/rigscout/LICENSE usr/share/doc/rigscout/THIRD-PARTY-NOTICES.txt; do
  [ -s "$dest/$f" ] || fail "package lacks /$f"
done
for size in 16 24 32 48 64 128 256 512; do
  icon="$dest/usr/share/icons/hicolor/${size}x${size}/apps/rigscoutgui.png"
  [ -s "$icon" ] || fail "package lacks the ${size}x${size} icon"
  # PNG header: width and height are big-endian words at bytes 16 and 20.
  [ "$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')" = "${size}x${size}" ] ||
    fail "the ${size}x${size} icon has another size"
done
desktop-file-validate "$dest/usr/share/applications/rigscoutgui.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$dest/usr/share/metainfo/example.halvex.Rigscout.metainfo.xml" ||
  fail "appstreamcli validate"
for page in rigscoutgui rigscout; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$dest/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done
echo "ok: desktop entry, metadata, icons, manual pages and licences in place"

version=$("$dest/usr/bin/rigscout" --version)
grep -q '1\.0\.0\.514619' <<<"$version" || fail "rigscout --version from the unpacked package: $version"
echo "ok: unpacked rigscout --version: $version"

# A first run of the default build: nothing configured, so nothing fails on the network.
first="$work/first-run"
mkdir -p "$first"
(cd "$first" && TMPDIR="$first" QT_QPA_PLATFORM=offscreen exec "$dest/usr/bin/rigscoutgui" --autostart \
  --exitwhendone --jsonout "$first/out.json") >"$first/output" 2>&1 &
pid=$!
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  fail "the first run of the default build did not reach the results page"
fi
wait "$pid" || fail "the first run of the default build exited with $?"
[ -s "$first/out.json" ] || fail "the first run wrote no results"
grep -q 'Services not configured in this build: version check, requirements download, telemetry' "$first"/Rigscout_*.log ||
  fail "the log does not name the services that are not configured"
echo "ok: the first run of the default build ends on the results page"

# Headless run.sh: no options runs the checker with its exit code; options start the window.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM RIGSCOUT_BUILD_DIR="$build")
expected=0
"$build/app/rigscout" >/dev/null 2>&1 || expected=$?
got=0
"${headless[@]}" "$root/scripts/run.sh" >"$work/run.out" 2>"$work/run.err" || got=$?
[ "$got" = "$expected" ] || fail "run.sh without a display exited $got, rigscout exits $expected"
grep -q 'Overall' "$work/run.out" || fail "run.sh without a display printed no verdict table: $(cat "$work/run.out")"
grep -q 'ran the command-line checker rigscout' "$work/run.err" || fail "run.sh did not say it ran rigscout"
"${headless[@]}" "$root/scripts/run.sh" --version >"$work/run.out" 2>"$work/run.err" ||
  fail "run.sh --version without a display failed"
grep -q 'RigscoutGui 1\.0\.0\.514619' "$work/run.out" || fail "run.sh --version did not start the window program"
grep -q 'offscreen' "$work/run.err" || fail "run.sh with options did not say it uses the offscreen platform"
echo "ok: run.sh without a display runs rigscout (exit $got), with options the window offscreen"
