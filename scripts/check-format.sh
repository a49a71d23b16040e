#!/usr/bin/env bash
# Checks the tracked C++ sources against .clang-format without changing them: prints
# each file that clang-format would change and exits 1 if there is any.
#   bash scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "$clang_format not found (bash scripts/install-deps.sh installs it)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- \
  'src/*.cpp' 'src/*.hpp' 'tools/*.cpp' 'tools/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
  'bench/*.cpp' 'bench/*.hpp' 'fuzz/*.cpp' 'fuzz/*.hpp')
offending=()
for f in "${files[@]}"; do
  out=$("$clang_format" --dry-run --Werror "$f" 2>&1) && continue
  # Anything but a formatting difference (an unreadable .clang-format, say) stops the check.
  if ! grep -q -- '-Wclang-format-violations' <<<"$out"; then
    printf '%s\n' "$out" >&2
    exit 2
  fi
  offending+=("$f")
done

if ((${#offending[@]})); then
  printf '%s\n' "${offending[@]}"
  echo "${#offending[@]} of ${#files[@]} files differ from .clang-format" >&2
  exit 1
fi
echo "${#files[@]} files match .clang-format"
