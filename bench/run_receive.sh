#!/usr/bin/env bash
# Receive benchmark: our receiver pass (bench_receive) against mpop, a plain C POP3 downloader that
# only stores the raw messages into a Maildir (reference_mpop.py), and a plain poplib + email script
# (reference_receive.py) on the same messages, on the local test servers (127.0.0.1 only).
#
#   bench/run_receive.sh [BUILD_DIR]        (default: build/ in the source tree; bench_receive built there)
#
# mpop (Debian package mpop) is installed here when it is missing; the tests never need it.
# Environment: RUNS=n repeats case A n times (default 3, the median is compared); TLS=1 makes every
# side use STLS.
# Case A: 500 messages, by number 40 % with a 5 KB HTML body only, 40 % with a 100 KB binary attachment,
#         20 % with a 2 MB binary attachment, each side on an account of its own holding the same files.
# Case B: one message with a 30 MB binary attachment.
# Case C: one message whose plain-text body is 20 MB of "<": our peak against the inbox file's size.
# Each side runs in a process of its own, so its peak resident size (VmHWM) is its own. The servers
# are started in a temporary state folder and stopped however the run ends. Figures only: the script
# fails when a pass fails, never on a timing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_lib.sh"
RUNS=${RUNS:-3}
prepare receive
runs=$RUNS
if ! command -v mpop >/dev/null; then
  echo "run_receive: installing mpop" >&2
  apt-get install -y -q mpop >/dev/null || { echo "run_receive: mpop is missing and could not be installed" >&2; exit 1; }
fi

"$python" "$here/make_receive_mails.py" mix "$state/set-a" 500
"$python" "$here/make_receive_mails.py" large "$state/set-b" 30
"$python" "$here/make_receive_mails.py" lt "$state/set-c" 20

# Puts the message files of a set into the Maildir of address, owned like the rest of the mail
# folder (the mail processes run as nobody when this runs as root).
seed() {
  local set=$1 address=$2 maildir=$mail_root/$2 n=0 f
  mkdir -p "$maildir/new" "$maildir/cur" "$maildir/tmp"
  for f in "$set"/*.eml; do
    n=$((n + 1))
    cp "$f" "$maildir/new/1765540000.M${n}P$$.bench,S=$(stat -c %s "$f")"
  done
  chown -R --reference="$mail_root" "$maildir"
  chmod -R u=rwX,go= "$maildir"
}

left_on_server() { find "$mail_root/$1/new" "$mail_root/$1/cur" -type f | wc -l; }
bytes_in() { find "$1" -type f ! -name '.*' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }

# Runs one side: ours|mpop|reference, address, output folder; prints
# "ms peakKB baseKB received failed inbox att attBytes left" (for mpop, inbox counts the Maildir's files).
run_side() {
  local side=$1 address=$2 out=$3 line
  case $side in
    ours) line=$("$bench" "$ini" "$address" "$out" "${tls[@]}") ;;
    mpop) mkdir -p "$out"; line=$("$python" "$here/reference_mpop.py" "$ini" "$address" "$out" "${tls[@]}")
          echo "$line $(files_in "$out/Maildir") 0 0 $(left_on_server "$address")"; return ;;
    *) line=$("$python" "$here/reference_receive.py" "$ini" "$address" "$out" "${tls[@]}") ;;
  esac
  echo "$line $(files_in "$out/Inbox") $(files_in "$out/AttFiles") $(bytes_in "$out/AttFiles") $(left_on_server "$address")"
}

row() {
  local label=$1 ms peak base recv failed inbox att bytes left
  read -r ms peak base recv failed inbox att bytes left <<<"$2"
  printf '%-28s %10.0f %10.1f %10.1f %6d %6d %6d %6d %9.1f %5d\n' "$label" "$ms" "$(mb "$peak")" "$(mb "$base")" \
    "$recv" "$failed" "$inbox" "$att" "$(mb "$(mb "$bytes")")" "$left"
}

header() {
  printf '%-28s %10s %10s %10s %6s %6s %6s %6s %9s %5s\n' case ms "peak MB" "base MB" recvd failed inbox att "att MB" left
}

# Every side on the same message set, each on an account of its own: label, set, account prefix.
# Prints the rows and leaves their figures in $ours, $mpop and $ref.
pair() {
  local label=$1 set=$2 prefix=$3
  seed "$set" "$prefix-ours@tarnwick.test"
  ours=$(run_side ours "$prefix-ours@tarnwick.test" "$state/out-$prefix-ours")
  row "$label ours" "$ours"
  seed "$set" "$prefix-mpop@tarnwick.test"
  mpop=$(run_side mpop "$prefix-mpop@tarnwick.test" "$state/out-$prefix-mpop")
  row "$label mpop" "$mpop"
  seed "$set" "$prefix-ref@tarnwick.test"
  ref=$(run_side reference "$prefix-ref@tarnwick.test" "$state/out-$prefix-ref")
  row "$label python" "$ref"
  rm -rf "$state/out-$prefix-ours" "$state/out-$prefix-mpop" "$state/out-$prefix-ref"
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

print_machine
echo "case A: $(ls "$state/set-a" | wc -l) messages (by number 40 % a 5 KB HTML body only, 40 % a 100 KB and 20 % a 2 MB binary attachment), $(du -sm "$state/set-a" | cut -f1) MB as stored"
header
t_ours=() t_mpop=() t_ref=()
for run in $(seq "$runs"); do
  pair "A (run $run)" "$state/set-a" "a$run"
  t_ours+=("${ours%% *}") t_mpop+=("${mpop%% *}") t_ref+=("${ref%% *}")
done
m_ours=$(median "${t_ours[@]}") m_mpop=$(median "${t_mpop[@]}") m_ref=$(median "${t_ref[@]}")
printf '\nA, median of %d runs:   ours %.0f ms   mpop %.0f ms   python %.0f ms\n' "$runs" "$m_ours" "$m_mpop" "$m_ref"
printf 'A: our time / mpop time:   %.2f   (goal: at most 1.3)\n' "$(echo "$m_ours / $m_mpop" | bc -l)"
printf 'A: our time / script time: %.2f   (goal: at most 0.50)\n\n' "$(echo "$m_ours / $m_ref" | bc -l)"

echo "case B: one message with a 30 MB attachment, $(du -m "$state/set-b"/*.eml | cut -f1) MB as stored"
header
pair B "$state/set-b" b
read -r _ peak base _ <<<"$ours"
printf 'B: our peak / attachment size: %.2f (above the resident size before the pass: %.2f)   (goal: under 3)\n' \
  "$(echo "$peak / (30 * 1024)" | bc -l)" "$(echo "($peak - $base) / (30 * 1024)" | bc -l)"

echo
echo "case C: one message with a 20 MB plain-text body of \"<\", $(du -m "$state/set-c"/*.eml | cut -f1) MB as stored"
seed "$state/set-c" "c-ours@tarnwick.test"
out=$state/out-c-ours
ours=$(run_side ours "c-ours@tarnwick.test" "$out")
header
row C "$ours"
inbox_kb=$(( $(find "$out/Inbox" -type f ! -name '.*' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }') / 1024 ))
read -r _ peak base _ <<<"$ours"
printf 'C: our peak %.1f MB, inbox file %.1f MB: peak / inbox file size %.2f   (goal: under 1)\n' \
  "$(mb "$peak")" "$(mb "$inbox_kb")" "$(echo "$peak / $inbox_kb" | bc -l)"
