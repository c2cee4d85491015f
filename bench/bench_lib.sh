# Shared by the bench/run_*.sh drivers (sourced, with $here set to bench/): the build folder
# (first argument, default build/ in the source tree), RUNS and TLS from the environment, and the
# local test servers in a temporary state folder that goes away however the driver ends.
root=$(dirname "$here")
build=${1:-$root/build}
python=/usr/bin/python3   # Debian's own; another python3 may come first on PATH
export PYTHONDONTWRITEBYTECODE=1   # no __pycache__ beside the sources
runs=${RUNS:-1}
tls=()
[ "${TLS:-0}" = 1 ] && tls=(tls)

# Sets $bench to the built program bench_<name> and starts the servers: sets $state, $ini and $mail_root.
prepare() {
  bench=$build/bench/bench_$1
  [ -x "$bench" ] || { echo "run_$1: $bench is not built" >&2; exit 1; }
  state=$(mktemp -d "/tmp/bench-$1.XXXXXX")
  trap stop_servers EXIT
  "$root/scripts/mailservers" start "$state"
  ini=$state/servers.ini
  mail_root=$(sed -n 's/^mail_root=//p' "$ini")
}

stop_servers() {
  "$root/scripts/mailservers" stop "$state" || true
  rm -rf "$state"
}

# Files in a folder, leaving out hidden ones (temporary files of an unfinished write).
files_in() { find "$1" -type f ! -name '.*' | wc -l; }

# Kilobytes as megabytes with decimals.
mb() { echo "$1 / 1024" | bc -l; }

print_machine() {
  echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), servers on 127.0.0.1 (loopback)${tls:+, TLS}"
}
