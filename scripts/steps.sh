# Sourced by ./test and the scripts it runs as its steps: a script that
# fails says why in one line, on standard error and, when ./test runs it,
# in the file TUVRA_STEP_REASON names, which ./test repeats as its last
# line. The first reason given wins, since it is the one nearest the fault.

steps_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# step_reason MESSAGE: records why the step fails.
step_reason() {
  if [ -n "${TUVRA_STEP_REASON:-}" ] && [ ! -s "$TUVRA_STEP_REASON" ]; then
    printf '%s\n' "$*" >"$TUVRA_STEP_REASON"
  fi
}

# die MESSAGE: ends the script, saying why. ./test sets steps_quiet, since
# it says it again with the step's name.
die() {
  [ -n "${steps_quiet:-}" ] || echo "${0##*/}: $*" >&2
  step_reason "$*"
  exit 1
}

# A command that stops the script under errexit without a reason of its
# own is named, with where it stands.
trap_errors() {
  set -E
  trap 'steps_command_failed $? "$BASH_COMMAND" "${BASH_SOURCE[0]##*/}" "$LINENO"' ERR
}
steps_command_failed() {
  local message="'$2' failed with exit code $1 ($3, line $4)"
  # A subshell's failure comes round again in its parent; say it once.
  [ "$BASH_SUBSHELL" -eq 0 ] && echo "${0##*/}: $message" >&2
  step_reason "$message"
}

# shown PATH: PATH as seen from the top of the clone, for messages.
shown() {
  case $1 in
    "$steps_root"/*) echo "${1#"$steps_root"/}" ;;
    *) echo "$1" ;;
  esac
}

# run_ctest BUILD_DIR ARGS...: runs the tests of BUILD_DIR and lists each
# skip and expected failure with its reason, which CTest does not show; when
# some fail, the reason counts them and points at CTest's log.
run_ctest() {
  local dir=$1; shift
  local out status=0
  out=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure "$@" | tee "$out" || status=$?
  local summary; summary=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$out" | tail -n 1 || true)
  rm -f "$out"
  local log="$dir/Testing/Temporary/LastTest.log"
  if [ -f "$log" ]; then
    awk '
      /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0 }
      skipped { print "skipped: " name ": " $0; skipped = 0 }
      /: Skipped$/ { skipped = 1 }
      /^(SKIP|XFAIL) +: / { print "skipped: " name ": " $0 }
    ' "$log"
  fi
  [ "$status" -eq 0 ] && return 0
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    die "${BASH_REMATCH[1]} of ${BASH_REMATCH[2]} tests failed (see $(shown "$log"))"
  fi
  die "ctest ended with exit code $status (see $(shown "$log"))"
}

# unmount DIR COMMAND...: unmounts DIR if it is mounted. While a process
# still holds it (umount: target is busy), COMMAND ends the holders, and
# the unmount is tried again for ten seconds; then DIR is detached at once
# (umount -l) and freed by the kernel when the last holder lets go, so
# nothing stays mounted in the tree.
unmount() {
  local dir=$1; shift
  mountpoint -q "$dir" 2>/dev/null || return 0
  umount "$dir" 2>/dev/null && return 0
  "$@" || true
  local _ holders=
  for _ in $(seq 20); do
    umount "$dir" 2>/dev/null && return 0
    sleep 0.5
  done
  command -v fuser >/dev/null && holders=" by process $(fuser -m "$dir" 2>/dev/null | xargs)"
  echo "${0##*/}: $dir is still held${holders}; detached it lazily" >&2
  umount -l "$dir"
}

# end_wine_processes: ends every process of the prefix WINEPREFIX and its
# server, as the user TUVRA_WINE_USER when one is named, and waits (at
# most 30 s) until the server is gone.
end_wine_processes() {
  local server=(/usr/lib/wine/wineserver)
  if [ -n "${TUVRA_WINE_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then
    server=(setpriv --reuid="$TUVRA_WINE_USER" --regid="$TUVRA_WINE_USER" --clear-groups -- "${server[@]}")
  fi
  "${server[@]}" -k 2>/dev/null || true
  timeout 30 "${server[@]}" -w 2>/dev/null || true
}
