#!/usr/bin/env bash
# completion_test.sh FOLDER: the bash completions in FOLDER (a
# bash-completion/completions folder, built or installed) are found by
# bash-completion's own loader, and complete options, files by their
# endings and nothing where a value is a number, as an interactive bash with
# bash-completion does. Exit 77 (skipped) without bash-completion.
set -uo pipefail
library=/usr/share/bash-completion/bash_completion
[[ -r $library ]] || { echo "no bash-completion: skipped"; exit 77; }
# shellcheck source=/dev/null
source "$library"
# The loader looks in $BASH_COMPLETION_USER_DIR/completions first.
BASH_COMPLETION_USER_DIR=$(cd "$1/.." && pwd) || exit 1
[[ $1 -ef $BASH_COMPLETION_USER_DIR/completions ]] || { echo "$1: not a completions folder"; exit 1; }
for tool in nelvar-view nelvar-scan; do
  __load_completion "$tool" && complete -p "$tool" >/dev/null || { echo "FAIL: no completion of $tool"; exit 1; }
done

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir parts
touch run.txt scan.csv scan.svg notes.md

# What completing at the end of LINE offers, sorted, on one line. The words
# are split as bash splits them, with "=" a word of its own.
offered() {
  local line=$1 function
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.* -F ([^ ]+) .*/\1/')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

status=0
while IFS='|' read -r line expected; do
  got=$(offered "$line")
  if [[ $got != "$expected" ]]; then
    echo "FAIL: '$line': offered '$got', expected '$expected'"
    status=1
  fi
done <<'EOF_CASES'
nelvar-scan --dens|--density
nelvar-scan --thr|--threads
nelvar-scan --su|--summary --survival
nelvar-scan --sh|--shard --shards
nelvar-scan --vers|--version
nelvar-scan --check|
nelvar-view --ch|--check
nelvar-view --site|--site-pixels
nelvar-view --qu|
nelvar-scan --svg |parts scan.svg
nelvar-scan -o |parts scan.csv
nelvar-scan --quiet --series |parts scan.csv
nelvar-scan -q --svg |parts scan.svg
nelvar-scan --series=|parts scan.csv
nelvar-scan --series=sc|scan.csv
nelvar-scan --density |
nelvar-scan --threads |
nelvar-scan --shards 4 --join |notes.md parts run.txt scan.csv scan.svg
nelvar-view |notes.md parts run.txt scan.csv scan.svg
nelvar-view -o |notes.md parts run.txt scan.csv scan.svg
nelvar-view --size |
nelvar-scan --fill |bernoulli canonical
nelvar-scan --generator c|counter
nelvar-view --start |jam nucleus:SIZE random ring
nelvar-scan --start random,|random,jam random,nucleus:SIZE random,random random,ring
nelvar-scan --start=j|jam
nelvar-scan --ramp |down none up
nelvar-view --fill c|canonical
EOF_CASES
exit $status
