#!/usr/bin/env bash
# Send benchmark: our sender pass (bench_send) against a plain smtplib + email script
# (reference_send.py, one connection) on the same mail files, to the local test SMTP server
# (127.0.0.1 only).
#
#   bench/run_send.sh [BUILD_DIR]        (default: build/ in the source tree; bench_send built there)
#
# Environment: RUNS=n repeats the case n times (default 1); TLS=1 makes both sides use STARTTLS.
# The case: 200 outbox files, by number 40 % with a 5 KB, 40 % with a 100 KB and 20 % with a 2 MB
# binary attachment, each with an HTML body of about 2 KB; each side sends its own copy to a recipient
# of its own. Each side runs in a process of its own, so its peak resident size (VmHWM) is its own.
# Figures only: the script fails when a pass fails, never on a timing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"
prepare send
sender=$(sed -n 's/^user=//p' "$ini")
count=200
largest_kb=2048

# One side: ours|reference, run number; prints "ms peakKB baseKB sent failed moved delivered left".
run_side() {
  local side=$1 run=$2 folder=$state/$1-$2 rcpt=sink-$1-$2@tarnwick.test line
  "$bench" make "$folder/Outbox" "$count" "$sender" "$rcpt"
  if [ "$side" = ours ]; then
    line=$("$bench" send "$ini" "$sender" "$folder" "${tls[@]}")
  else
    line=$("$python" "$here/reference_send.py" "$ini" "$sender" "$folder" "${tls[@]}")
  fi
  echo "$line $(files_in "$folder/SentFiles") $(files_in "$mail_root/$rcpt/new") $(files_in "$folder/Outbox")"
  rm -rf "$folder"
}

row() {
  local label=$1 ms peak base sent failed moved delivered left
  read -r ms peak base sent failed moved delivered left <<<"$2"
  printf '%-20s %10.0f %10.1f %10.1f %6d %6d %6d %9d %5d\n' "$label" "$ms" "$(mb "$peak")" "$(mb "$base")" \
    "$sent" "$failed" "$moved" "$delivered" "$left"
}

print_machine
echo "case: $count outbox files (by number 40 % a 5 KB, 40 % a 100 KB, 20 % a 2 MB binary attachment; HTML body ~2 KB)"
printf '%-20s %10s %10s %10s %6s %6s %6s %9s %5s\n' case ms "peak MB" "base MB" sent failed moved delivered left
ratios=() growth=()
for run in $(seq "$runs"); do
  ours=$(run_side ours "$run")
  row "ours (run $run)" "$ours"
  ref=$(run_side reference "$run")
  row "python (run $run)" "$ref"
  ratios+=("$(echo "${ours%% *} / ${ref%% *}" | bc -l)")
  read -r _ peak base _ <<<"$ours"
  growth+=("$(echo "($peak - $base) / $largest_kb" | bc -l)")
done
printf 'our time / script time:'
printf ' %.2f' "${ratios[@]}"
printf '   (goal: at most 0.80)\n'
printf 'our peak above the resident size before the pass / largest attachment (2 MB):'
printf ' %.2f' "${growth[@]}"
printf '   (goal: under 3)\n'
