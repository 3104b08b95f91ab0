#!/usr/bin/env bash
# Installs the Debian packages that are missing: "build" for the tool, "test" for the
# whole test suite, "windows" for the Windows build, "tools" for regenerating resources,
# "bench" for the benchmarks, "reproduce" for rebuilding the Windows stack from nothing.
# Idempotent, and silent when everything is already there.
set -euo pipefail

build_pkgs=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-private-dev qttools5-dev qttools5-dev-tools
  libcurl4-openssl-dev libssl-dev ca-certificates
  libjsoncpp-dev rapidjson-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  pci.ids
)
test_pkgs=(
  libspdlog-dev python3 openssl
  chromium xvfb xauth x11-utils dbus at-spi2-core python3-pyatspi
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
  clang-14 libclang-rt-14-dev clang-format-14
  lintian desktop-file-utils appstream
  postgresql
)

# The Windows build (scripts/windows.sh): the cross compilers, dpkg-source for Debian's
# source packages of the third-party stack, and Wine with a virtual display for the proof
# (xdotool presses the window's Start as a user would); debootstrap for the i386 root in
# which the i686 programs run (scripts/windows/i386root.sh); osslsigncode signs the programs
# when the maker's certificate is given, through OpenSSL's pkcs11 engine
# (libengine-pkcs11-openssl) when its key is in a token, which the signing tests make with
# SoftHSM2 (softhsm2) and OpenSC's pkcs11-tool (opensc); python3-jsonschema checks the
# bills of materials, the provenance and, with python3-yaml, the winget manifests; wixl
# makes the Windows Installer packages, msitools reads them back, and xmllint checks the
# Group Policy templates they and the zips carry.
windows_pkgs=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix dpkg-dev ccache curl
  wine wine64 xvfb xauth x11-utils xdotool python3 openssl debootstrap
  osslsigncode libengine-pkcs11-openssl softhsm2 opensc
  python3-jsonschema wixl msitools libxml2-utils python3-yaml
)

# Only for scripts/windows/reproduce.sh, which shows where two builds differ.
reproduce_pkgs=(diffoscope-minimal)

# Only for regenerating the committed images, fonts and icons (tools/make_*.py); the
# fonts are made from Noto Sans as fonts-noto-core ships it.
tools_pkgs=(python3-pil python3-fonttools fonts-noto-core)

# Only for scripts/bench.sh: the peers the benchmarks are measured against.
bench_pkgs=(hyperfine time inxi lshw python3)

case "${1:-build}" in
  build) wanted=("${build_pkgs[@]}") ;;
  test) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}" "${windows_pkgs[@]}") ;;
  windows) wanted=("${build_pkgs[@]}" "${windows_pkgs[@]}") ;;
  tools) wanted=("${tools_pkgs[@]}") ;;
  bench) wanted=("${build_pkgs[@]}" "${bench_pkgs[@]}") ;;
  reproduce) wanted=("${build_pkgs[@]}" "${windows_pkgs[@]}" "${reproduce_pkgs[@]}") ;;
  *) echo "usage: $0 [build|test|windows|tools|bench|reproduce]" >&2; exit 64 ;;
esac
# npm fetches the CycloneDX schemas the bills of materials are checked against
# (scripts/sbom/schemas.sh). A Node.js from elsewhere brings its own npm, which Debian's
# package would conflict with: only a machine without one gets Debian's.
case "${1:-build}" in
  test | windows | reproduce) command -v npm >/dev/null || wanted+=(npm) ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
