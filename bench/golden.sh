#!/usr/bin/env bash
# Golden check for html generate: prepares the example site, a synthetic
# site and the Debian Reference (several languages as one site, and English
# templates rendered for several data files), generates them with hand-made
# modifications on some pages, and keeps every generated file and the logs
# (time stamps cut off) below OUT. Run it with the zarn before and after a
# change and compare: diff -r OUT-before OUT-after.
#
# Usage: bench/golden.sh ZARN SYNTH OUT   (SYNTH: the zarn_synth tool)
set -euo pipefail
zarn=$(realpath "$1")
synth=$(realpath "$2")
out=$3
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

# Log lines without their time stamps.
untimed() { sed -E -e "s/^[0-9]{4}\/[0-9]{2}\/[0-9]{2} [0-9:]{8} //" -e "s|$out|OUT|g"; }

# Hand-made modifications on every n-th page entry of a data file: a
# removal, an addition and an attribute setting in place of the empty lists.
add_modifications() {
  awk -v every="$2" '
    /^[^ #][^:]*:$/ { n++ }
    /^    modifications:$/ && n % every == 0 {
      print
      print "        remove:"
      print "            - p:nth-child(3)"
      print "        add:"
      print "            - selector: body"
      print "              html: <p class=\"notice\">Closed on public holidays.</p>"
      print "        attributes:"
      print "            - selector: h2"
      print "              name: class"
      print "              value: heading"
      skip = 3
      next }
    skip > 0 { skip--; next }
    { print }' "$1" >"$1.new"
  mv "$1.new" "$1"
}

# site NAME PAGES...: prepare into OUT/NAME, then generate with every data
# file found in OUT/NAME/data.
prepare() {
  local name=$1 pages=$2
  mkdir -p "$out/$name/data"
  { "$zarn" template prepare -i "$pages" -o "$out/$name/templates" -d "$out/$name/data/site.yaml" \
    2>&1 1>&3 | untimed >"$out/$name/prepare.log"; } 3>"$out/$name/prepare.out"
}
generate() {
  local name=$1
  { "$zarn" html generate -i "$out/$name/templates/" -d "$out/$name/data" -o "$out/$name/generated" \
    2>&1 1>&3 | untimed >"$out/$name/generate.log" || true; } 3>"$out/$name/generate.out"
}

# The example site, with its hand-written modifications, in two languages.
mkdir -p "$out/example/templates" "$out/example/data"
cp "$root/examples/modifications.yaml" "$out/example/templates/data.yaml"
{ "$zarn" template prepare -i "$root/examples/site" -o "$out/example/templates" 2>&1 1>&3 |
  untimed >"$out/example/prepare.log"; } 3>"$out/example/prepare.out"
cp "$out/example/templates/data.yaml" "$out/example/data/en.yaml"
sed -e 's|^    export: en/|    export: de/|' "$out/example/data/en.yaml" >"$out/example/data/de.yaml"
generate example

# A synthetic site, generated for two data files.
"$synth" 300 20 "$out/synthetic-pages" >/dev/null
prepare synthetic "$out/synthetic-pages"
add_modifications "$out/synthetic/data/site.yaml" 7
sed -e 's|^    export: |    export: copy/|' "$out/synthetic/data/site.yaml" >"$out/synthetic/data/copy.yaml"
generate synthetic

# The Debian Reference: five languages as one site.
reference=/usr/share/debian-reference
if compgen -G "$reference/*.en.html" >/dev/null; then
  mkdir -p "$out/reference-pages"
  for lang in en de fr ja zh-cn; do cp "$reference"/*."$lang".html "$out/reference-pages/" 2>/dev/null || true; done
  prepare reference "$out/reference-pages"
  add_modifications "$out/reference/data/site.yaml" 5
  generate reference
  # English templates for three data files.
  mkdir -p "$out/reference-en-pages"
  cp "$reference"/*.en.html "$out/reference-en-pages/"
  prepare reference-en "$out/reference-en-pages"
  for copy in a b; do
    sed -e "s|^    export: |    export: $copy/|" "$out/reference-en/data/site.yaml" >"$out/reference-en/data/$copy.yaml"
  done
  generate reference-en
fi
rm -rf "$out/synthetic-pages" "$out/reference-pages" "$out/reference-en-pages"
find "$out" -type f | wc -l
