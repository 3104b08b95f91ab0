#!/usr/bin/env bash
# A 32-bit Wine for the i686 programs. This kernel executes no 32-bit code, so an i386
# Debian root with Debian's 32-bit Wine runs through qemu's user-mode emulation: an i386
# ELF handler in binfmt_misc names a static qemu-i386 (fix-binary flag, so it works inside
# the root), and every command runs in the root inside a private mount namespace, whose
# mounts vanish with it and never touch the host's.
#
#   i386root.sh setup                 the root and the handler, each when missing
#   i386root.sh path                  prints the root's folder (fails when not built)
#   i386root.sh bin DIR FOLDER...     writes wine, wineserver, wineboot and winepath into
#                                     DIR: each runs the root's command of that name, with
#                                     the X sockets and every FOLDER at its own path inside
#   i386root.sh run FOLDER... -- CMD  runs CMD in the root the same way
#
# Debian 12's qemu 7.2 is too slow for Wine and its Wine processes crash; the qemu of
# bookworm-backports runs it cleanly. Its package is fetched through a private apt state
# and only qemu-i386 is unpacked from it: nothing is installed on the host, whose apt
# configuration is never touched. Root and qemu live in
# ${XDG_CACHE_HOME:-~/.cache}/rigscout/i386-root, each built aside and renamed into place.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
self=$root/scripts/windows/i386root.sh
cache=${XDG_CACHE_HOME:-$HOME/.cache}/rigscout/i386-root
# Raise when the recipe below changes in a way that changes the root.
recipe=2
handler=rigscout-i386
binfmt=/proc/sys/fs/binfmt_misc
# Wine with what its X driver loads at run time (recommended, not required, by wine32), and
# Mesa's OpenGL, without which Wine's Direct3D, and so DXGI, lists no graphics adapter.
root_packages=(wine wine32 fonts-wine libx11-6 libxext6 libxrender1 libxrandr2 libxi6 libxcursor1
  libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1 libfreetype6 libfontconfig1 fontconfig
  libgl1 libglx-mesa0 libgl1-mesa-dri)

die() { echo "i386root.sh: $*" >&2; exit 1; }

# The machine's own Debian suite and archive: the first plain suite of its apt sources.
base_archive() {
  # shellcheck source=../lib/apt.sh
  . "$root/scripts/lib/apt.sh"
  debian_archives | awk '$2 !~ /-/ { print $1, $2, $3; exit }'
}

root_key() { echo "$1-i386-qemu${2//[~+:]/_}-r$recipe"; }

# Mount points at or below a folder, in the host's namespace; a folder is only ever
# removed when this is empty, so a forgotten mount can never take host files with it.
mounts_under() {
  awk -v p="$1" '{ gsub(/\\040/, " ", $5) } $5 == p || index($5, p "/") == 1 { print $5 }' /proc/self/mountinfo
}

remove_tree() {
  [ -e "$1" ] || return 0
  [ -z "$(mounts_under "$1")" ] || die "not removing $1: file systems are mounted in it"
  rm -rf "$1"
}

# --- qemu and the handler ------------------------------------------------------------
qemu_apt() {
  . "$root/scripts/lib/apt.sh"
  private_apt "$cache/apt"
  local uri suite signed opt=""
  read -r uri suite signed < <(base_archive)
  [ -n "$uri" ] || die "no Debian archive among the configured apt sources"
  [ "$signed" = - ] || opt="signed-by=$signed "
  echo "deb [${opt}arch=amd64] $uri $suite-backports main" >"$cache/apt/sources.list"
  if [ -z "$(find "$cache/apt/updated" -mmin -720 2>/dev/null)" ]; then
    apt-get "${apt_opts[@]}" update -qq >"$cache/apt-update.log" 2>&1 ||
      die "cannot read $suite-backports (see $cache/apt-update.log)"
    touch "$cache/apt/updated"
  fi
}

qemu_version() {
  apt-cache "${apt_opts[@]}" policy qemu-user 2>/dev/null | awk '/Candidate:/ { print $2 }'
}

# Prints the path of the unpacked qemu-i386 of the given version, fetching it when missing.
qemu_binary() {
  local ver=$1 dir="$cache/qemu/${1//[~+:]/_}"
  if [ ! -x "$dir/qemu-i386" ]; then
    local tmp="$dir.partial.$$"
    rm -rf "$tmp" && mkdir -p "$tmp"
    # apt checks the package against the signed index; a mismatch fails the fetch.
    (cd "$tmp" && apt-get "${apt_opts[@]}" download -qq "qemu-user=$ver") >"$tmp.log" 2>&1 ||
      die "cannot fetch or verify qemu-user $ver (see $tmp.log)"
    dpkg-deb --fsys-tarfile "$tmp"/qemu-user_*.deb | tar -x -C "$tmp" ./usr/bin/qemu-i386
    mv "$tmp/usr/bin/qemu-i386" "$tmp/qemu-i386"
    rm -rf "$tmp/usr" "$tmp"/*.deb "$tmp.log"
    "$tmp/qemu-i386" --version | head -n 1 >"$tmp/version"
    rm -rf "$dir" && mv "$tmp" "$dir"
  fi
  echo "$dir/qemu-i386"
}

register_handler() {
  local qemu=$1
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
    die "binfmt_misc is not available (cannot mount $binfmt)"
  if [ -e "$binfmt/$handler" ]; then
    grep -qxF "interpreter $qemu" "$binfmt/$handler" && return 0
    echo -1 >"$binfmt/$handler"
  fi
  # i386 ELF executables and shared objects. F: the interpreter is opened now, so it runs
  # inside the root too; P: programs see their own argv[0].
  printf '%s' ":$handler:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$qemu:PF" \
    >"$binfmt/register" || die "cannot register the i386 handler in binfmt_misc"
}

# --- running in the root -------------------------------------------------------------
# enter ROOT FOLDERS CMD...: inside a private mount namespace (see run_in), mounts what
# Wine needs and each of the colon-separated FOLDERS at its own path, then runs CMD in the
# root, in the current folder when that is visible there.
enter() {
  local tree=$1 folders=$2
  shift 2
  mount -t proc proc "$tree/proc"
  mount --rbind /dev "$tree/dev"
  mount --rbind /sys "$tree/sys"
  if [ -d /tmp/.X11-unix ]; then
    mkdir -p "$tree/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$tree/tmp/.X11-unix"
  fi
  local cwd=/ folder
  IFS=: read -r -a list <<<"$folders"
  for folder in "${list[@]}"; do
    [ -n "$folder" ] && [ -d "$folder" ] || continue
    mkdir -p "$tree$folder"
    mount --bind "$folder" "$tree$folder"
    case "$PWD/" in "$folder"/*) cwd=$PWD ;; esac
  done
  # qemu's AVX2 raises an illegal instruction on VPMASKMOVD, which Qt's AVX2 drawing code
  # uses; the emulated processor leaves AVX2 out, so Qt takes its other paths, as on any
  # processor without AVX2. RIGSCOUT_QEMU_CPU chooses another model.
  exec chroot "$tree" /usr/bin/env -C "$cwd" QEMU_CPU="${RIGSCOUT_QEMU_CPU:-max,-avx2}" "$@"
}

run_in() { # ROOT FOLDERS CMD...
  exec unshare --mount --propagation private "$self" enter "$@"
}

root_path() {
  local line ver
  line=$(ls -d "$cache"/*-i386-qemu*-r"$recipe" 2>/dev/null | sort -V | tail -n 1) || true
  [ -n "$line" ] && [ -f "$line/rigscout-root.env" ] || return 1
  echo "$line"
}

# --- building the root ---------------------------------------------------------------
build_root() {
  local final=$1 uri=$2 suite=$3 qemu=$4
  local work="$final.building.$$" t0=$SECONDS
  mkdir -p "$cache"
  trap 'remove_tree "$work"' EXIT
  echo "-- building the i386 root for 32-bit Wine (log: $work.log)"
  # The packages are unpacked here, then configured inside the root. dpkg there skips its
  # fsync calls: a root that is only ever renamed into place whole needs no crash safety,
  # and each call costs a tenth of a second or more on a busy disk.
  unshare --mount --propagation private \
    debootstrap --foreign --arch=i386 --variant=minbase "$suite" "$work" "$uri" >"$work.log" 2>&1 ||
    { tail -n 20 "$work.log" >&2; die "debootstrap failed"; }
  mkdir -p "$work/etc/dpkg/dpkg.cfg.d"
  echo force-unsafe-io >"$work/etc/dpkg/dpkg.cfg.d/rigscout-unsafe-io"
  # Its mounts stay in the namespace of enter, off the host even when it is interrupted.
  unshare --mount --propagation private "$self" enter "$work" "" /debootstrap/debootstrap --second-stage \
    >>"$work.log" 2>&1 || { tail -n 20 "$work.log" >&2; die "debootstrap's second stage failed"; }
  echo "   debootstrap: $((SECONDS - t0)) s"
  local t1=$SECONDS
  (unshare --mount --propagation private "$self" enter "$work" "" /bin/sh -c "
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends ${root_packages[*]} && apt-get clean
  ") >>"$work.log" 2>&1 || { tail -n 20 "$work.log" >&2; die "installing Wine in the root failed"; }
  echo "   Wine and X client libraries: $((SECONDS - t1)) s"
  local wine
  wine=$(unshare --mount --propagation private "$self" enter "$work" "" /usr/bin/wine --version 2>/dev/null) ||
    die "the root's Wine does not start"
  cat >"$work/rigscout-root.env" <<EOF
# i386 root for 32-bit Wine, built by scripts/windows/i386root.sh (recipe $recipe)
suite=$suite
qemu=$("${qemu}" --version | head -n 1)
wine=$wine
build_seconds=$((SECONDS - t0))
EOF
  [ -z "$(mounts_under "$work")" ] || die "file systems are still mounted in $work"
  remove_tree "$final"
  mv "$work" "$final"
  rm -f "$work.log"
  trap - EXIT
  echo "-- i386 root ready in $((SECONDS - t0)) s ($wine): $final"
}

setup() {
  mkdir -p "$cache"
  qemu_apt
  local ver qemu uri suite signed
  ver=$(qemu_version)
  [ -n "$ver" ] || die "qemu-user is not in $(base_archive | awk '{ print $2 }')-backports"
  qemu=$(qemu_binary "$ver")
  register_handler "$qemu"
  read -r uri suite signed < <(base_archive)
  local final
  final=$cache/$(root_key "$suite" "$ver")
  [ -f "$final/rigscout-root.env" ] || build_root "$final" "$uri" "$suite" "$qemu"
  unshare --mount --propagation private "$self" enter "$final" "" /bin/true ||
    die "the i386 root does not run (binfmt handler: $binfmt/$handler)"
}

write_bin() { # DIR FOLDER...
  local dir=$1 tree folders="" name
  shift
  tree=$(root_path) || die "no i386 root; run: scripts/windows/i386root.sh setup"
  for f in "$@"; do [ -d "$f" ] && folders+="$(cd "$f" && pwd):"; done
  mkdir -p "$dir"
  for name in wine wineserver wineboot winepath; do
    cat >"$dir/$name" <<EOF
#!/bin/sh
# The i386 root's $name under emulated 32-bit Wine (scripts/windows/i386root.sh).
exec unshare --mount --propagation private "$self" enter "$tree" "$folders" /usr/bin/$name "\$@"
EOF
    chmod +x "$dir/$name"
  done
}

case "${1:-}" in
setup) setup ;;
path) root_path ;;
bin)
  shift
  write_bin "$@"
  ;;
run)
  shift
  folders=""
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    folders+="$(cd "$1" && pwd):"
    shift
  done
  [ "${1:-}" = -- ] || die "run: FOLDER... -- CMD"
  shift
  tree=$(root_path) || die "no i386 root; run: scripts/windows/i386root.sh setup"
  run_in "$tree" "$folders" "$@"
  ;;
enter)
  shift
  enter "$@"
  ;;
*)
  sed -n '2,20p' "$0" >&2
  exit 64
  ;;
esac
