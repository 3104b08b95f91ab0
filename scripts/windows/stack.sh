#!/usr/bin/env bash
# Builds the Windows third-party stack (OpenSSL, libcurl, JsonCpp, Qt qtbase) as static
# libraries with Debian's mingw-w64 posix-thread compilers, from Debian's own source
# packages at the versions the Linux build uses (or the archive's nearest when those are gone).
#
#   scripts/windows/stack.sh [--core] [i686] [x86_64]   (both when none is given)
#   scripts/windows/stack.sh [--core] --path ARCH        prints the cache folder of ARCH
#
# --core builds JsonCpp alone: enough for the Qt-free checker and the core tests.
#
# Each architecture lands in ${XDG_CACHE_HOME:-~/.cache}/rigscout/windows-stack/<key>,
# where the key names the architecture and the version of every source package built. It
# is built in a folder beside it and renamed into place, so an interrupted or failed build
# leaves the cache as it was.
#
# The result depends on its sources alone: every part takes its time from its source
# package's last changelog entry (SOURCE_DATE_EPOCH, as Debian builds do), and no build
# folder reaches an object, so a stack built from nothing equals a cached one. The source
# packages stay in .../rigscout/sources with the versions chosen (sources/resolved); stack.json
# in the stack records them with their hashes for the bills of materials.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/rigscout
jobs=${RIGSCOUT_JOBS:-$(nproc)}
# Raise when the recipe below changes in a way that changes the result.
recipe=3

die() { echo "windows.sh deps: $*" >&2; exit 1; }

# Source package and version behind the Debian development package the Linux build uses.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1" 2>/dev/null ||
    die "$1 is not installed; run scripts/deps.sh windows first"
}

read -r qt_pkg qt_ver < <(source_of qtbase5-dev)
read -r ssl_pkg ssl_ver < <(source_of libssl-dev)
read -r curl_pkg curl_ver < <(source_of libcurl4-openssl-dev)
read -r json_pkg json_ver < <(source_of libjsoncpp-dev)

core=false
if [ "${1:-}" = "--core" ]; then
  core=true
  shift
fi

# The version actually built of each package: the installed one, unless the archive no
# longer serves its source (fetch_any then records the one it took in sources/resolved).
resolved() { # package installed-version
  local v
  v=$(awk -v p="$1" -v w="$2" '$1 == p && $2 == w { print $3 }' "$cache/sources/resolved" 2>/dev/null | tail -n 1)
  echo "${v:-$2}"
}

stack_key() {
  local key
  key="$1-qtbase$(resolved "$qt_pkg" "$qt_ver")-openssl$(resolved "$ssl_pkg" "$ssl_ver")"
  key+="-curl$(resolved "$curl_pkg" "$curl_ver")-jsoncpp$(resolved "$json_pkg" "$json_ver")-r$recipe"
  $core && key="$1-core-jsoncpp$(resolved "$json_pkg" "$json_ver")-r$recipe"
  echo "${key//[~+:]/_}"
}
stack_path() { echo "$cache/windows-stack/$(stack_key "$1")"; }

if [ "${1:-}" = "--path" ]; then
  stack_path "${2:?architecture}"
  exit 0
fi

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(i686 x86_64)
for arch in "${archs[@]}"; do
  case "$arch" in i686 | x86_64) ;; *) die "unknown architecture $arch (i686 or x86_64)" ;; esac
done

todo=()
for arch in "${archs[@]}"; do
  if [ -f "$(stack_path "$arch")/stack.env" ]; then
    echo "-- $arch stack cached: $(stack_path "$arch")"
  else
    todo+=("$arch")
  fi
done
[ ${#todo[@]} -gt 0 ] || exit 0

# --- Sources: apt-get source through a private apt state -----------------------------
# The machine's own apt configuration is never touched: a sources list of our own with
# deb-src entries for every suite of the configured Debian archive, our own lists and
# our own archive folder.
apt_state=$cache/apt
# shellcheck source=../lib/apt.sh
. "$root/scripts/lib/apt.sh"
private_apt "$apt_state"

write_source_list() {
  local uri suite signed comps
  while read -r uri suite signed comps; do
    local opt=""
    [ "$signed" = - ] || opt=" [signed-by=$signed]"
    echo "deb-src$opt $uri $suite $comps"
  done < <(debian_archives) >"$apt_state/sources.list"
  [ -s "$apt_state/sources.list" ] || die "no Debian archive among the configured apt sources"
}

source_folder() { echo "$cache/sources/${1}_${2//[~+:]/_}"; }

fetch_source() { # package version -> prints the folder holding the .dsc and its files
  local pkg=$1 ver=$2 dir
  dir=$(source_folder "$1" "$2")
  if [ ! -f "$dir/done" ]; then
    update_indexes
    local tmp="$dir.partial.$$"
    rm -rf "$tmp" && mkdir -p "$tmp"
    # apt checks every file against the signed index; a mismatch fails the fetch.
    if ! (cd "$tmp" && apt-get "${apt_opts[@]}" source --download-only -qq "$pkg=$ver") >"$tmp.log" 2>&1; then
      rm -rf "$tmp"
      die "cannot fetch or verify source package $pkg $ver (see $tmp.log)"
    fi
    touch "$tmp/done"
    rm -rf "$dir" && mv "$tmp" "$dir" && rm -f "$tmp.log"
  fi
  echo "$dir"
}

unpack_source() { # package version destination
  local dir
  dir=$(fetch_source "$1" "$2")
  # dpkg-source checks the files against the checksums of the .dsc and applies Debian's patches.
  dpkg-source --no-copy -x "$dir"/*.dsc "$3" >"$3.unpack.log" 2>&1 ||
    die "source package $1 $2 fails its checksum or does not unpack (see $3.unpack.log)"
}

update_indexes() {
  # Fresh enough for a working day; older lists may name files the archive has dropped.
  [ -n "$(find "$apt_state/updated" -mmin -720 2>/dev/null)" ] && return 0
  write_source_list
  apt-get "${apt_opts[@]}" update -qq >"$cache/apt-update.log" 2>&1 ||
    die "cannot read the source indexes of the Debian archive (see $cache/apt-update.log)"
  touch "$apt_state/updated"
}

# The archive keeps only the newest update of each suite, and a mirror may lack a suite's
# files: the installed version comes first, then the archive's others, newest first.
candidate_versions() { # package installed-version
  local pkg=$1 want=$2 have
  update_indexes
  have=$(apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  [ -n "$have" ] || die "source package $pkg is not in the archive"
  grep -qxF -- "$want" <<<"$have" && echo "$want"
  grep -vxF -- "$want" <<<"$have" | sort -r -V
}

fetch_any() { # package installed-version -> prints the version fetched
  local pkg=$1 want=$2 v
  v=$(resolved "$pkg" "$want")
  if [ -f "$cache/sources/${pkg}_${v//[~+:]/_}/done" ]; then
    echo "$v"
    return
  fi
  for v in $(candidate_versions "$pkg" "$want"); do
    if (fetch_source "$pkg" "$v" >/dev/null 2>&1); then
      if [ "$v" != "$want" ]; then
        echo "   note: $pkg $want cannot be fetched; building $v" >&2
        echo "$pkg $want $v" >>"$cache/sources/resolved"
      fi
      echo "$v"
      return
    fi
  done
  die "cannot fetch or verify source package $pkg $want (nor any other version in the archive)"
}

ssl_src="" curl_src="" qt_src=""
if ! $core; then
  ssl_src=$(fetch_any "$ssl_pkg" "$ssl_ver")
  curl_src=$(fetch_any "$curl_pkg" "$curl_ver")
  qt_src=$(fetch_any "$qt_pkg" "$qt_ver")
fi
json_src=$(fetch_any "$json_pkg" "$json_ver")

# --- Build -----------------------------------------------------------------------------
step() { # name log command...: runs quietly; on failure shows the log's end and stops
  local name=$1 log=$2
  shift 2
  local t0=$SECONDS
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "$name failed for $arch (log: $log)"
  fi
  echo "   $name: $((SECONDS - t0)) s"
}

# The steps share the architecture's folders through these globals.
arch="" triple="" final="" work="" stage="" prefix="" dest="" toolchain="" t_all=0
cmake_common=()

# Where the shipped programs would look for OpenSSL's configuration and modules and Qt's
# plugins: a folder that only administrators may create. A path of the build machine
# would name a folder at the root of drive C: on Windows, which any local user may make.
target_home="C:/Program Files/Halvex/Rigscout"

build_arch() {
  arch=$1 triple=$1-w64-mingw32
  final=$(stack_path "$arch")
  if [ -f "$final/stack.env" ]; then
    echo "-- $arch stack cached: $final"
    return
  fi
  mkdir -p "$cache/windows-stack"
  work="$final.building.$$"
  stage="$work/stage" # INSTALL_ROOT / DESTDIR: files land in $stage$final
  rm -rf "$work" && mkdir -p "$work/bin" "$work/logs" "$stage"
  trap 'rm -rf "$work"' EXIT
  prefix=$final dest=$stage$final
  echo "-- building the $arch stack (logs in $work/logs while it runs)"
  t_all=$SECONDS

  # The posix-thread compilers under the plain triple names, so every build system picks
  # them up (OpenSSL's Configure and Qt's mkspec by the triple, curl's and JsonCpp's CMake
  # by the -posix names of the toolchain file). They map the build folders out of every
  # object (__FILE__, debug names) inside the wrapper, so that no build records the
  # mapping, which names the folder, among its flags. GCC tries the last mapping first:
  # the staging folder lies inside the work folder.
  local tool name
  for tool in gcc g++ cpp; do
    for name in "$triple-$tool" "$triple-$tool-posix"; do
      printf '#!/bin/sh\nexec "%s" -ffile-prefix-map="%s/"=/rigscout-stack/build/ -ffile-prefix-map="%s/"=/rigscout-stack/ -ffile-prefix-map="%s/"=/rigscout-stack/ "$@"\n' \
        "$(command -v "$triple-$tool-posix")" "$work" "$final" "$dest" >"$work/bin/$name"
      chmod +x "$work/bin/$name"
    done
  done
  for tool in ar ranlib windres strip nm objcopy objdump ld dlltool; do
    ln -s "$(command -v "$triple-$tool")" "$work/bin/$triple-$tool"
  done
  PATH="$work/bin:$PATH"
  toolchain="$root/cmake/toolchains/mingw-w64-$arch.cmake"
  cmake_common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DRIGSCOUT_WINDOWS_STACK="$dest")

  if ! $core; then
    build_openssl_curl
  fi
  build_jsoncpp
  if ! $core; then
    build_qt
  fi
  finish_stack
}

# Each part's fixed time: its source package's last changelog entry.
source_epoch() { # unpacked-source-folder
  dpkg-parsechangelog -l "$1/debian/changelog" -STimestamp
}

build_openssl_curl() {
  # OpenSSL: libraries only, no engines or legacy provider to load at run time, and no
  # configuration file read behind the program's back (curl initialises OpenSSL with
  # automatic loading otherwise).
  unpack_source "$ssl_pkg" "$ssl_src" "$work/openssl"
  local ssl_dirs=(OPENSSLDIR="$target_home/OpenSSL" ENGINESDIR="$target_home/OpenSSL/engines-3"
    MODULESDIR="$target_home/OpenSSL/ossl-modules")
  local ssl_target=mingw64 ssl_extra=()
  # The 32-bit assembler modules carry ELF-only relocations that mingw's assembler refuses.
  [ "$arch" = i686 ] && ssl_target=mingw ssl_extra=(no-asm)
  (
    cd "$work/openssl"
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(source_epoch "$work/openssl")
    step "OpenSSL configure" "$work/logs/openssl-configure.log" \
      ./Configure "$ssl_target" --cross-compile-prefix="$triple-" --prefix="$prefix" --libdir=lib \
      no-shared no-module no-dso no-engine no-tests no-legacy no-ssl3 no-comp no-autoload-config \
      "${ssl_extra[@]}"
    # Its folders as the running program sees them, given to make: Configure takes a drive
    # path for a relative one and puts its prefix, a build path, in front.
    step "OpenSSL build" "$work/logs/openssl-build.log" make -j"$jobs" "${ssl_dirs[@]}" build_libs
    step "OpenSSL install" "$work/logs/openssl-install.log" make DESTDIR="$stage" install_dev
  )

  # libcurl: http and https over OpenSSL, nothing else.
  unpack_source "$curl_pkg" "$curl_src" "$work/curl"
  local -x SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(source_epoch "$work/curl")
  step "curl configure" "$work/logs/curl-configure.log" \
    cmake -S "$work/curl" -B "$work/curl-build" "${cmake_common[@]}" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_UNICODE=OFF
  step "curl build" "$work/logs/curl-build.log" cmake --build "$work/curl-build" -j "$jobs"
  step "curl install" "$work/logs/curl-install.log" env DESTDIR="$stage" cmake --install "$work/curl-build"
}

build_jsoncpp() {
  # JsonCpp: the static library and its CMake package.
  unpack_source "$json_pkg" "$json_src" "$work/jsoncpp"
  local -x SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH=$(source_epoch "$work/jsoncpp")
  step "JsonCpp configure" "$work/logs/jsoncpp-configure.log" \
    cmake -S "$work/jsoncpp" -B "$work/jsoncpp-build" "${cmake_common[@]}" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF
  step "JsonCpp build" "$work/logs/jsoncpp-build.log" cmake --build "$work/jsoncpp-build" -j "$jobs"
  step "JsonCpp install" "$work/logs/jsoncpp-install.log" env DESTDIR="$stage" cmake --install "$work/jsoncpp-build"
}

build_qt() {
  # Qt qtbase: Core, Gui, Widgets, Test, the windows platform plugin and styles.
  # Debian's repacked source has no src/3rdparty/wintab, hence no tablet events.
  unpack_source "$qt_pkg" "$qt_src" "$work/qtbase"
  mkdir -p "$work/qt-build"
  (
    cd "$work/qt-build"
    # rcc stamps resources with this time (Debian's patch; Qt's own variable for the rest).
    export SOURCE_DATE_EPOCH QT_RCC_SOURCE_DATE_OVERRIDE
    SOURCE_DATE_EPOCH=$(source_epoch "$work/qtbase")
    QT_RCC_SOURCE_DATE_OVERRIDE=$SOURCE_DATE_EPOCH
    # -prefix is where a running program looks for plugins and qt.conf; -extprefix is
    # where the stack lands here.
    step "Qt configure" "$work/logs/qt-configure.log" \
      "$work/qtbase/configure" -opensource -confirm-license \
      -xplatform win32-g++ -device-option CROSS_COMPILE="$triple-" \
      -prefix "$target_home/Qt" -extprefix "$prefix/qt" \
      -static -static-runtime -release -optimize-size \
      -no-opengl -no-dbus -no-icu -no-openssl -no-feature-sql -no-feature-concurrent \
      -no-feature-tabletevent -no-feature-network -no-feature-printer -no-feature-xml \
      -qt-zlib -qt-libpng -no-libjpeg -qt-pcre -qt-harfbuzz -no-freetype -no-fontconfig \
      -nomake examples -nomake tests
    step "Qt build" "$work/logs/qt-build.log" make -j"$jobs"
    step "Qt install" "$work/logs/qt-install.log" make -j"$jobs" install INSTALL_ROOT="$stage"
  )
}

finish_stack() {
  cat >"$dest/stack.env" <<EOF
# Windows $arch stack for Rigscout, built by scripts/windows/stack.sh (recipe $recipe)
arch=$arch
core_only=$core
qtbase=${qt_src:-}
openssl=${ssl_src:-}
curl=${curl_src:-}
jsoncpp=$json_src
build_seconds=$((SECONDS - t_all))
EOF
  local parts=("jsoncpp=$work/jsoncpp:$(source_folder "$json_pkg" "$json_src")") qt_log=()
  if ! $core; then
    parts+=("openssl=$work/openssl:$(source_folder "$ssl_pkg" "$ssl_src")"
      "curl=$work/curl:$(source_folder "$curl_pkg" "$curl_src")"
      "qtbase=$work/qtbase:$(source_folder "$qt_pkg" "$qt_src")")
    qt_log=(--qt-log "$work/logs/qt-build.log")
  fi
  python3 "$root/scripts/windows/stack_record.py" "$dest/stack.json" "$arch" "$recipe" "${parts[@]}" "${qt_log[@]}" ||
    die "cannot record the sources of the $arch stack"
  # curl's CMake package names OpenSSL by the path it was found at, inside the staging folder.
  { grep -rlF --include='*.cmake' --include='*.pc' --include='*.prl' -- "$dest" "$dest" || true; } |
    while read -r f; do sed -i "s|$dest|$final|g" "$f"; done
  [ -d "$final" ] && rm -rf "$final"
  mv "$dest" "$final"
  rm -rf "$work"
  trap - EXIT
  echo "-- $arch stack ready in $((SECONDS - t_all)) s: $final"
}

for arch in "${todo[@]}"; do
  build_arch "$arch"
done
