#!/usr/bin/env bash
# The sources are laid out as .clang-format says: a change that is not fails
# here, with the files and the first lines clang-format would change.
# Usage: format.sh SOURCE_DIR (exit 77, a skip, without clang-format 14).
set -euo pipefail
cd "$1"
tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
  echo "clang-format is not installed: the layout is not checked"; exit 77
fi
# Other versions lay some constructs out differently: only 14 is the reference.
if ! "$tool" --version | grep -q ' 14\.'; then
  echo "$("$tool" --version) is not clang-format 14: the layout is not checked"; exit 77
fi
mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.hpp' | sort)
if ! out=$("$tool" --dry-run --Werror "${files[@]}" 2>&1); then
  echo "$out" | grep -E '(warning|error):' | cut -d: -f1 | sort -u | sed 's/^/not laid out by .clang-format: /' || true
  echo "$out" | head -20
  echo "run: clang-format -i FILE"
  exit 1
fi
echo "${#files[@]} files laid out by .clang-format"
