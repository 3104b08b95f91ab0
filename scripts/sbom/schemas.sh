#!/usr/bin/env bash
# Prints the folder of the official CycloneDX JSON schemas (bom-1.6, spdx, jsf), as the
# CycloneDX project's JavaScript library carries them, installing that library with npm
# first when it is not in ${XDG_CACHE_HOME:-~/.cache}/rigscout/cyclonedx-<version> yet.
#
#   scripts/sbom/schemas.sh
#
# The version is pinned and the package's integrity (the registry's SHA-512 of it) is held
# to the one recorded here, so every machine checks bills against the same schemas. The
# library is installed aside and renamed into place: an interrupted install leaves nothing.
set -euo pipefail
version=10.5.1
integrity=sha512-qI9SP3s0OmEaRdNbdcvwJ3POKXtKX8EJJdmUqhil2TrUNA3xN20Yc8sM73LcnzRHfiFcJVEY0WOmfNj9ZktesA==
package=@cyclonedx/cyclonedx-library

cache=${XDG_CACHE_HOME:-$HOME/.cache}/rigscout
dest=$cache/cyclonedx-$version
schemas=$dest/node_modules/$package/res/schema

die() { echo "schemas.sh: $*" >&2; exit 1; }

if [ ! -f "$dest/done" ]; then
  command -v npm >/dev/null || die "npm is missing: install Debian's npm package"
  mkdir -p "$cache"
  tmp=$(mktemp -d "$dest.partial.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  # Only the schema files are wanted: no install scripts, and no optional peers.
  if ! (cd "$tmp" && npm install --no-audit --no-fund --ignore-scripts "$package@$version") >"$tmp.log" 2>&1; then
    cat "$tmp.log" >&2
    rm -f "$tmp.log"
    die "npm could not install $package@$version"
  fi
  rm -f "$tmp.log"
  got=$(python3 -c 'import json, sys
print(json.load(open(sys.argv[1]))["packages"]["node_modules/" + sys.argv[2]].get("integrity", ""))' \
    "$tmp/package-lock.json" "$package")
  [ "$got" = "$integrity" ] || die "$package@$version has integrity $got, expected $integrity"
  for f in bom-1.6.SNAPSHOT.schema.json spdx.SNAPSHOT.schema.json jsf-0.82.SNAPSHOT.schema.json; do
    [ -f "$tmp/node_modules/$package/res/schema/$f" ] || die "$package@$version carries no res/schema/$f"
  done
  touch "$tmp/done"
  # Another run may have finished first; its copy is the same, and stays.
  mv -T "$tmp" "$dest" 2>/dev/null || [ -f "$dest/done" ] || die "cannot move the schemas into $dest"
  rm -rf "$tmp"
  trap - EXIT
fi
echo "$schemas"
