#!/usr/bin/env bash
# Differential test: the tree of every page of the installed Debian
# Reference (package debian-reference-en, when present) and of generated and
# mutated inputs must be the same in our parser and in parse5 (scripting
# disabled), except where known-divergences.txt explains the difference.
# Usage: run.sh BUILD_DIR [COUNT]. BUILD_DIR holds the built
# zarn_html_parser library and its dependencies (a build without sanitizers).
# Exits 77 (skipped) when node or npm is not available or parse5 cannot be
# installed; 1 when any tree differs without a known reason.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR [COUNT]}" && pwd)"
count="${2:-3000}"

status=0
parse5_dir="$("$here/setup.sh")" || status=$?
if [ "$status" -ne 0 ]; then
  if [ "$status" -eq 77 ]; then
    echo "SKIPPED: node or npm not available"
  else
    echo "SKIPPED: parse5 could not be installed"
  fi
  exit 77
fi
export PARSE5_DIR="$parse5_dir"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
html="$build/libraries/markup/html"
g++ -std=c++23 -O2 -I"$root" "$here/zarn-dump.cpp" "$html/parser/libzarn_html_parser.a" \
  "$html/lexer/libzarn_html_lexer.a" "$html/node/libzarn_html_node.a" \
  "$build/libraries/utilities/text/libzarn_text.a" -o "$work/zarn-dump"

pages=()
for page in /usr/share/debian-reference/*.en.html; do
  [ -f "$page" ] && pages+=("$page")
done
node "$here/generate.js" "$work/inputs" "$count" "${pages[@]}"

# Both trees of every input, in batches so that each tool starts a few times.
mkdir "$work/ours" "$work/theirs"
mapfile -t inputs < <(find "$work/inputs" -type f | sort)
for ((i = 0; i < ${#inputs[@]}; i += 200)); do
  batch=("${inputs[@]:i:200}")
  "$work/zarn-dump" "$work/ours" "${batch[@]}"
  node "$here/parse5-dump.js" "$work/theirs" "${batch[@]}"
done

# An input differs when its two trees differ or one of them is missing.
differing=()
for input in "${inputs[@]}"; do
  name="${input##*/}"
  if ! cmp -s "$work/ours/$name.tree" "$work/theirs/$name.tree"; then differing+=("$name"); fi
done

# Known divergences: neutralize the tokens our parser ignores and compare again.
mapfile -t divergences < <(grep -v '^\s*\(#\|$\)' "$here/known-divergences.txt")
mkdir "$work/neutral" "$work/again"
known=0
failed=0
for name in "${differing[@]}"; do
  explained=""
  for entry in "${divergences[@]}"; do
    read -r id pattern _ <<< "$entry"
    "$work/zarn-dump" --neutralize "$pattern" "$work/inputs/$name" > "$work/neutral/$name"
    cmp -s "$work/neutral/$name" "$work/inputs/$name" && continue
    node "$here/parse5-dump.js" "$work/again" "$work/neutral/$name"
    if cmp -s "$work/again/$name.tree" "$work/ours/$name.tree"; then
      explained="$id"
      break
    fi
  done
  if [ -n "$explained" ]; then
    known=$((known + 1))
    echo "KNOWN $explained: $name"
    continue
  fi
  failed=$((failed + 1))
  if [ "$failed" -le 5 ]; then
    echo "DIFFERENT: $name"
    if [ -n "${ZARN_DIFFERENTIAL_KEEP:-}" ]; then
      mkdir -p "$ZARN_DIFFERENTIAL_KEEP"
      cp "$work/inputs/$name" "$ZARN_DIFFERENTIAL_KEEP/"
    fi
    diff "$work/ours/$name.tree" "$work/theirs/$name.tree" | head -20 || true
  fi
done
echo "known divergences: $known"
echo "$((${#inputs[@]} - ${#differing[@]})) passed, $failed failed"
[ "$failed" -eq 0 ]
