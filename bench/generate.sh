# The generate part of the benchmark suite: `html generate` on its own, one
# page at a time (ZARN_JOBS=1), against the parse + serialise floor of its
# templates, on the Debian Reference in five languages as one site and with
# one language's templates rendered for five data files, and the time per
# page of synthetic sites of 1,000 and 50,000 pages (sourced by
# scripts/bench; needs bench/lib.sh, bench/site.sh, ZARN, TOOLS, WORK,
# START_NS and START_KB).
# The NAME_ns and NAME_kb figures are set by measure and floor (bench/lib.sh).
# shellcheck disable=SC2154

GENERATE_LANGUAGES=(en de fr ja zh-cn)
GENERATE_SCALE_PAGES=(1000 50000)
GENERATE_SCALE_TEXTS=20

# generate_site NAME LABEL PAGES COPIES: prepares the pages below PAGES once,
# renders them for COPIES data files (the prepared one and copies exporting
# to directories of their own) and prints generate against the floor of
# parsing and serialising the templates COPIES times.
generate_site() {
  local name=$1 label=$2 pages=$3 copies=$4
  local dir="$WORK/generate/$name"
  rm -rf "$dir"
  mkdir -p "$dir/data"
  if ! "$ZARN" template prepare -i "$pages" -o "$dir/templates" -d "$dir/data/site.yaml" >/dev/null 2>&1; then
    fail_step "template prepare of $label"
    return
  fi
  local copy floor_paths=()
  for ((copy = 1; copy < copies; copy++)); do
    sed -e "s|^    export: |    export: copy$copy/|" "$dir/data/site.yaml" >"$dir/data/copy$copy.yaml"
  done
  for ((copy = 0; copy < copies; copy++)); do floor_paths+=("$dir/templates"); done
  local count
  count=$(count_files "$dir/templates" '*.html')
  # The floor and generate by turns, each ratio taken within one round.
  generate_floor_run() { measure "$@" -- "$TOOLS/zarn_floor" parse "${floor_paths[@]}"; }
  generate_site_run() {
    measure "$@" --log "$dir/generate.log" --before "rm -rf '$dir/generated'" \
      -- "$ZARN" html generate -i "$dir/templates/" -d "$dir/data" -o "$dir/generated"
  }
  if ! alternate "${name}_floor" "${name}_generate" generate_floor_run generate_site_run; then
    fail_step "html generate of $label or its parse floor, log: $dir/generate.log"
    return
  fi
  local floor_ns="${name}_floor_ns" floor_kb="${name}_floor_kb" per_floor="${name}_generate_per_${name}_floor"
  if [ "$(count_files "$dir/generated" '*.html')" -ne $((count * copies)) ]; then
    fail_step "html generate of $label wrote $(count_files "$dir/generated" '*.html') of $((count * copies)) pages"
    return
  fi
  local generate_ns="${name}_generate_ns" generate_kb="${name}_generate_kb"
  printf '   %-52s %10s  %10s  peak RSS %s (floor %s)\n' "$label, $((count * copies)) pages" \
    "$(ms "${!generate_ns}")" "${!per_floor} x floor" \
    "$(mib_kb "${!generate_kb}")" "$(mib_kb "${!floor_kb}")"
  printf '   %-52s %10s  (target at most 1.5 x)\n' "   floor: parse + serialise the templates" "$(ms "${!floor_ns}")"
  check "html generate serial / parse floor, $label" "${!per_floor}" 1.5 "x"
}

# generate_scale PAGES: sets GENERATE_PER_PAGE[PAGES] (ns per page, net of
# start-up) and prints the row.
declare -A GENERATE_PER_PAGE
generate_scale() {
  local pages=$1 dir="$WORK/generate/scale-$1"
  rm -rf "$dir"
  mkdir -p "$dir/data"
  if ! "$TOOLS/zarn_synth" "$pages" "$GENERATE_SCALE_TEXTS" "$dir/pages" >/dev/null ||
    ! "$ZARN" template prepare -i "$dir/pages" -o "$dir/templates" -d "$dir/data/site.yaml" >/dev/null 2>&1; then
    fail_step "synthetic site of $pages pages"
    return
  fi
  rm -rf "$dir/pages"
  if ! measure scale --runs 3 --warmup 1 --log "$dir/generate.log" --before "rm -rf '$dir/generated'" \
    -- "$ZARN" html generate -i "$dir/templates/" -d "$dir/data" -o "$dir/generated"; then
    fail_step "html generate of $pages synthetic pages, log: $dir/generate.log"
    return
  fi
  GENERATE_PER_PAGE[$pages]=$(awk -v ns="$scale_ns" -v s="$START_NS" -v n="$pages" 'BEGIN { printf "%.0f", (ns - s) / n }')
  printf '   %-52s %10s  %10s per page  peak RSS %s, data file %s\n' "synthetic site, $pages pages" \
    "$(ms "$scale_ns")" "$(us "${GENERATE_PER_PAGE[$pages]}")" "$(mib_kb "$scale_kb")" \
    "$(mib_bytes "$(file_size "$dir/data/site.yaml")")"
  rm -rf "$dir/generated"
}

run_generate() {
  local -x ZARN_JOBS=1
  section "html generate, serial (ZARN_JOBS=1; $RUNS runs by turns with the floor, medians and the median ratio)"
  local pages="$WORK/generate/reference-pages" lang found=()
  rm -rf "$WORK/generate"
  mkdir -p "$pages"
  for lang in "${GENERATE_LANGUAGES[@]}"; do
    if compgen -G "$SITE_SOURCE/*.$lang.html" >/dev/null; then
      cp "$SITE_SOURCE"/*."$lang".html "$pages/"
      found+=("$lang")
    fi
  done
  if [ ${#found[@]} -gt 0 ]; then
    generate_site reference "Debian Reference (${found[*]}) as one site" "$pages" 1
    local english="$WORK/generate/reference-en-pages"
    mkdir -p "$english"
    if compgen -G "$SITE_SOURCE/*.en.html" >/dev/null; then
      cp "$SITE_SOURCE"/*.en.html "$english/"
      generate_site reference_en "Debian Reference (en) for 5 data files" "$english" 5
    fi
  else
    note "no language of the Debian Reference is installed: skipped"
  fi

  local size
  for size in "${GENERATE_SCALE_PAGES[@]}"; do generate_scale "$size"; done
  local small=${GENERATE_PER_PAGE[${GENERATE_SCALE_PAGES[0]}]:-} large=${GENERATE_PER_PAGE[${GENERATE_SCALE_PAGES[-1]}]:-}
  if [ -n "$small" ] && [ -n "$large" ]; then
    local growth
    growth=$(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.1f", (a / b - 1) * 100 }')
    printf '   %-52s %10s  (target at most 5 %%)\n' "time per page, ${GENERATE_SCALE_PAGES[-1]} against ${GENERATE_SCALE_PAGES[0]} pages" "$growth %"
    check "html generate time per page, ${GENERATE_SCALE_PAGES[-1]} against ${GENERATE_SCALE_PAGES[0]} pages" "$growth" 5 " %"
  fi
}
