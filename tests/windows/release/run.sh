#!/usr/bin/env bash
# What makes a Windows release trustworthy, over releases made here from one small Windows
# program, with the same scripts dist.sh runs (sign.sh, make_zip.py, make_msi.py, then
# sums.sh release: SHA256SUMS, provenance, winget and Scoop manifests) and checked with
# scripts/verify-release.sh as a user would:
#
#   tests/windows/release/run.sh [PROGRAM.exe | BUILDS_DIR]
#
# PROGRAM.exe (default: the checker of the Windows core or full x86_64 build in BUILDS_DIR,
# else RIGSCOUT_WINDOWS_BUILD, else build/windows; without one, a small program compiled
# here) stands for both programs of both architectures. The builds are made-up folders
# whose records (scripts/windows/build_record.py) name a repository of the test's own, so
# "not clean", "another commit" and each test setting are made on purpose. Certificates,
# release and rebuilder keys are made by the test. Needs no Qt stack and no Wine.
# One line per case, then "N passed, M failed"; exit 1 on any failure. KEEP=1 keeps the
# temporary folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
win=$root/scripts/windows
verify=$root/scripts/verify-release.sh
unset RIGSCOUT_SIGNING_CERT RIGSCOUT_SIGNING_KEY RIGSCOUT_SIGNATURES RIGSCOUT_TIMESTAMP_URL RIGSCOUT_SIGNING_URL \
  RIGSCOUT_CMAKE_ARGS RIGSCOUT_PKCS11_MODULE RIGSCOUT_SIGNING_PIN RIGSCOUT_RELEASE_KEY RIGSCOUT_RELEASE_PUBKEY \
  RIGSCOUT_MAKER_KEY RIGSCOUT_RELEASE_BASE_URL RIGSCOUT_SOURCE_URL RIGSCOUT_BUILDER_ID

work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-release-test-XXXXXX")
cleanup() { if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT

builds=${RIGSCOUT_WINDOWS_BUILD:-$root/build/windows}
program=""
if [ -f "${1:-}" ]; then
  program=$1
else
  [ -z "${1:-}" ] || builds=$1
  for p in "$builds/x86_64-core/app/rigscout.exe" "$builds/x86_64/app/rigscout.exe"; do
    [ -f "$p" ] && program=$p && break
  done
fi
if [ -z "$program" ]; then
  printf 'int main(void) { return 0; }\n' >"$work/small.c"
  x86_64-w64-mingw32-gcc -O2 -s -o "$work/small.exe" "$work/small.c"
  program=$work/small.exe
fi

# shellcheck source-path=SCRIPTDIR source=../../../scripts/lib/cases.sh
. "$root/scripts/lib/cases.sh"
# has FILE TEXT: FILE says TEXT (fixed string).
has() { grep -qF -- "$2" "$1" || problem "expected \"$2\" in: $(cat "$1")"; }

version=$(sed -n 's/^project(Rigscout VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
export SOURCE_DATE_EPOCH=1700000000
stamp=2023-11-14T22:13:20Z

# --- What the releases are made of ------------------------------------------------------------
pki=$work/pki
# shellcheck source=tests/windows/signing/pki.sh
. "$root/tests/windows/signing/pki.sh"
make_test_pki
for k in release other alice bob carol dave; do
  openssl genpkey -algorithm ed25519 -out "$work/$k.key" 2>/dev/null
  openssl pkey -in "$work/$k.key" -pubout -out "$work/$k.pub"
done

# A repository of the test's own, which the build records name.
src=$work/src
mkdir -p "$src/net/certs"
echo "certificates" >"$src/net/certs/trusted.pem"
git -C "$src" init -q
git -C "$src" add -A
git -C "$src" -c user.name=t -c user.email=t@example.invalid commit -qm one
commit=$(git -C "$src" rev-parse HEAD)

for arch in i686 x86_64; do
  mkdir -p "$work/stacks/$arch-r1"
  cat >"$work/stacks/$arch-r1/stack.json" <<EOF
{"arch": "$arch", "recipe": 1, "source_date_epoch": 1600000000, "parts": [{"part": "jsoncpp",
 "source_package": "libjsoncpp", "version": "1.9.5-4", "upstream_version": "1.9.5", "licence": "Expat",
 "source_date_epoch": 1600000000, "source_files": [
  {"name": "libjsoncpp_1.9.5-4.dsc", "sha256": "$(printf '%064d' 1)"},
  {"name": "libjsoncpp_1.9.5.orig.tar.gz", "sha256": "$(printf '%064d' 2)"}]}]}
EOF
done

# make_build DIR ARCH [CACHE_LINE...]: a build folder as build.sh leaves it, recorded now.
make_build() {
  local dir=$1 arch=$2
  shift 2
  mkdir -p "$dir/app"
  cp "$program" "$dir/app/rigscout.exe"
  cp "$program" "$dir/app/rigscoutgui.exe"
  {
    echo "CMAKE_HOME_DIRECTORY:INTERNAL=$src"
    echo "CMAKE_BUILD_TYPE:STRING=Release"
    echo "RIGSCOUT_WINDOWS_STACK:PATH=$work/stacks/$arch-r1"
    echo "RIGSCOUT_TRUSTED_CERTS:FILEPATH=$src/net/certs/trusted.pem"
    echo "RIGSCOUT_PRODUCT_WEB_BASE:STRING="
    echo "RIGSCOUT_PRODUCT_PAGE_URL:STRING=https://www.halvex.example/vesk/"
    echo "RIGSCOUT_SUPPORT_PAGE_URL:STRING=https://support.halvex.example/vesk"
    echo "RIGSCOUT_PRIVACY_POLICY_URL:STRING=https://www.halvex.example/privacy/"
    echo "RIGSCOUT_DATABASE_PUBLIC_KEY:FILEPATH="
    printf '%s\n' "$@"
  } >"$dir/CMakeCache.txt"
  python3 "$win/build_record.py" write "$dir" "$src" "$(python3 "$win/build_record.py" state "$src")" -- \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/mingw-w64-$arch.cmake" \
    "-DRIGSCOUT_WINDOWS_STACK=$work/stacks/$arch-r1" "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$src/=./"
}
make_build "$work/builds/i686" i686
make_build "$work/builds/x86_64" x86_64

signing=(RIGSCOUT_SIGNING_CERT="$pki/signer-chain.pem" RIGSCOUT_SIGNING_KEY="$pki/signer.key")
release_key=(RIGSCOUT_RELEASE_KEY="$work/release.key" RIGSCOUT_RELEASE_PUBKEY="$work/release.pub")

# make_release DIST ENV...: what dist.sh makes of the builds, in DIST, with the settings ENV;
# sums.sh's stderr in DIST.log.
make_release() {
  local dist=$1 tag arch name files
  shift
  mkdir -p "$dist"
  for tag in x86 x64; do
    arch=i686
    [ "$tag" = x86 ] || arch=x86_64
    name=Rigscout-$version-windows-$tag
    files=$work/files/$(basename "$dist")-$tag
    mkdir -p "$files/policy/en-US"
    for exe in rigscoutgui.exe rigscout.exe; do
      env "$@" "$win/sign.sh" program "$work/builds/$arch/app/$exe" "$files/$exe" "windows-$tag-$exe.p7s" \
        "$dist/signatures" >/dev/null || return 1
    done
    # Every other file the installer package installs, as a line of text: what the package
    # holds follows packaging/windows/Rigscout.wxs, whatever it names.
    for f in $(sed -n 's/.*Source="$(var.Files)\/\([^"$]*\)".*/\1/p' "$root/packaging/windows/Rigscout.wxs"); do
      [ -e "$files/$f" ] && continue
      mkdir -p "$(dirname "$files/$f")"
      printf 'placeholder %s\r\n' "$f" >"$files/$f"
    done
    printf '{"bomFormat": "CycloneDX", "metadata": {"timestamp": "%s"}}\n' "$stamp" >"$dist/$name.cdx.json"
    cp "$dist/$name.cdx.json" "$files/"
    local shipped=()
    for f in $(cd "$files" && find . -type f -printf '%P\n' | LC_ALL=C sort); do shipped+=("$f=$files/$f"); done
    python3 "$win/make_zip.py" "$dist/$name.zip" "$name" "${shipped[@]}" || return 1
    python3 "$win/make_msi.py" --arch "$tag" --version "$version" --files "$files" --out "$files.msi" >/dev/null || return 1
    env "$@" "$win/sign.sh" program "$files.msi" "$dist/$name.msi" "windows-$tag.msi.p7s" "$dist/signatures" >/dev/null ||
      return 1
  done
  env "$@" "$win/sums.sh" release "$dist" "$version" "$work/builds/i686" "$work/builds/x86_64" >"$dist.out" 2>"$dist.log"
}

# The release, with files of other releases beside it: an older version's zip, and this
# version's .deb built at another commit (its bill's time); this commit's .deb belongs.
base=$work/base
mkdir -p "$base"
head -c 2048 /dev/urandom >"$base/Rigscout-0.9.0.1-windows-x64.zip"
deb=rigscout_${version}_amd64
head -c 2048 /dev/urandom >"$base/$deb.deb"
printf '{"bomFormat": "CycloneDX", "metadata": {"timestamp": "%s"}}\n' "$stamp" >"$base/$deb.cdx.json"
head -c 2048 /dev/urandom >"$base/rigscout_${version}_i386.deb"
printf '{"bomFormat": "CycloneDX", "metadata": {"timestamp": "2020-01-01T00:00:00Z"}}\n' >"$base/rigscout_${version}_i386.cdx.json"
make_release "$base" "${signing[@]}" "${release_key[@]}" || { cat "$base.log"; exit 1; }
prov=Rigscout-$version.intoto.jsonl
zip64=Rigscout-$version-windows-x64.zip

# --- 1. Signing refuses what is not a clean release build of the commit --------------------
# label | cache line | what changes in the tree after the record | words of the refusal
refusals=(
  "a clean release build||||"
  "an untracked file||untracked|not clean: built from a tree with 0 changed and 1 untracked files"
  "a changed file||changed|not clean: built from a tree with 1 changed and 0 untracked files"
  "another commit||commit|another commit: built from ${commit:0:12}"
  "a loopback web base|RIGSCOUT_PRODUCT_WEB_BASE:STRING=https://127.0.0.1:4443/web/||test setting RIGSCOUT_PRODUCT_WEB_BASE=https://127.0.0.1:4443/web/ (a loopback address)"
  "::1 as telemetry base|RIGSCOUT_LOGGING_BASE:STRING=https://[::1]:8443/log/||test setting RIGSCOUT_LOGGING_BASE"
  "localhost as version base|RIGSCOUT_PRODUCT_API_BASE:STRING=https://localhost/api/||test setting RIGSCOUT_PRODUCT_API_BASE"
  "a 10/8 support page|RIGSCOUT_SUPPORT_PAGE_URL:STRING=http://10.1.2.3/s||test setting RIGSCOUT_SUPPORT_PAGE_URL=http://10.1.2.3/s (a private address)"
  "a 172.16/12 help base|RIGSCOUT_HELP_LINK_BASE:STRING=https://172.31.0.1/||test setting RIGSCOUT_HELP_LINK_BASE"
  "a 192.168/16 order page|RIGSCOUT_ORDER_PC_URL:STRING=https://192.168.1.1/en-us/halvex-ready-pcs/||test setting RIGSCOUT_ORDER_PC_URL"
  "172.32.0.1 is public|RIGSCOUT_HELP_LINK_BASE:STRING=https://172.32.0.1/|||"
  "other trusted certificates|RIGSCOUT_TRUSTED_CERTS:FILEPATH=$work/ca.pem||test setting RIGSCOUT_TRUSTED_CERTS=$work/ca.pem"
  "a Debug build|CMAKE_BUILD_TYPE:STRING=Debug||test setting CMAKE_BUILD_TYPE=Debug (not Release)"
)
i=0
for row in "${refusals[@]}"; do
  IFS='|' read -r label line change says _ <<<"$row"
  i=$((i + 1))
  b=$work/refusal/$i
  git -C "$src" reset -q --hard "$commit"
  git -C "$src" clean -qfd
  make_build "$b" x86_64 ${line:+"$line"}
  case "$change" in
  untracked) echo new >"$src/new.txt" && make_build "$b" x86_64 ${line:+"$line"} ;;
  changed) echo more >>"$src/net/certs/trusted.pem" && make_build "$b" x86_64 ${line:+"$line"} ;;
  commit) git -C "$src" -c user.name=t -c user.email=t@example.invalid commit -q --allow-empty -m two ;;
  esac
  python3 "$win/build_record.py" check "$src" "$b" >"$work/out" 2>"$work/err" && got=0 || got=$?
  if [ -z "$says" ]; then
    [ "$got" = 0 ] && [ ! -s "$work/err" ] || problem "$label: refused: $(cat "$work/err")"
    continue
  fi
  [ "$got" = 1 ] || problem "$label: check exited $got, not 1"
  [ "$(grep -c . "$work/err")" = 1 ] || problem "$label: not one line: $(cat "$work/err")"
  has "$work/err" "windows.sh dist: refusing to sign $b: $says"
  [ "$label" != "a loopback web base" ] || echo "    $(cat "$work/err")"
  [ "$label" != "an untracked file" ] || echo "    $(cat "$work/err")"
  # Unsigned, the same build is allowed, saying so on one line.
  python3 "$win/build_record.py" check --unsigned "$src" "$b" >"$work/out" 2>&1 && got=0 || got=$?
  [ "$got" = 0 ] && [ "$(grep -c . "$work/out")" = 1 ] || problem "$label: unsigned: exit $got, $(cat "$work/out")"
  has "$work/out" "an unsigned release of builds that are not release builds of this commit"
done
git -C "$src" reset -q --hard "$commit"
git -C "$src" clean -qfd
# dist.sh and sign.sh ask the same of real builds before they sign: a test setting stops them.
make_build "$work/test-builds/i686" i686
make_build "$work/test-builds/x86_64" x86_64 "RIGSCOUT_PRODUCT_WEB_BASE:STRING=https://192.168.0.10/web/"
env "${signing[@]}" RIGSCOUT_WINDOWS_BUILD="$work/test-builds" RIGSCOUT_DIST="$work/dist-refused" "$win/dist.sh" \
  >"$work/out" 2>"$work/err" && got=0 || got=$?
[ "$got" = 1 ] || problem "dist.sh over a test build exited $got, not 1"
has "$work/err" "windows.sh dist: refusing to sign $work/test-builds/x86_64: test setting RIGSCOUT_PRODUCT_WEB_BASE=https://192.168.0.10/web/"
[ ! -e "$work/dist-refused" ] || problem "dist.sh over a test build made $work/dist-refused"
env "${signing[@]}" "$win/sign.sh" check "$work/test-builds/x86_64" >"$work/out" 2>"$work/err" && got=0 || got=$?
[ "$got" = 1 ] || problem "sign.sh check over a test build exited $got, not 1"
has "$work/err" "windows.sh sign: refusing to sign $work/test-builds/x86_64: test setting RIGSCOUT_PRODUCT_WEB_BASE"
"$win/sign.sh" check "$work/test-builds/x86_64" >"$work/out" 2>&1 || problem "sign.sh check, unsigned: $(cat "$work/out")"
case_done "1. signing refuses a build that is not a clean release build of this commit, naming why (not clean, another commit, each test setting); unsigned, one line"

# --- 2. SHA256SUMS lists exactly this release's files -----------------------------------------
want=$(printf '%s\n' "Rigscout-$version-windows-x86.zip" "Rigscout-$version-windows-x86.msi" \
  "Rigscout-$version-windows-x86.cdx.json" "$zip64" "Rigscout-$version-windows-x64.msi" \
  "Rigscout-$version-windows-x64.cdx.json" "$deb.deb" "$deb.cdx.json" "$prov" | LC_ALL=C sort)
got_names=$(sed 's/^[0-9a-f]\{64\}  //' "$base/SHA256SUMS")
[ "$got_names" = "$want" ] || problem "SHA256SUMS lists: $(paste -sd ' ' <<<"$got_names")"
[ "$(grep -c . "$base.log")" = 1 ] || problem "not one line about the files left out: $(cat "$base.log")"
has "$base.log" "Rigscout-0.9.0.1-windows-x64.zip (another version)"
has "$base.log" "rigscout_${version}_i386.deb (another commit: made at 2020-01-01T00:00:00Z"
(cd "$base" && sha256sum --quiet --strict -c SHA256SUMS) || problem "SHA256SUMS does not check"
echo "    $(cat "$base.log")"
case_done "2. SHA256SUMS lists exactly this release's files by bare name, the provenance too; files of another version or commit are named and left out"

# --- 3. The provenance ---------------------------------------------------------------------------
p=$base/$prov
python3 "$win/provenance.py" verify "$p" "$base/SHA256SUMS" "$work/release.pub" >"$work/out" 2>&1 ||
  problem "provenance.py verify: $(cat "$work/out")"
python3 - "$p" "$base/SHA256SUMS" "$work/release.pub" "$commit" "$work" >"$work/out" 2>&1 <<'EOF' || problem "$(cat "$work/out")"
import base64, json, subprocess, sys, tempfile
path, sums, pub, commit, work = sys.argv[1:]
lines = open(path).read().splitlines()
assert len(lines) == 1, f"{len(lines)} lines"
env = json.loads(lines[0])
assert env["payloadType"] == "application/vnd.in-toto+json"
payload = base64.b64decode(env["payload"], validate=True)
# The signature is over DSSE's PAE, written out here apart from provenance.py.
pae = b"DSSEv1 28 application/vnd.in-toto+json " + str(len(payload)).encode() + b" " + payload
with tempfile.NamedTemporaryFile() as m, tempfile.NamedTemporaryFile() as s:
    m.write(pae); m.flush(); s.write(base64.b64decode(env["signatures"][0]["sig"])); s.flush()
    subprocess.run(["openssl", "pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", pub, "-in", m.name,
                    "-sigfile", s.name], check=True, capture_output=True)
st = json.loads(payload)
assert st["_type"] == "https://in-toto.io/Statement/v1" and st["predicateType"] == "https://slsa.dev/provenance/v1"
listed = {l.split()[1]: l.split()[0] for l in open(sums)}
del listed[path.rsplit("/", 1)[1]]
assert {s["name"]: s["digest"]["sha256"] for s in st["subject"]} == listed, "subjects are not SHA256SUMS"
bd = st["predicate"]["buildDefinition"]
assert bd["externalParameters"]["source"]["commit"] == commit
deps = {d["name"]: d for d in bd["resolvedDependencies"]}
assert deps["source"]["digest"]["gitCommit"] == commit
assert deps["libjsoncpp_1.9.5-4.dsc"]["digest"]["sha256"] == "%064d" % 1
assert deps["libjsoncpp_1.9.5-4.dsc"]["annotations"]["stacks"] == ["i686", "x86_64"]
assert any(d.get("annotations", {}).get("role") == "toolchain" for d in deps.values()), "no toolchain package"
assert st["predicate"]["runDetails"]["metadata"]["startedOn"] == "2023-11-14T22:13:20Z"
assert work not in payload.decode(), "a path of this machine is in the provenance"
print("ok")
EOF
# One changed subject, re-encoded and left with the old signature, is refused.
python3 - "$p" "$work/tampered.jsonl" <<'EOF'
import base64, json, sys
env = json.loads(open(sys.argv[1]).read())
st = json.loads(base64.b64decode(env["payload"]))
st["subject"][0]["digest"]["sha256"] = "0" * 64
env["payload"] = base64.b64encode(json.dumps(st).encode()).decode()
open(sys.argv[2], "w").write(json.dumps(env) + "\n")
EOF
! python3 "$win/provenance.py" verify "$work/tampered.jsonl" "$base/SHA256SUMS" "$work/release.pub" >"$work/out" 2>&1 ||
  problem "a changed provenance verifies"
has "$work/out" "its subjects are not the files of SHA256SUMS"
has "$work/out" "no signature verifies with $work/release.pub"
case_done "3. the provenance: one DSSE envelope signed over the PAE with the release key, an in-toto Statement v1 of SLSA provenance v1, subjects equal to SHA256SUMS, the commit, stack sources and toolchain; a changed one is refused"

# --- 4. Rebuilders ----------------------------------------------------------------------------
# bob makes the release again from the same builds with the release's signatures attached
# instead of the keys, as a rebuilder does: the same SHA256SUMS, provenance included.
# Its .deb is the release's (a Debian rebuild of the same commit, outside this test).
mkdir -p "$work/bob-dist"
cp "$base/$deb.deb" "$base/$deb.cdx.json" "$work/bob-dist/"
make_release "$work/bob-dist" RIGSCOUT_SIGNATURES="$base/signatures" RIGSCOUT_RELEASE_PUBKEY="$work/release.pub" ||
  problem "bob's rebuild: $(cat "$work/bob-dist.log" 2>/dev/null)"
for f in "$zip64" "Rigscout-$version-windows-x86.msi" "$prov"; do
  cmp -s "$work/bob-dist/$f" "$base/$f" || problem "bob's $f is not the release's"
done
rb=$work/rebuilders
mkdir -p "$rb"
cp "$work/alice.pub" "$work/bob.pub" "$rb/"
cp "$base/SHA256SUMS" "$rb/alice.SHA256SUMS"
cp "$work/bob-dist/SHA256SUMS" "$rb/bob.SHA256SUMS" 2>/dev/null || : >"$rb/bob.SHA256SUMS"
for who in alice bob; do
  openssl pkeyutl -sign -rawin -inkey "$work/$who.key" -in "$rb/$who.SHA256SUMS" -out "$rb/$who.SHA256SUMS.sig"
done
"$verify" --release-key "$work/release.pub" --root "$pki/root.pem" "$base" "$rb" 2 >"$work/accepted" 2>&1 && got=0 || got=$?
[ "$got" = 0 ] || problem "a release with two agreeing rebuilders: exit $got: $(cat "$work/accepted")"
has "$work/accepted" "rebuilder alice: agrees"
has "$work/accepted" "rebuilder bob: agrees"
has "$work/accepted" "ok: 2 of 2 rebuilders agree with the release (at least 2 wanted)"
has "$work/accepted" "$zip64: Rigscout-$version-windows-x64/rigscout.exe: its Authenticode signature verifies"
has "$work/accepted" "release $base: verified"
# carol's list differs in one hash; dave's signature is not his.
cp "$work/carol.pub" "$work/dave.pub" "$rb/"
sed "s/^[0-9a-f]\{64\}  $zip64\$/$(printf '%064d' 7)  $zip64/" "$base/SHA256SUMS" >"$rb/carol.SHA256SUMS"
openssl pkeyutl -sign -rawin -inkey "$work/carol.key" -in "$rb/carol.SHA256SUMS" -out "$rb/carol.SHA256SUMS.sig"
cp "$base/SHA256SUMS" "$rb/dave.SHA256SUMS"
openssl pkeyutl -sign -rawin -inkey "$work/other.key" -in "$rb/dave.SHA256SUMS" -out "$rb/dave.SHA256SUMS.sig"
! "$verify" --release-key "$work/release.pub" --root "$pki/root.pem" "$base" "$rb" 3 >"$work/differ" 2>&1 ||
  problem "three agreeing rebuilders wanted, two agree: accepted"
has "$work/differ" "rebuilder carol: differs: $zip64"
has "$work/differ" "rebuilder dave: dave.SHA256SUMS.sig does not verify with dave.pub"
has "$work/differ" "FAIL: 2 of 4 rebuilders agree with the release; at least 3 wanted"
"$verify" --release-key "$work/release.pub" --root "$pki/root.pem" "$base" "$rb" 2 >"$work/out" 2>&1 ||
  problem "two of four agree, two wanted: refused: $(cat "$work/out")"
case_done "4. rebuilders: a rebuild with the release's signatures attached gives the same SHA256SUMS; two agreeing are accepted; a differing hash and a bad signature are named; the threshold decides"
sed 's/^/    /' "$work/accepted"
grep -E '^rebuilder (carol|dave)|^FAIL' "$work/differ" | sed 's/^/    /'

# --- 5. What a user must not accept -------------------------------------------------------------
# label | what is done to a copy of the release | verify's options | words
tampering=(
  "one changed byte in a zip|byte|--release-key $work/release.pub --root $pki/root.pem|FAIL: $zip64 does not match its hash in SHA256SUMS"
  "a listed file missing|missing|--release-key $work/release.pub --root $pki/root.pem|FAIL: Rigscout-$version-windows-x86.msi is listed in SHA256SUMS but missing"
  "SHA256SUMS signed by another key|othersig|--release-key $work/release.pub --root $pki/root.pem|FAIL: SHA256SUMS.sig does not verify with the release key"
  "another release key given|none|--release-key $work/other.pub --root $pki/root.pem|FAIL: $prov, envelope 1: no signature verifies with $work/other.pub"
  "programs of an unknown root|none|--release-key $work/release.pub|FAIL: $zip64: Rigscout-$version-windows-x64/rigscout.exe: no Authenticode signature that verifies"
)
i=0
for row in "${tampering[@]}"; do
  IFS='|' read -r label change options says <<<"$row"
  i=$((i + 1))
  copy=$work/tampered/$i
  mkdir -p "$copy" && cp -a "$base/." "$copy/"
  case "$change" in
  byte) printf '\x5a' | dd of="$copy/$zip64" bs=1 seek=200 conv=notrunc 2>/dev/null ;;
  missing) rm "$copy/Rigscout-$version-windows-x86.msi" ;;
  othersig) openssl pkeyutl -sign -rawin -inkey "$work/other.key" -in "$copy/SHA256SUMS" -out "$copy/SHA256SUMS.sig" ;;
  esac
  read -ra opts <<<"$options"
  "$verify" "${opts[@]}" "$copy" >"$work/out" 2>&1 && got=0 || got=$?
  [ "$got" = 1 ] || problem "$label: exit $got, not 1"
  has "$work/out" "$says"
  has "$work/out" "release $copy: NOT verified"
  [ "$label" != "one changed byte in a zip" ] || grep '^FAIL\|NOT' "$work/out" | sed 's/^/    /'
done
# A file SHA256SUMS does not list is named and ignored.
copy=$work/tampered/unlisted
mkdir -p "$copy" && cp -a "$base/." "$copy/"
echo "notes" >"$copy/notes.txt"
"$verify" --release-key "$work/release.pub" --root "$pki/root.pem" "$copy" >"$work/out" 2>&1 ||
  problem "an unlisted file: refused: $(cat "$work/out")"
has "$work/out" "ignored: not listed in SHA256SUMS, not part of the release: Rigscout-0.9.0.1-windows-x64.zip notes.txt rigscout_${version}_i386.cdx.json rigscout_${version}_i386.deb"
case_done "5. verify-release.sh refuses a changed byte, a missing listed file, a list signed by another key, another release key and programs of an unknown root; names and ignores unlisted files"

# --- 6. An unsigned release ----------------------------------------------------------------------
copy=$work/unsigned
mkdir -p "$copy" && cp -a "$base/." "$copy/"
rm -f "$copy/SHA256SUMS.sig"
"$win/sums.sh" release "$copy" "$version" "$work/builds/i686" "$work/builds/x86_64" >"$work/out" 2>/dev/null ||
  problem "an unsigned release: $(cat "$work/out")"
has "$work/out" "windows.sh dist: the provenance $prov is not signed (RIGSCOUT_RELEASE_KEY not set)"
[ ! -e "$copy/SHA256SUMS.sig" ] || problem "an unsigned release has a SHA256SUMS.sig"
python3 -c 'import json, sys; assert json.loads(open(sys.argv[1]).read())["signatures"] == []' "$copy/$prov" ||
  problem "the unsigned provenance carries signatures"
python3 "$win/provenance.py" verify "$copy/$prov" "$copy/SHA256SUMS" >"$work/out" 2>&1 ||
  problem "the unsigned provenance is not valid: $(cat "$work/out")"
! "$verify" --release-key "$work/release.pub" --root "$pki/root.pem" "$copy" >"$work/out" 2>&1 ||
  problem "an unsigned release verifies"
has "$work/out" "FAIL: no SHA256SUMS.sig in $copy: the release is unsigned"
has "$work/out" "(it has none: an unsigned release)"
case_done "6. an unsigned release: the provenance has no signatures and says so on one line; verify-release.sh refuses it"

# --- 7. winget and Scoop ------------------------------------------------------------------------
python3 "$win/manifests.py" check "$base" >"$work/out" 2>&1 || problem "manifests.py check: $(cat "$work/out")"
installer=$base/winget/manifests/h/Halvex/Rigscout/$version/Halvex.Rigscout.installer.yaml
for tag in x86 x64; do
  code=$(msiinfo export "$base/Rigscout-$version-windows-$tag.msi" Property | awk -F'\t' '$1 == "ProductCode" {print $2}' | tr -d '\r')
  python3 -c 'import sys, yaml
m = yaml.safe_load(open(sys.argv[1]))
assert [i["ProductCode"] for i in m["Installers"] if i["Architecture"] == sys.argv[2] and i["InstallerType"] == "msi"] == [sys.argv[3]]
assert [i["NestedInstallerType"] for i in m["Installers"] if i["Architecture"] == sys.argv[2] and i["InstallerType"] == "zip"] == ["portable"]' \
    "$installer" "$tag" "$code" || problem "the $tag installers in the manifest: not the package's ProductCode $code, or no portable zip"
done
python3 - "$base/scoop/rigscout.json" "$base/SHA256SUMS" "$version" >"$work/out" 2>&1 <<'EOF' || problem "scoop: $(cat "$work/out")"
import json, sys
m, sums, v = json.load(open(sys.argv[1])), dict(l.split()[::-1] for l in open(sys.argv[2])), sys.argv[3]
assert m["bin"] == ["rigscout.exe"] and m["shortcuts"] == [["rigscoutgui.exe", "Halvex Compatibility Check"]]
for arch, tag in (("32bit", "x86"), ("64bit", "x64")):
    a = m["architecture"][arch]
    name = f"Rigscout-{v}-windows-{tag}.zip"
    assert a["url"] == f"https://download.halvex.example/rigscout/{v}/{name}", a["url"]
    assert a["hash"] == sums[name], arch
EOF
grep -q 'winget\|scoop' "$base/SHA256SUMS" && problem "SHA256SUMS lists a manifest"
# Faults the check must name: a hash not the list's, a field the schema refuses.
copy=$work/manifests
mkdir -p "$copy" && cp -a "$base/." "$copy/"
sed -i "s/\"hash\": \"[0-9a-f]*\"/\"hash\": \"$(printf '%064d' 5)\"/" "$copy/scoop/rigscout.json"
sed -i 's/InstallerType: zip/InstallerType: tarball/' "$copy/winget/manifests/h/Halvex/Rigscout/$version/Halvex.Rigscout.installer.yaml"
! python3 "$win/manifests.py" check "$copy" >"$work/out" 2>&1 || problem "broken manifests pass"
has "$work/out" "manifests: scoop 32bit: the hash of Rigscout-$version-windows-x86.zip is not the one in SHA256SUMS"
has "$work/out" "manifests: winget Halvex.Rigscout.installer.yaml: Installers/1/InstallerType: 'tarball' is not one of"
# Another base address, from the setting.
RIGSCOUT_RELEASE_BASE_URL=http://insecure.example/ python3 "$win/manifests.py" write "$copy" "$version" "$work/builds/i686" \
  >"$work/out" 2>&1 && problem "an http base address is taken"
has "$work/out" "RIGSCOUT_RELEASE_BASE_URL must be an https URL ending in /"
case_done "7. winget (1.6.0: version, installer with both packages' ProductCode and the zips as portable, en-US) and Scoop manifests validate against their published schemas with SHA256SUMS' hashes; faults are named"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
