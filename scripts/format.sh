#!/usr/bin/env bash
# Formats every tracked C++ source and header with clang-format-14 and the
# repository's .clang-format.
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; lists each file that would change
#                              and exits 1 if there is any
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
clang_format=clang-format-14
# Pinned by path so a stray .clang-format deeper in the tree cannot take over.
style="file:$root/.clang-format"

check=false
case "${1:-}" in
  '') ;;
  --check) check=true ;;
  *) echo "usage: $0 [--check]" >&2; exit 64 ;;
esac

if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "format.sh: $clang_format not found; install it with scripts/deps.sh test" >&2
  exit 127
fi
# A broken config would otherwise show up as every file differing.
if ! "$clang_format" --style="$style" --dump-config </dev/null >/dev/null; then
  echo "format.sh: $root/.clang-format is not valid for $clang_format" >&2
  exit 2
fi

# Tracked files only, so build trees and scratch files are never touched; the
# .h.in templates are not C++ until CMake fills them in.
files=()
while IFS= read -r -d '' f; do
  # A tracked file deleted in the working tree has nothing to format.
  [ -f "$root/$f" ] && files+=("$f")
done < <(git -C "$root" ls-files -z -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hh' '*.hpp' \
  ':(exclude,glob)**/third_party/**' ':(exclude,glob)**/3rdparty/**' ':(exclude,glob)**/vendor/**')
[ ${#files[@]} -eq 0 ] && exit 0

cd "$root"
if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P 2 "$clang_format" --style="$style" -i
  exit 0
fi

# Each worker prints the name of a file whose formatted text differs.
# shellcheck disable=SC2016 # expanded by the inner sh, not here
differing=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P 2 sh -c \
  '"$1" --style="$2" --dry-run --Werror "$3" >/dev/null 2>&1 || printf "%s\n" "$3"' \
  sh "$clang_format" "$style" | LC_ALL=C sort)
if [ -n "$differing" ]; then
  printf '%s\n' "$differing" | sed 's/^/not formatted: /' >&2
  echo "run scripts/format.sh to format them" >&2
  exit 1
fi
