#!/usr/bin/env bash
# Send benchmark: our sender pass (bench_send) against a plain smtplib + email script
# (reference_send.py, one connection) and against smtplib sending the same mails built in advance
# (reference_send_ready.py, one connection: the server's limit), on the same mail files, to the local
# test SMTP server (127.0.0.1 only).
#
#   bench/run_send.sh [BUILD_DIR]        (default: build/ in the source tree; bench_send built there)
#
# Environment: RUNS=n repeats the case n times (default 1); TLS=1 makes every side use STARTTLS.
# The case: 200 outbox files, by number 40 % with a 5 KB, 40 % with a 100 KB and 20 % with a 2 MB
# binary attachment, each with an HTML body of about 2 KB; each side sends its own copy to a recipient
# of its own. Each side runs in a process of its own, so its peak resident size (VmHWM) is its own.
# Our side pays its fixed start-up cost (first connection, first message) before the pass and
# reports it apart ("start MB"); its growth is measured from the resident size after it.
# Figures only: the script fails when a pass fails, never on a timing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"
prepare send
sender=$(sed -n 's/^user=//p' "$ini")
count=200
largest_kb=2048

# One side: ours|reference|ready, run number; prints
# "ms peakKB baseKB sent failed startKB moved delivered left" (startKB 0 for the scripts).
run_side() {
  local side=$1 run=$2 folder=$state/$1-$2 rcpt=sink-$1-$2@tarnwick.test line
  "$bench" make "$folder/Outbox" "$count" "$sender" "$rcpt"
  case $side in
    ours) line=$("$bench" send "$ini" "$sender" "$folder" "${tls[@]}") ;;
    ready) mkdir -p "$folder/SentFiles"   # nothing is moved: the mails were made beforehand
           line="$("$python" "$here/reference_send_ready.py" "$ini" "$sender" "$folder" "${tls[@]}") 0" ;;
    *) line="$("$python" "$here/reference_send.py" "$ini" "$sender" "$folder" "${tls[@]}") 0" ;;
  esac
  echo "$line $(files_in "$folder/SentFiles") $(files_in "$mail_root/$rcpt/new") $(files_in "$folder/Outbox")"
  rm -rf "$folder"
}

row() {
  local label=$1 ms peak base sent failed start moved delivered left
  read -r ms peak base sent failed start moved delivered left <<<"$2"
  printf '%-20s %10.0f %10.1f %10.1f %9.1f %6d %6d %6d %9d %5d\n' "$label" "$ms" "$(mb "$peak")" "$(mb "$base")" \
    "$(mb "$start")" "$sent" "$failed" "$moved" "$delivered" "$left"
}

print_machine
echo "case: $count outbox files (by number 40 % a 5 KB, 40 % a 100 KB, 20 % a 2 MB binary attachment; HTML body ~2 KB)"
printf '%-20s %10s %10s %10s %9s %6s %6s %6s %9s %5s\n' case ms "peak MB" "base MB" "start MB" sent failed moved delivered left
ratios=() ready_ratios=() growth=() start=() t_ours=() t_ready=() t_ref=()
for run in $(seq "$runs"); do
  ours=$(run_side ours "$run")
  row "ours (run $run)" "$ours"
  ready=$(run_side ready "$run")
  row "ready-made (run $run)" "$ready"
  ref=$(run_side reference "$run")
  row "python (run $run)" "$ref"
  t_ours+=("${ours%% *}") t_ready+=("${ready%% *}") t_ref+=("${ref%% *}")
  ratios+=("$(echo "${ours%% *} / ${ref%% *}" | bc -l)")
  ready_ratios+=("$(echo "${ours%% *} / ${ready%% *}" | bc -l)")
  read -r _ peak base _ _ started _ <<<"$ours"
  growth+=("$(echo "($peak - $base) / $largest_kb" | bc -l)")
  start+=("$(mb "$started")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'median of %d runs: ours %.0f ms   ready-made %.0f ms   python %.0f ms\n' "$runs" "$(median "${t_ours[@]}")" \
  "$(median "${t_ready[@]}")" "$(median "${t_ref[@]}")"
printf 'median our time / ready-made time: %.2f   / script time: %.2f\n' \
  "$(echo "$(median "${t_ours[@]}") / $(median "${t_ready[@]}")" | bc -l)" "$(echo "$(median "${t_ours[@]}") / $(median "${t_ref[@]}")" | bc -l)"
printf 'our time / ready-made script time (the server'"'"'s limit):'
printf ' %.2f' "${ready_ratios[@]}"
printf '   (goal: at most 1.0)\n'
printf 'our time / script time:'
printf ' %.2f' "${ratios[@]}"
printf '   (goal: at most 0.80)\n'
printf 'our peak above the resident size before the pass / largest attachment (2 MB):'
printf ' %.2f' "${growth[@]}"
printf '   (goal: under 2; start-up cost paid before the pass:'
printf ' %.1f' "${start[@]}"
printf ' MB)\n'
