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

# check_speedup WHAT SERIAL_NS PARALLEL_NS [CORES]: records a speed-up
# target for CORES cores (default JOBS).
check_speedup() {
  local what=$1 cores=${4:-$JOBS} speedup wanted verdict
  speedup=$(ratio "$2" "$3")
  wanted=$(parallel_target "$cores")
  [ "$wanted" = "-" ] && return 0
  verdict=$(awk -v s="$speedup" -v w="$wanted" 'BEGIN { print (s >= w) ? "PASS" : "MISS" }')
  TARGETS+=("$what on $cores cores|${speedup}x|at least ${wanted}x|$verdict")
}

run_parallel() {
  section "Parallel: the Debian Reference as one site, one job against $JOBS (median of $RUNS runs)"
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
  local jobs
  for jobs in 1 "$JOBS"; do
    if ! ZARN_JOBS=$jobs measure "prepare_$jobs" --log "$root/logs/prepare-$jobs.log" \
      --before "rm -rf '$templates' '$data' && mkdir -p '$data'" \
      -- "$ZARN" template prepare -i "$root/pages" -o "$templates" -d "$data/site.yaml"; then
      fail_step "template prepare with $jobs jobs, log: $root/logs/prepare-$jobs.log"
      return
    fi
  done
  local serial_prepare="prepare_1_ns" parallel_prepare="prepare_${JOBS}_ns"
  printf '   %-44s %10s %10s %8sx\n' "template prepare" "$(ms "${!serial_prepare}")" "$(ms "${!parallel_prepare}")" \
    "$(ratio "${!serial_prepare}" "${!parallel_prepare}")"
  check_speedup "template prepare, $JOBS jobs against 1" "${!serial_prepare}" "${!parallel_prepare}"

  for jobs in 1 "$JOBS"; do
    if ! ZARN_JOBS=$jobs measure "generate_$jobs" --log "$root/logs/generate-$jobs.log" \
      --before "rm -rf '$generated'" -- "$ZARN" html generate -i "$templates/" -d "$data" -o "$generated"; then
      fail_step "html generate with $jobs jobs, log: $root/logs/generate-$jobs.log"
      return
    fi
  done
  if [ "$(count_files "$generated" '*.html')" -ne "$count" ]; then
    fail_step "html generate wrote $(count_files "$generated" '*.html') of $count pages"
  fi
  local serial_generate="generate_1_ns" parallel_generate="generate_${JOBS}_ns"
  printf '   %-44s %10s %10s %8sx\n' "html generate" "$(ms "${!serial_generate}")" \
    "$(ms "${!parallel_generate}")" "$(ratio "${!serial_generate}" "${!parallel_generate}")"
  check_speedup "html generate, $JOBS jobs against 1" "${!serial_generate}" "${!parallel_generate}"

  # What the machine gives work that shares nothing: as many serial runs
  # as there are cores, side by side, each into a directory of its own. The
  # ceiling is how much faster that does the work of one serial run each.
  local copies="$root/copies" copy_command
  copy_command="for i in \$(seq $JOBS); do ZARN_JOBS=1 '$ZARN' html generate -i '$templates/' -d '$data' -o '$copies/'\$i >/dev/null 2>&1 & done; wait"
  if measure side_by_side --before "rm -rf '$copies'" -- bash -c "$copy_command"; then
    local ceiling
    ceiling=$(awk -v one="${!serial_generate}" -v all="$side_by_side_ns" -v n="$JOBS" 'BEGIN { printf "%.2f", one * n / all }')
    printf '   %-44s %10s %10s %8sx\n' "$JOBS serial generates side by side" "" "$(ms "$side_by_side_ns")" "$ceiling"
    note "the machine's ceiling for $JOBS jobs: ${ceiling}x; html generate reaches $(awk -v a="$(ratio "${!serial_generate}" "${!parallel_generate}")" -v c="$ceiling" 'BEGIN { printf "%.0f", 100 * a / c }') % of it"
  fi
  rm -rf "$copies"

  # Two of the cores, as a small machine has them: one job on one of them
  # against two jobs on both.
  if [ "$JOBS" -gt 2 ] && command -v taskset >/dev/null; then
    printf '   %-44s %10s %10s %9s\n' "on 2 of the cores (taskset)" "1 job" "2 jobs" "speed-up"
    ZARN_JOBS=1 measure two_prepare_1 --before "rm -rf '$templates' '$data' && mkdir -p '$data'" \
      -- taskset -c 0 "$ZARN" template prepare -i "$root/pages" -o "$templates" -d "$data/site.yaml" &&
      ZARN_JOBS=2 measure two_prepare_2 --before "rm -rf '$templates' '$data' && mkdir -p '$data'" \
        -- taskset -c 0,1 "$ZARN" template prepare -i "$root/pages" -o "$templates" -d "$data/site.yaml" &&
      ZARN_JOBS=1 measure two_generate_1 --before "rm -rf '$generated'" \
        -- taskset -c 0 "$ZARN" html generate -i "$templates/" -d "$data" -o "$generated" &&
      ZARN_JOBS=2 measure two_generate_2 --before "rm -rf '$generated'" \
        -- taskset -c 0,1 "$ZARN" html generate -i "$templates/" -d "$data" -o "$generated" || {
      fail_step "the runs on two cores"
      return
    }
    printf '   %-44s %10s %10s %8sx\n' "template prepare" "$(ms "$two_prepare_1_ns")" "$(ms "$two_prepare_2_ns")" \
      "$(ratio "$two_prepare_1_ns" "$two_prepare_2_ns")"
    check_speedup "template prepare, 2 jobs against 1" "$two_prepare_1_ns" "$two_prepare_2_ns" 2
    printf '   %-44s %10s %10s %8sx\n' "html generate" "$(ms "$two_generate_1_ns")" "$(ms "$two_generate_2_ns")" \
      "$(ratio "$two_generate_1_ns" "$two_generate_2_ns")"
    check_speedup "html generate, 2 jobs against 1" "$two_generate_1_ns" "$two_generate_2_ns" 2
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
