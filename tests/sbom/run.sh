#!/usr/bin/env bash
# The bills of materials (scripts/sbom): generator and checker against the official
# CycloneDX schema, which scripts/sbom/schemas.sh installs with npm when it is not cached.
#
#   tests/sbom/run.sh [STACK_FOLDER PROGRAM]
#
# With a Windows stack folder and a program built on it (for example
# "$(scripts/windows/stack.sh --core --path x86_64)" build/windows/x86_64-core/app/rigscout.exe)
# one more case makes and checks the bill of that real build.
# One line per case, then "N passed, M failed"; the exit status is 1 on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
RIGSCOUT_CDX_SCHEMAS=$("$root/scripts/sbom/schemas.sh")
export RIGSCOUT_CDX_SCHEMAS
if [ $# -eq 2 ]; then
  export RIGSCOUT_REAL_STACK=$1 RIGSCOUT_REAL_PROGRAM=$2
elif [ $# -ne 0 ]; then
  sed -n '2,10p' "$0" >&2
  exit 64
fi
# Debian's python3-jsonschema belongs to the system's interpreter.
exec /usr/bin/python3 "$here/test_bom.py"
