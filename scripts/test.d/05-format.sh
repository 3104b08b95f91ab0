#!/usr/bin/env bash
# One format for every C++ file: any difference from clang-format-14 with the
# repository's .clang-format fails the run (scripts/format.sh fixes it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/format.sh" --check
echo "ok: every C++ file is formatted"
