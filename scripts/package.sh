#!/usr/bin/env bash
# Builds the programs (Release, in build-package/ or $RIGSCOUT_PACKAGE_BUILD) and makes the
# Debian package with CPack in dist/ (or $RIGSCOUT_DIST); its dependencies are computed
# by dpkg-shlibdeps from the programs. Options given here go to the configure step, for
# example the service addresses: scripts/package.sh -DRIGSCOUT_PRODUCT_API_BASE=https://...
# The package holds its CycloneDX bill of materials (/usr/share/doc/rigscout/rigscout.cdx.json,
# packaging/bom.cmake); a copy lands beside it as dist/<package name>.cdx.json. Prints the
# package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${RIGSCOUT_PACKAGE_BUILD:-$root/build-package}"
dist="${RIGSCOUT_DIST:-$root/dist}"
# The bill's time, as the Windows zips take theirs: the commit's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}
export SOURCE_DATE_EPOCH
"$root/scripts/deps.sh" build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRIGSCOUT_BUILD_TESTS=OFF -DRIGSCOUT_BUILD_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
mkdir -p "$dist"
# CPack's work folder stays in the build tree, so dist/ receives the package alone.
(cd "$build" && cpack -G DEB -B "$build/cpack" >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
for deb in "$build"/cpack/*.deb; do
  mv -f "$deb" "$dist/"
  deb=$dist/$(basename "$deb")
  # The copy beside the package is the one inside it, byte for byte.
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/rigscout/rigscout.cdx.json >"${deb%.deb}.cdx.json"
  echo "$deb"
done
