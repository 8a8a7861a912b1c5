# The end-to-end part of the benchmark suite: the Debian Reference, which
# Debian ships as HTML in several languages, run through every command
# (sourced by scripts/bench; needs bench/lib.sh, ZARN, TOOLS, RUNS, WORK and
# START_KB, the peak memory of `zarn version`).
# The NAME_ns, NAME_kb, ... figures are set by measure and floor (bench/lib.sh).
# shellcheck disable=SC2154,SC2015

SITE_LANGUAGES=(en de fr)
SITE_SOURCE=/usr/share/debian-reference

# Installs the missing language packages as root; otherwise says how.
site_install() {
  if ! command -v dpkg-query >/dev/null; then
    note "no dpkg-query here: cannot look for the debian-reference packages"
    return
  fi
  local missing=() lang
  for lang in "${SITE_LANGUAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "debian-reference-$lang" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("debian-reference-$lang")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return
  if [ "$(id -u)" -ne 0 ]; then
    note "missing: ${missing[*]}; install them with: sudo apt-get install -y ${missing[*]}"
    return
  fi
  note "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
    return
  fi
  if ! { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }; then
    note "could not install ${missing[*]}"
  fi
}

# The first chapter of a language (the sync source), or its first page.
site_first_page() {
  local pages=$1 lang=$2
  if [ -f "$pages/ch01.$lang.html" ]; then
    echo "ch01.$lang.html"
  else
    local first
    for first in "$pages"/*.html; do
      basename "$first"
      return
    done
  fi
}

# The snippets specification: the first h1 of every page, with its class set
# and the navigation header of the copy replaced on the way.
site_cut_specification() {
  local pages=$1 spec=$2 page
  {
    echo "snippet:"
    for page in "$pages"/*.html; do
      page=$(basename "$page")
      echo "    - selector: h1"
      echo "      source: $pages/$page"
      echo "      destination: snippets/$page"
      echo "      attribute:"
      echo "          - selector: h1"
      echo "            name: class"
      echo "            value: snippet-title"
      echo "      replacement:"
      echo "          - selector: div.navheader"
      echo "            content: \"<p>Navigation</p>\""
    done
  } >"$spec"
}

# The sync specification: the navigation header of the first chapter over
# every other page, each page keeping its own title cell.
site_sync_specification() {
  local source=$1 spec=$2
  cat >"$spec" <<EOF
sync:
    - source:
          selector: div.navheader
          path: pages/$source
      destination:
          path: pages
          exclude:
              - pages/$source
          keep:
              - div.navheader th[colspan]
EOF
}

# Every snippet is one h1 element with the class that the cut set.
site_cut_correct() {
  local snippet
  for snippet in "$1"/*.html; do
    head -c 4 "$snippet" | grep -q '^<h1' || return 1
    grep -q 'class="snippet-title"' "$snippet" || return 1
  done
}

# The title cell of a page's navigation header.
site_title_cell() {
  grep -o 'colspan="3"[^>]*>[^<]*' "$1" | head -n 1 || true
}

# The previous and next links of a page's navigation header (the footer has
# links of the same form after them).
site_header_links() {
  grep -o '<a accesskey="[pn]" href="[^"]*"' "$1" | head -n 2 | tr '\n' ' ' || true
}

# Every synced page carries the source's header links and still its own title.
site_sync_correct() {
  local original=$1 synced=$2 source=$3 links page
  links=$(site_header_links "$original/$source")
  for page in "$original"/*.html; do
    page=$(basename "$page")
    [ "$(site_title_cell "$original/$page")" = "$(site_title_cell "$synced/$page")" ] || return 1
    [ "$(site_header_links "$synced/$page")" = "$links" ] || return 1
  done
}

# site_floors PREFIX DIRECTORY WHAT: measures and prints the three floors of
# the pages below DIRECTORY (PREFIX_read_*, PREFIX_parse_*, PREFIX_rewrite_*).
site_floors() {
  local prefix=$1 directory=$2 what=$3
  floor "${prefix}_read" read "$directory" &&
    floor "${prefix}_parse" parse "$directory" &&
    rewrite_floor "${prefix}_rewrite" "$WORK/site/floor-output" "$directory" || return 1
  local read_ns="${prefix}_read_ns" parse_ns="${prefix}_parse_ns" rewrite_ns="${prefix}_rewrite_ns"
  local read_kb="${prefix}_read_kb" parse_kb="${prefix}_parse_kb" rewrite_kb="${prefix}_rewrite_kb"
  local largest="${prefix}_read_largest"
  site_row "floor: read $what" "${!read_ns}" "$prefix" "${!read_kb}"
  site_row "floor: parse+serialise $what" "${!parse_ns}" "$prefix" "${!parse_kb}" \
    "$(site_tree_memory "${!parse_kb}" "${!read_kb}" "${!largest}")"
  site_row "floor: ... and write $what" "${!rewrite_ns}" "$prefix" "${!rewrite_kb}"
}

# site_row LABEL NS PREFIX PEAK_KB [EXTRA]: a row against the floors PREFIX.
site_row() {
  local read_ns="${3}_read_ns" parse_ns="${3}_parse_ns" rewrite_ns="${3}_rewrite_ns"
  row "$1" "$2" "${!read_ns}" "${!parse_ns}" "${!rewrite_ns}" "$4" "${5:-}"
}

# site_command_row LABEL NS PREFIX PEAK_KB DATA_FILE [CHECK [LARGEST]]: a
# command's row, with its peak memory above start-up next to the bound of
# three times the largest page (LARGEST bytes, default the largest file of
# the floors PREFIX) plus the data (or specification) file, and as a multiple
# of what parsing and serialising the same files adds to reading them (the
# floor's tree and output at its peak); with CHECK, the
# memory bound and the ratio against the parse floor are recorded as targets
# (CHECK is "what|ratio limit").
site_command_row() {
  local largest="${3}_read_largest" parse_ns="${3}_parse_ns" parse_kb="${3}_parse_kb" read_kb="${3}_read_kb"
  local above bound floor
  above=$(($4 > START_KB ? $4 - START_KB : 0))
  bound=$(((3 * ${7:-${!largest}} + $(file_size "$5")) / 1024))
  floor=$((${!parse_kb} > ${!read_kb} ? ${!parse_kb} - ${!read_kb} : 1))
  site_row "$1" "$2" "$3" "$4" "$(mib_kb "$above") / $(mib_kb "$bound"), $(awk -v a="$above" -v f="$floor" \
    'BEGIN { printf "%.1fx", a / f }') the tree"
  [ -n "${6:-}" ] || return 0
  local what=${6%|*} limit=${6#*|}
  check "$what / parse floor of its $3" "$(ratio "$2" "${!parse_ns}")" "$limit" "x"
  check "peak memory above start-up, $what" "$(awk -v k="$above" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$bound" 'BEGIN { printf "%.1f", k / 1024 }')" " MiB"
}

site_language() {
  local lang=$1
  local root="$WORK/site"
  local pages="$root/pages/$lang" templates="$root/templates/$lang" data="$root/data/$lang"
  local generated="$root/generated/$lang" logs="$root/logs"
  mkdir -p "$pages" "$logs"
  cp "$SITE_SOURCE"/*."$lang".html "$pages"/

  local count bytes largest
  count=$(count_files "$pages" '*.html')
  bytes=$(find "$pages" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  largest=$(find "$pages" -type f -printf '%s\n' | sort -n | tail -n 1)
  printf '\n   Debian Reference (%s): %d pages, %s, largest page %s\n' "$lang" "$count" \
    "$(mib_bytes "$bytes")" "$(mib_bytes "$largest")"
  table_head "above start-up / memory bound, x floor tree"
  if ! site_floors pages "$pages" pages; then
    fail_step "floors ($lang)"
    return
  fi

  # template prepare
  local datafile="$data/$lang.yaml"
  if ! measure prepare --log "$logs/prepare-$lang.log" --before "rm -rf '$templates' '$data' && mkdir -p '$data'" \
    -- "$ZARN" template prepare -i "$pages" -o "$templates" -d "$datafile"; then
    fail_step "template prepare ($lang), log: $logs/prepare-$lang.log"
    return
  fi
  if [ "$(count_files "$templates" '*.html')" -ne "$count" ] || [ ! -s "$datafile" ]; then
    fail_step "template prepare ($lang) wrote $(count_files "$templates" '*.html') of $count templates"
    return
  fi
  # The templates are the largest pages prepare holds (the page it writes).
  local largest_template
  largest_template=$(find "$templates" -type f -name '*.html' -printf '%s\n' | sort -n | tail -n 1)
  site_command_row "template prepare" "$prepare_ns" pages "$prepare_kb" "$datafile" "template prepare ($lang)|2.5" \
    "$largest_template"

  site_translate "$lang" "$templates" "$datafile" "$root/translate/$lang" "$logs"

  # html generate, against the floors of its templates
  if ! site_floors templates "$templates" templates; then
    fail_step "template floors ($lang)"
    return
  fi
  if measure generate --log "$logs/generate-$lang.log" --before "rm -rf '$generated'" \
    -- "$ZARN" html generate -i "$templates/" -d "$data" -o "$generated"; then
    if [ "$(count_files "$generated" '*.html')" -ne "$count" ]; then
      fail_step "html generate ($lang) wrote $(count_files "$generated" '*.html') of $count pages"
    else
      site_command_row "html generate (x templates)" "$generate_ns" templates "$generate_kb" "$datafile" \
        "html generate ($lang)|1.5"
    fi
  else
    fail_step "html generate ($lang), log: $logs/generate-$lang.log"
  fi

  # html cut: the first h1 of every page
  local cut="$root/cut/$lang"
  mkdir -p "$cut"
  site_cut_specification "$pages" "$cut/snippets.yaml"
  if measure cut --log "$logs/cut-$lang.log" --before "rm -rf '$cut/snippets' && mkdir -p '$cut/snippets'" \
    -- "$ZARN" html cut -s "$cut/snippets.yaml"; then
    if [ "$(count_files "$cut/snippets" '*.html')" -ne "$count" ] || ! site_cut_correct "$cut/snippets"; then
      fail_step "html cut ($lang) did not write one h1 snippet per page"
    else
      site_command_row "html cut (x pages)" "$cut_ns" pages "$cut_kb" "$cut/snippets.yaml"
    fi
  else
    fail_step "html cut ($lang), log: $logs/cut-$lang.log"
  fi

  # html sync: the first chapter's navigation header over the other pages
  local sync="$root/sync/$lang" source
  source=$(site_first_page "$pages" "$lang")
  mkdir -p "$sync"
  site_sync_specification "$source" "$sync/sync.yaml"
  if measure sync --log "$logs/sync-$lang.log" --before "rm -rf '$sync/pages' && cp -r '$pages' '$sync/pages'" \
    -- "$ZARN" html sync -s "$sync/sync.yaml"; then
    if ! site_sync_correct "$pages" "$sync/pages" "$source"; then
      fail_step "html sync ($lang): a page lacks the shared header or lost its own title"
    else
      site_command_row "html sync (x pages)" "$sync_ns" pages "$sync_kb" "$sync/sync.yaml"
    fi
  else
    fail_step "html sync ($lang), log: $logs/sync-$lang.log"
  fi
}

# site_translate LANG TEMPLATES DATA_FILE DIRECTORY LOGS: translate extract
# and translate apply (two languages, pseudo-translated PO files) against
# template prepare of the same pages, which they must undercut.
site_translate() {
  local lang=$1 templates=$2 datafile=$3 directory=$4 logs=$5
  if ! command -v msgmerge >/dev/null || ! command -v msgen >/dev/null; then
    note "gettext's msgmerge or msgen is missing: translate extract and apply skipped"
    return
  fi
  rm -rf "$directory" && mkdir -p "$directory"
  if ! measure extract --log "$logs/extract-$lang.log" \
    -- "$ZARN" translate extract -d "$datafile" -o "$directory/site.pot"; then
    fail_step "translate extract ($lang), log: $logs/extract-$lang.log"
    return
  fi
  site_command_row "translate extract" "$extract_ns" pages "$extract_kb" "$datafile"
  check "translate extract / template prepare ($lang)" "$(ratio "$extract_ns" "$prepare_ns")" 1 "x"
  local other po
  if ! "$ZARN" translate update -t "$directory/site.pot" -p "$directory/po" -l xx,yy >"$logs/update-$lang.log" 2>&1; then
    fail_step "translate update ($lang), log: $logs/update-$lang.log"
    return
  fi
  for other in xx yy; do
    po="$directory/po/$other.po"
    # Every message but the header (up to the first blank line) as "xx:" and its source.
    { msgen "$po" | sed -e "1,/^\$/!s/^msgstr \"/msgstr \"$other:/" >"$po.new" && mv "$po.new" "$po"; } || {
      fail_step "pseudo-translation of $po"
      return
    }
  done
  if ! measure apply --log "$logs/apply-$lang.log" --before "rm -rf '$directory/data'" \
    -- "$ZARN" translate apply -d "$datafile" -p "$directory/po" -o "$directory/data"; then
    fail_step "translate apply ($lang), log: $logs/apply-$lang.log"
    return
  fi
  site_command_row "translate apply (2 languages)" "$apply_ns" pages "$apply_kb" "$datafile"
  check "translate apply, 2 languages / template prepare ($lang)" "$(ratio "$apply_ns" "$prepare_ns")" 1 "x"
}

# The memory that parsing and serialising add to reading (the tree and the
# output of the largest page, at the peak), against that page's size.
site_tree_memory() {
  awk -v parse="$1" -v read="$2" -v largest="$3" 'BEGIN {
    tree = parse > read ? parse - read : 0
    printf "parse adds %.1f MiB = %.1fx the largest page", tree / 1024, tree * 1024 / largest }'
}

run_site() {
  section "End to end: the Debian Reference (median of $RUNS runs; ratios against floors on the same files)"
  site_install
  local available=() lang
  for lang in "${SITE_LANGUAGES[@]}"; do
    if compgen -G "$SITE_SOURCE/*.$lang.html" >/dev/null; then
      available+=("$lang")
    else
      note "no pages for $lang in $SITE_SOURCE: skipped"
    fi
  done
  if [ ${#available[@]} -eq 0 ]; then
    note "no language of the Debian Reference is installed: end-to-end part skipped"
    return
  fi
  rm -rf "$WORK/site"
  for lang in "${available[@]}"; do
    site_language "$lang"
  done
}
