#!/usr/bin/env bash
# Differential test: the tree of every page of the installed Debian
# Reference (package debian-reference-en, when present) and of generated and
# mutated inputs must be the same in our parser and in parse5 (scripting
# disabled). Usage: run.sh BUILD_DIR [COUNT]. BUILD_DIR holds the built
# zarn_html_parser library and its dependencies. Exits 77 (skipped) when
# node or npm is not available; 1 when any tree differs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR [COUNT]}" && pwd)"
count="${2:-3000}"

status=0
parse5_dir="$("$here/setup.sh")" || status=$?
if [ "$status" -eq 77 ]; then
  echo "SKIPPED: node or npm not available"
  exit 77
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
html="$build/libraries/markup/html"
g++ -std=c++23 -O2 -I"$root" "$here/zarn-dump.cpp" "$html/parser/libzarn_html_parser.a" \
  "$html/lexer/libzarn_html_lexer.a" "$html/node/libzarn_html_node.a" -o "$work/zarn-dump"

pages=()
for page in /usr/share/debian-reference/*.en.html; do
  [ -f "$page" ] && pages+=("$page")
done
node "$here/generate.js" "$work/inputs" "$count" "${pages[@]}"

passed=0
failed=0
# Files in batches, so that each tool starts a few times only.
mapfile -t inputs < <(find "$work/inputs" -type f | sort)
for ((i = 0; i < ${#inputs[@]}; i += 200)); do
  batch=("${inputs[@]:i:200}")
  "$work/zarn-dump" "${batch[@]}" > "$work/ours.txt"
  PARSE5_DIR="$parse5_dir" node "$here/parse5-dump.js" "${batch[@]}" > "$work/theirs.txt"
  # Split both outputs at the "#end" lines and compare file by file.
  csplit -s -z -f "$work/ours-" -b '%05d' "$work/ours.txt" '/^#end$/+1' '{*}'
  csplit -s -z -f "$work/theirs-" -b '%05d' "$work/theirs.txt" '/^#end$/+1' '{*}'
  for ((j = 0; j < ${#batch[@]}; ++j)); do
    suffix="$(printf '%05d' "$j")"
    if cmp -s "$work/ours-$suffix" "$work/theirs-$suffix"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      if [ "$failed" -le 5 ]; then
        echo "DIFFERENT: ${batch[j]##*/}"
        mkdir -p "${ZARN_DIFFERENTIAL_KEEP:-$work/kept}"
        cp "${batch[j]}" "${ZARN_DIFFERENTIAL_KEEP:-$work/kept}/" 2>/dev/null || true
        diff "$work/ours-$suffix" "$work/theirs-$suffix" | head -20 || true
      fi
    fi
  done
  rm -f "$work"/ours-* "$work"/theirs-*
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
