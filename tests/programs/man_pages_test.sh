#!/usr/bin/env bash
# man_pages_test.sh ROOT [TOOL...]: the built man hierarchy ROOT (ROOT/man1)
# reads without a warning of man or groff and has a whatis line for every
# program name; each TOOL's page is of its --version and names every option
# the tool has. Exit 77 (skipped) without man-db.
set -uo pipefail
root=$1
shift
command -v man >/dev/null && command -v lexgrog >/dev/null || {
  echo "no man or lexgrog (man-db): skipped"
  exit 77
}
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
# The page of NAME as man shows it, in `page`; a warning is a failure.
render() {
  local warnings
  warnings=$(MANWIDTH=80 man --warnings -M "$root" "$1" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man $1: $warnings"
  page=$(MANWIDTH=80 man -M "$root" "$1" 2>/dev/null)
}

for name in nelvar nelvar-dense nelvar-sparse; do
  render "$name"
  grep -q "^ *nelvar, nelvar-dense, nelvar-sparse - the report" <<<"$page" || fail "man $name: not nelvar's page"
  lexgrog "$root/man1/nelvar.1" | grep -qF "\"$name - the report of one clock second" ||
    fail "lexgrog: no whatis line for $name"
done

for tool in "$@"; do
  name=$(basename "$tool")
  render "$name"
  lexgrog "$root/man1/$name.1" >/dev/null || fail "lexgrog $name.1: no whatis line"
  version=$("$tool" --version | head -n 1)
  grep -qF "$version" <<<"$page" || fail "man $name: not the page of $version"
  # The engine is the building machine's, not the reader's.
  ! grep -q 'engine: ' <<<"$page" || fail "man $name: names the engine of the machine that built it"
  grep -q '^SYNOPSIS' <<<"$page" || fail "man $name: no SYNOPSIS"
  # man hyphenates and justifies: compare the words of the page, one a line.
  words=$(tr -s ' ,()[]' '\n' <<<"$page")
  while read -r option _; do
    grep -qxF -- "$option" <<<"$words" || fail "man $name: no $option"
  done < <("$tool" --list-options)
done
exit $status
