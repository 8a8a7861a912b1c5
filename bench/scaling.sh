# The scaling part of the benchmark suite: synthetic sites of more and more
# pages, and pages of more and more texts, through template prepare and
# html generate (sourced by scripts/bench; needs bench/lib.sh, ZARN, TOOLS,
# WORK, START_NS and START_KB).
# The NAME_ns and NAME_kb figures are set by measure (bench/lib.sh).
# shellcheck disable=SC2154

SCALING_PAGES=(100 1000 10000)
SCALING_PAGE_TEXTS=20
SCALING_TEXTS=(1000 10000 100000)
# Fewer runs than elsewhere, and no warm-up (the pages were just written),
# to keep the largest sizes within a few minutes.
SCALING_RUNS=${ZARN_BENCH_SCALING_RUNS:-3}
SCALING_TIMEOUT=${ZARN_BENCH_TIMEOUT:-300}

# Per-unit figures of the last case, by sweep and command, for the spread.
declare -A SCALING_UNIT

# Nanoseconds per unit, net of the start-up time.
scaling_per() {
  awk -v ns="$1" -v s="$START_NS" -v n="$2" 'BEGIN { t = ns - s; if (t < 0) t = 0; printf "%.0f", t / n }'
}

scaling_print() {
  printf '   %-26s %10s %11s %11s   %10s %11s %11s\n' "$@"
}

# scaling_case SWEEP LABEL PAGES TEXTS
scaling_case() {
  local sweep=$1 label=$2 pages=$3 texts=$4
  local dir="$WORK/scaling/$pages-$texts" total=$(($3 * $4))
  rm -rf "$dir"
  if ! "$TOOLS/zarn_synth" "$pages" "$texts" "$dir/pages"; then
    fail_step "synthetic site of $pages pages of $texts texts"
    return
  fi
  local largest
  largest=$(find "$dir/pages" -type f -printf '%s\n' | sort -n | tail -n 1)

  local prepared="-" prepare_page="-" prepare_text="-" generated="-" generate_page="-" generate_text="-"
  if measure prepare --runs "$SCALING_RUNS" --warmup 0 --timeout "$SCALING_TIMEOUT" --log "$dir/prepare.log" \
    --before "rm -rf '$dir/templates' '$dir/data' && mkdir -p '$dir/data'" \
    -- "$ZARN" template prepare -i "$dir/pages" -o "$dir/templates" -d "$dir/data/data.yaml"; then
    local found
    found=$(grep -c '^ *- text: ' "$dir/data/data.yaml" || true)
    if [ "$(count_files "$dir/templates" '*.html')" -ne "$pages" ] || [ "$found" -ne "$total" ]; then
      fail_step "template prepare of $label: $found of $total texts, $(count_files "$dir/templates" '*.html') of $pages templates"
    fi
    prepared=$(ms "$prepare_ns")
    prepare_page=$(scaling_per "$prepare_ns" "$pages")
    prepare_text=$(scaling_per "$prepare_ns" "$total")
    SCALING_UNIT[$sweep-prepare-$pages-$texts]=$([ "$sweep" = pages ] && echo "$prepare_page" || echo "$prepare_text")
    scaling_memory "prepare-$pages-$texts" "template prepare, $label" "$prepare_kb" "$largest" "$(file_size "$dir/data/data.yaml")"

    if measure generate --runs "$SCALING_RUNS" --warmup 0 --timeout "$SCALING_TIMEOUT" --log "$dir/generate.log" \
      --before "rm -rf '$dir/generated'" \
      -- "$ZARN" html generate -i "$dir/templates/" -d "$dir/data" -o "$dir/generated"; then
      if [ "$(count_files "$dir/generated" '*.html')" -ne "$pages" ]; then
        fail_step "html generate of $label wrote $(count_files "$dir/generated" '*.html') of $pages pages"
      fi
      generated=$(ms "$generate_ns")
      generate_page=$(scaling_per "$generate_ns" "$pages")
      generate_text=$(scaling_per "$generate_ns" "$total")
      SCALING_UNIT[$sweep-generate-$pages-$texts]=$([ "$sweep" = pages ] && echo "$generate_page" || echo "$generate_text")
      scaling_memory "generate-$pages-$texts" "html generate, $label" "$generate_kb" "$largest" "$(file_size "$dir/data/data.yaml")"
    else
      fail_step "html generate of $label, log: $dir/generate.log"
    fi
  else
    fail_step "template prepare of $label, log: $dir/prepare.log"
  fi
  [ "$prepare_page" != "-" ] && prepare_page=$(us "$prepare_page") && prepare_text=$(us "$prepare_text")
  [ "$generate_page" != "-" ] && generate_page=$(us "$generate_page") && generate_text=$(us "$generate_text")
  scaling_print "$label" "$prepared" "$prepare_page" "$prepare_text" "$generated" "$generate_page" "$generate_text"
}

SCALING_MEMORY=()
declare -A SCALING_ABOVE SCALING_BOUND

# scaling_memory KEY LABEL PEAK_KB LARGEST_PAGE DATA_FILE_SIZE: the peak
# memory above start-up next to three times the largest page plus the data
# file.
scaling_memory() {
  local above=$(($3 > START_KB ? $3 - START_KB : 0))
  local bound=$(((3 * $4 + $5) / 1024))
  SCALING_MEMORY+=("$(printf '%-46s %10s above start-up, bound %s' "$2" "$(mib_kb "$above")" "$(mib_kb "$bound")")")
  SCALING_ABOVE[$1]=$above
  SCALING_BOUND[$1]=$bound
}

# scaling_memory_check KEY WHAT: records the memory bound of one case.
scaling_memory_check() {
  if [ -z "${SCALING_ABOVE[$1]:-}" ]; then
    TARGETS+=("$2|not measured|-|MISS")
    return
  fi
  check "$2" "$(awk -v k="${SCALING_ABOVE[$1]}" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="${SCALING_BOUND[$1]}" 'BEGIN { printf "%.1f", k / 1024 }')" " MiB"
}

# scaling_spread WHAT SWEEP COMMAND KEY...: the largest per-unit figure over
# the smallest, recorded as a target of at most 1.2.
scaling_spread() {
  local what=$1 sweep=$2 command=$3 key values=()
  shift 3
  for key in "$@"; do
    local value=${SCALING_UNIT[$sweep-$command-$key]:-}
    if [ -z "$value" ]; then
      TARGETS+=("$what|not measured|1.2x|MISS")
      return
    fi
    values+=("$value")
  done
  check "$what" "$(printf '%s\n' "${values[@]}" | awk 'NR == 1 || $1 < lo { lo = $1 } $1 > hi { hi = $1 }
    END { if (lo == 0) print "-"; else printf "%.2f", hi / lo }')" 1.2 "x"
}

run_scaling() {
  section "Scaling: synthetic sites (median of $SCALING_RUNS runs; per page and per text net of the start-up, $(ms "$START_NS"))"
  scaling_print "" "prepare" "per page" "per text" "generate" "per page" "per text"
  local size keys=()
  for size in "${SCALING_PAGES[@]}"; do
    scaling_case pages "$size pages x $SCALING_PAGE_TEXTS texts" "$size" "$SCALING_PAGE_TEXTS"
    keys+=("$size-$SCALING_PAGE_TEXTS")
  done
  scaling_spread "prepare time per page, ${SCALING_PAGES[0]} to ${SCALING_PAGES[-1]} pages (max/min)" pages prepare "${keys[@]}"
  scaling_spread "generate time per page, ${SCALING_PAGES[0]} to ${SCALING_PAGES[-1]} pages (max/min)" pages generate "${keys[@]}"
  local largest="${SCALING_PAGES[-1]}-$SCALING_PAGE_TEXTS"
  scaling_memory_check "prepare-$largest" "peak memory above start-up, prepare of ${SCALING_PAGES[-1]} pages"
  scaling_memory_check "generate-$largest" "peak memory above start-up, generate of ${SCALING_PAGES[-1]} pages"

  keys=()
  for size in "${SCALING_TEXTS[@]}"; do
    scaling_case texts "1 page x $size texts" 1 "$size"
    keys+=("1-$size")
  done
  scaling_spread "prepare time per text, ${SCALING_TEXTS[0]} to ${SCALING_TEXTS[-1]} texts (max/min)" texts prepare "${keys[@]}"
  scaling_spread "generate time per text, ${SCALING_TEXTS[0]} to ${SCALING_TEXTS[-1]} texts (max/min)" texts generate "${keys[@]}"
  scaling_memory_check "prepare-1-${SCALING_TEXTS[-1]}" "peak memory above start-up, prepare of ${SCALING_TEXTS[-1]} texts"
  scaling_memory_check "generate-1-${SCALING_TEXTS[-1]}" "peak memory above start-up, generate of ${SCALING_TEXTS[-1]} texts"

  printf '\n   Peak memory:\n'
  local line
  for line in "${SCALING_MEMORY[@]}"; do
    note "$line"
  done
}
