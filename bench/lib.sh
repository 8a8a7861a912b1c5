# Helpers shared by the parts of the benchmark suite (sourced by
# scripts/bench). Expects ZARN (the zarn binary), TOOLS (the directory of
# zarn_timer, zarn_floor and zarn_synth) and RUNS to be set.

# Target checks collected while the parts run, printed at the end:
# "what|measured|limit|PASS or MISS".
TARGETS=()
# Steps that failed; any makes the suite exit with status 1.
FAILURES=()

section() {
  printf '\n== %s ==\n' "$*"
}

note() {
  printf '   %s\n' "$*"
}

fail_step() {
  FAILURES+=("$1")
  printf '   FAILED: %s\n' "$1"
}

# measure NAME [zarn_timer options...] -- COMMAND...
# Runs COMMAND RUNS times (after one warm-up run) and sets NAME_ns (median
# wall time) and NAME_kb (peak resident memory). Returns 1 when the command
# failed; zarn_timer has then said why.
measure() {
  local name=$1
  shift
  local line
  if ! line=$("$TOOLS/zarn_timer" --runs "$RUNS" "$@"); then
    return 1
  fi
  local ns kb
  ns=$(sed -n 's/.*median_ns=\([0-9]*\).*/\1/p' <<<"$line")
  kb=$(sed -n 's/.*peak_kb=\([0-9]*\).*/\1/p' <<<"$line")
  printf -v "${name}_ns" '%s' "$ns"
  printf -v "${name}_kb" '%s' "$kb"
}

# alternate NAME_A NAME_B FUNCTION_A FUNCTION_B: calls FUNCTION_A NAME_A and
# FUNCTION_B NAME_B by turns, RUNS rounds (the first after one warm-up run
# of each), so that a machine whose speed drifts from one minute to the
# next slows both alike. Each function measures one timed run of its
# command: it passes its arguments (the name and zarn_timer options) on to
# measure. Sets NAME_A_ns and NAME_B_ns (medians), NAME_A_kb and NAME_B_kb
# (the largest peaks), and NAME_B_per_A and NAME_A_per_B: the medians of
# the rounds' ratios. Returns 1 when a run failed.
alternate() {
  local a=$1 b=$2 run_a=$3 run_b=$4 round warmup
  local a_runs=() b_runs=() b_per_a=() a_per_b=() a_kb=0 b_kb=0
  local a_ns_name="${a}_ns" b_ns_name="${b}_ns" a_kb_name="${a}_kb" b_kb_name="${b}_kb"
  for ((round = 0; round < RUNS; round++)); do
    warmup=$((round == 0 ? 1 : 0))
    RUNS=1 "$run_a" "$a" --warmup "$warmup" || return 1
    RUNS=1 "$run_b" "$b" --warmup "$warmup" || return 1
    a_runs+=("${!a_ns_name}")
    b_runs+=("${!b_ns_name}")
    b_per_a+=("$(awk -v x="${!b_ns_name}" -v y="${!a_ns_name}" 'BEGIN { printf "%.6f", x / y }')")
    a_per_b+=("$(awk -v x="${!a_ns_name}" -v y="${!b_ns_name}" 'BEGIN { printf "%.6f", x / y }')")
    [ "${!a_kb_name}" -gt "$a_kb" ] && a_kb=${!a_kb_name}
    [ "${!b_kb_name}" -gt "$b_kb" ] && b_kb=${!b_kb_name}
  done
  printf -v "$a_ns_name" '%.0f' "$(median "${a_runs[@]}")"
  printf -v "$b_ns_name" '%.0f' "$(median "${b_runs[@]}")"
  printf -v "$a_kb_name" '%s' "$a_kb"
  printf -v "$b_kb_name" '%s' "$b_kb"
  printf -v "${b}_per_${a}" '%.2f' "$(median "${b_per_a[@]}")"
  printf -v "${a}_per_${b}" '%.2f' "$(median "${a_per_b[@]}")"
}

# median NUMBER...: the middle one, or the mean of the middle two.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) printf "%.6f", v[(NR + 1) / 2]; else printf "%.6f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }' |
    sed -e 's/\.\?0*$//'
}

# floor NAME read|parse PATH...: the floor of reading, or of parsing and
# serialising, the pages below PATH; sets NAME_ns, NAME_kb, NAME_pages,
# NAME_bytes and NAME_largest.
floor() {
  local name=$1 mode=$2
  shift 2
  measure "$name" -- "$TOOLS/zarn_floor" "$mode" "$@" || return 1
  local line
  line=$("$TOOLS/zarn_floor" "$mode" "$@") || return 1
  printf -v "${name}_pages" '%s' "$(sed -n 's/.*pages=\([0-9]*\).*/\1/p' <<<"$line")"
  printf -v "${name}_bytes" '%s' "$(sed -n 's/.*bytes=\([0-9]*\).*/\1/p' <<<"$line")"
  printf -v "${name}_largest" '%s' "$(sed -n 's/.*largest=\([0-9]*\).*/\1/p' <<<"$line")"
}

# rewrite_floor NAME DIRECTORY PATH...: the floor of parsing, serialising
# and writing the pages below PATH into DIRECTORY (emptied before each run);
# sets NAME_ns and NAME_kb.
rewrite_floor() {
  local name=$1 directory=$2
  shift 2
  measure "$name" --before "rm -rf '$directory'" -- "$TOOLS/zarn_floor" rewrite "$directory" "$@"
}

# Formatting: durations from nanoseconds, sizes from kilobytes or bytes.
ms() {
  awk -v ns="$1" 'BEGIN {
    if (ns < 10e6) printf "%.2f ms", ns / 1e6
    else if (ns < 1e9) printf "%.1f ms", ns / 1e6
    else printf "%.2f s", ns / 1e9 }'
}

# A per-unit time: microseconds below a millisecond, else milliseconds.
us() {
  awk -v ns="$1" 'BEGIN { if (ns < 1e6) printf "%.2f us", ns / 1e3; else printf "%.2f ms", ns / 1e6 }'
}

mib_kb() {
  awk -v kb="$1" 'BEGIN { printf "%.1f MiB", kb / 1024 }'
}

mib_bytes() {
  awk -v b="$1" 'BEGIN { printf "%.2f MiB", b / 1048576 }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'
}

# check WHAT VALUE LIMIT UNIT: records a target that VALUE must not exceed.
check() {
  local what=$1 value=$2 limit=$3 unit=$4 verdict
  verdict=$(awk -v v="$value" -v l="$limit" 'BEGIN { print (v <= l) ? "PASS" : "MISS" }')
  TARGETS+=("$what|$value$unit|at most $limit$unit|$verdict")
}

file_size() {
  stat -c %s "$1"
}

count_files() {
  find "$1" -type f -name "${2:-*}" | wc -l
}

# row LABEL NS FLOOR_READ_NS FLOOR_PARSE_NS FLOOR_REWRITE_NS PEAK_KB [EXTRA]:
# one line of a results table, with the ratios against the three floors.
row() {
  printf '   %-34s %10s  %7s  %7s  %9s  %10s  %s\n' "$1" "$(ms "$2")" "$(ratio "$2" "$3")" "$(ratio "$2" "$4")" \
    "$(ratio "$2" "$5")" "$(mib_kb "$6")" "${7:-}"
}

table_head() {
  printf '   %-34s %10s  %7s  %7s  %9s  %10s  %s\n' "" "median" "x read" "x parse" "x rewrite" "peak RSS" "${1:-}"
}
