#!/usr/bin/env bash
# Installs the test-only reference parser (parse5, from npm) into the
# directory given as $1 (default: $ZARN_DIFFERENTIAL_DIR or a folder in the
# temporary directory). Exits 77 when node or npm is not available.
set -euo pipefail
target="${1:-${ZARN_DIFFERENTIAL_DIR:-${TMPDIR:-/tmp}/zarn-differential}}"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node or npm not available" >&2
  exit 77
fi
mkdir -p "$target"
if [ ! -f "$target/node_modules/parse5/package.json" ]; then
  npm install --silent --no-audit --no-fund --prefix "$target" parse5@8.1.1 >&2
fi
echo "$target"
