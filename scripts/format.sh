#!/usr/bin/env bash
# The C++ sources' formatting, by the repository's .clang-format (Debian's clang-format).
#   scripts/format.sh            formats every tracked .cpp and .h file in place
#   scripts/format.sh --check    fails, naming each file, where one is not formatted
#   scripts/format.sh --check REV   the same for the files changed since the revision REV
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
if [ $# -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.h')
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
[ ${#files[@]} -gt 0 ] || exit 0
if ! $check; then
  clang-format -i "${files[@]}"
  exit 0
fi
# Many files a call, on every core; each complaint starts with its file's name.
unformatted=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 32 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "Not formatted (run scripts/format.sh):"
  sed 's/^/  /' <<<"$unformatted"
  exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format has them."
