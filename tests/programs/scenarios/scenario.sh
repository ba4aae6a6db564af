# What every scenario shares, sourced first: a fresh folder to work in
# (removed at the end), $scan, $view, $dense and $report, and checks that
# say what differed and count the failures. A scenario ends with `finish`.
set -u
: "${NELVAR_SCAN:?}" "${NELVAR_VIEW:?}" "${NELVAR_DENSE:?}" "${NELVAR_TEST_DATA_DIR:?}"
scan=$NELVAR_SCAN
view=$NELVAR_VIEW
dense=$NELVAR_DENSE
report=$NELVAR_TEST_DATA_DIR/dense-1700000000.txt
work=$(mktemp -d /tmp/nelvar-scenario-XXXXXX) || exit 99
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 99
failures=0

# expect WHAT EXPECTED ACTUAL
expect() {
  if [[ $2 != "$3" ]]; then
    printf 'FAILED %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# The names in the folder, dot files included, on one line.
entries() { ls -A | tr '\n' ' '; }

# Empties the folder for the next case.
clean() { rm -rf ./* ./.[!.]* 2>/dev/null; }

# Polls (every 10 ms, for at most 10 s) until `condition ARGS` holds; false
# if it never did.
wait_until() {
  local tries
  for ((tries = 0; tries < 1000; ++tries)); do
    "$@" && return 0
    sleep 0.01
  done
  return 1
}

# Whether process $1 is one of the tools itself: no longer the shell or
# nohup that starts it, whose own handlers (or none) a signal would meet
# before the exec.
runs_a_tool() {
  local image
  image=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  [[ $image == "$(readlink -f "$scan")" || $image == "$(readlink -f "$view")" ]]
}

# Whether process $1, a tool by then, catches SIGHUP, SIGINT and SIGTERM
# (bits 0, 1 and 14 of the mask, or the bits $2 names): all its stop
# handlers are in place, not just the first.
catches_stops() {
  runs_a_tool "$1" || return 1
  local mask want=${2:-0x4003}
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $mask ]] && (((0x$mask & want) == want))
}

# Whether process $1 catches SIGINT and its main thread sleeps in a call (an
# open or a write that waits on a reader).
waits_caught() {
  catches_stops "$1" && [[ $(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) == S ]]
}

finish() {
  if ((failures > 0)); then
    echo "$failures checks failed"
    exit 1
  fi
  exit 0
}
