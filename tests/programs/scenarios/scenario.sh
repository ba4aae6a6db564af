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

# wait_until and catches_stops, which signal_once_caught.sh shares.
# shellcheck source=waits.sh
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"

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
