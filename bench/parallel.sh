# The parallel part of the benchmark suite (sourced by scripts/bench; needs
# bench/lib.sh, bench/site.sh, ZARN, TOOLS, RUNS, WORK and JOBS): every
# installed language of the Debian Reference as one site, prepared and
# generated with one job (ZARN_JOBS=1) and with one job per core, and
# prepare's log to a terminal against its log to a file.
# The NAME_ns figures are set by measure (bench/lib.sh).
# shellcheck disable=SC2154

# The speed-up wanted from JOBS cores: 1.7 on two, 6 from eight on, and in
# between on the line through those two.
parallel_target() {
  awk -v n="$1" 'BEGIN {
    if (n < 2) { print "-"; exit }
    if (n >= 8) { print "6.0"; exit }
    printf "%.1f", 1.7 + (n - 2) * (6.0 - 1.7) / 6 }'
}

# check_speedup WHAT SPEED-UP [CORES]: records a speed-up target for CORES
# cores (default JOBS).
check_speedup() {
  local what=$1 speedup=$2 cores=${3:-$JOBS} wanted verdict
  wanted=$(parallel_target "$cores")
  [ "$wanted" = "-" ] && return 0
  verdict=$(awk -v s="$speedup" -v w="$wanted" 'BEGIN { print (s >= w) ? "PASS" : "MISS" }')
  TARGETS+=("$what on $cores cores|${speedup}x|at least ${wanted}x|$verdict")
}

run_parallel() {
  section "Parallel: the Debian Reference as one site, one job against $JOBS ($RUNS rounds by turns; speed-ups: the median of the rounds' ratios)"
  local root="$WORK/parallel" lang
  rm -rf "$root"
  mkdir -p "$root/pages" "$root/logs"
  for lang in "${SITE_LANGUAGES[@]}" ja zh-cn es it pt; do
    compgen -G "$SITE_SOURCE/*.$lang.html" >/dev/null && cp "$SITE_SOURCE"/*."$lang".html "$root/pages/"
  done
  local count
  count=$(count_files "$root/pages" '*.html')
  if [ "$count" -eq 0 ]; then
    note "no language of the Debian Reference is installed: parallel part skipped"
    return
  fi
  note "$count pages, $(mib_bytes "$(find "$root/pages" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')"), $JOBS cores"
  printf '   %-44s %10s %10s %9s\n' "" "1 job" "$JOBS jobs" "speed-up"

  local templates="$root/templates" data="$root/data" generated="$root/generated"
  # Each pair of runs by turns (alternate), the speed-up the median of the
  # rounds' ratios. NAME is prepare_JOBS or generate_JOBS, CPUS what
  # taskset gets (empty: every core).
  parallel_prepare_run() {
    local name=$1 jobs=${1##*_}
    ZARN_JOBS=$jobs measure "$@" --log "$root/logs/$name.log" \
      --before "rm -rf '$templates' '$data' && mkdir -p '$data'" \
      -- ${cpus:+taskset -c "$cpus"} "$ZARN" template prepare -i "$root/pages" -o "$templates" -d "$data/site.yaml"
  }
  parallel_generate_run() {
    local name=$1 jobs=${1##*_}
    ZARN_JOBS=$jobs measure "$@" --log "$root/logs/$name.log" \
      --before "rm -rf '$generated'" -- ${cpus:+taskset -c "$cpus"} "$ZARN" html generate -i "$templates/" -d "$data" -o "$generated"
  }
  local cpus=""
  if ! alternate prepare_1 "prepare_$JOBS" parallel_prepare_run parallel_prepare_run; then
    fail_step "template prepare with 1 and $JOBS jobs, logs: $root/logs/prepare_*.log"
    return
  fi
  local serial_prepare="prepare_1_ns" parallel_prepare="prepare_${JOBS}_ns" prepare_speedup="prepare_1_per_prepare_${JOBS}"
  printf '   %-44s %10s %10s %8sx\n' "template prepare" "$(ms "${!serial_prepare}")" "$(ms "${!parallel_prepare}")" \
    "${!prepare_speedup}"
  check_speedup "template prepare, $JOBS jobs against 1" "${!prepare_speedup}"
  # The serial run against the parse floor of the same pages, the whole
  # site at once, by turns (the floor's tool, then prepare with one job).
  parallel_floor_run() {
    local name=$1
    shift
    measure "$name" "$@" -- "$TOOLS/zarn_floor" parse "$root/pages"
  }
  if alternate site_floor turns_1 parallel_floor_run parallel_prepare_run; then
    printf '   %-44s %10s %10s %8sx\n' "floor: parse+serialise / prepare, 1 job" "$(ms "$site_floor_ns")" \
      "$(ms "$turns_1_ns")" "$turns_1_per_site_floor"
    check "template prepare, 1 job, the whole site / parse floor" "$turns_1_per_site_floor" 2.5 "x"
  fi

  if ! alternate generate_1 "generate_$JOBS" parallel_generate_run parallel_generate_run; then
    fail_step "html generate with 1 and $JOBS jobs, logs: $root/logs/generate_*.log"
    return
  fi
  if [ "$(count_files "$generated" '*.html')" -ne "$count" ]; then
    fail_step "html generate wrote $(count_files "$generated" '*.html') of $count pages"
  fi
  local serial_generate="generate_1_ns" parallel_generate="generate_${JOBS}_ns" generate_speedup="generate_1_per_generate_${JOBS}"
  printf '   %-44s %10s %10s %8sx\n' "html generate" "$(ms "${!serial_generate}")" \
    "$(ms "${!parallel_generate}")" "${!generate_speedup}"
  check_speedup "html generate, $JOBS jobs against 1" "${!generate_speedup}"

  # What the machine gives work that shares nothing: as many serial runs
  # as there are cores, side by side, each into a directory of its own. The
  # ceiling is how much faster that does the work of one serial run each.
  local copies="$root/copies" copy_command
  copy_command="for i in \$(seq $JOBS); do ZARN_JOBS=1 '$ZARN' html generate -i '$templates/' -d '$data' -o '$copies/'\$i >/dev/null 2>&1 & done; wait"
  if measure side_by_side --before "rm -rf '$copies'" -- bash -c "$copy_command"; then
    local ceiling
    ceiling=$(awk -v one="${!serial_generate}" -v all="$side_by_side_ns" -v n="$JOBS" 'BEGIN { printf "%.2f", one * n / all }')
    printf '   %-44s %10s %10s %8sx\n' "$JOBS serial generates side by side" "" "$(ms "$side_by_side_ns")" "$ceiling"
    note "the machine's ceiling for $JOBS jobs: ${ceiling}x; html generate reaches $(awk -v a="${!generate_speedup}" -v c="$ceiling" 'BEGIN { printf "%.0f", 100 * a / c }') % of it"
  fi
  rm -rf "$copies"

  # Two of the cores, as a small machine has them: one job on one of them
  # against two jobs on both.
  if [ "$JOBS" -gt 2 ] && command -v taskset >/dev/null; then
    printf '   %-44s %10s %10s %9s\n' "on 2 of the cores (taskset)" "1 job" "2 jobs" "speed-up"
    # One job on one of the two cores, two on both.
    two_cores_run() {
      local run=$1 name=$2
      [ "${name##*_}" = 1 ] && cpus=0 || cpus="0,1"
      "$run" "${@:2}"
    }
    two_prepare_run() { two_cores_run parallel_prepare_run "$@"; }
    two_generate_run() { two_cores_run parallel_generate_run "$@"; }
    alternate prepare_1 prepare_2 two_prepare_run two_prepare_run &&
      alternate generate_1 generate_2 two_generate_run two_generate_run || {
      fail_step "the runs on two cores"
      return
    }
    cpus=""
    printf '   %-44s %10s %10s %8sx\n' "template prepare" "$(ms "$prepare_1_ns")" "$(ms "$prepare_2_ns")" \
      "$prepare_1_per_prepare_2"
    check_speedup "template prepare, 2 jobs against 1" "$prepare_1_per_prepare_2" 2
    printf '   %-44s %10s %10s %8sx\n' "html generate" "$(ms "$generate_1_ns")" "$(ms "$generate_2_ns")" \
      "$generate_1_per_generate_2"
    check_speedup "html generate, 2 jobs against 1" "$generate_1_per_generate_2" 2
  fi

  # The log to a terminal: script(1) gives prepare a pseudo-terminal for
  # standard error; the same with standard error sent to a file is the floor.
  if ! command -v script >/dev/null; then
    note "no script(1) here: the terminal figure is left out"
    return
  fi
  local command="'$ZARN' template prepare -i '$root/pages' -o '$templates' -d '$data/site.yaml' >/dev/null"
  if ZARN_JOBS=1 measure to_file --before "rm -rf '$templates' '$data' && mkdir -p '$data'" \
    -- script -qec "$command 2>'$root/logs/prepare-file.log'" /dev/null &&
    ZARN_JOBS=1 measure to_terminal --before "rm -rf '$templates' '$data' && mkdir -p '$data'" \
      -- script -qec "$command" /dev/null; then
    printf '   %-44s %10s %10s %8sx\n' "prepare, 1 job: log to a file / a terminal" "$(ms "$to_file_ns")" \
      "$(ms "$to_terminal_ns")" "$(ratio "$to_terminal_ns" "$to_file_ns")"
    check "template prepare, log to a terminal / to a file" "$(ratio "$to_terminal_ns" "$to_file_ns")" 1.5 "x"
    # The terminal's own cost: the same lines, coloured as a terminal gets
    # them, written by cat into the same kind of pseudo-terminal.
    local coloured="$root/logs/prepare-terminal.log"
    rm -rf "$templates" "$data" && mkdir -p "$data"
    if script -qec "$command" /dev/null >"$coloured" &&
      measure terminal_floor -- script -qec "cat '$coloured' >&2" /dev/null; then
      printf '   %-44s %10s %10s %8sx\n' "the same lines by cat: to a terminal / prepare" \
        "$(ms "$terminal_floor_ns")" "$(ms "$to_terminal_ns")" "$(ratio "$to_terminal_ns" "$terminal_floor_ns")"
      note "a terminal takes $(mib_bytes "$(wc -c <"$coloured")") of log lines in $(ms "$terminal_floor_ns") by itself"
    fi
  else
    fail_step "template prepare under script(1)"
  fi
}
