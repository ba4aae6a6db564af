#!/usr/bin/env bash
# Memory that runs out under a limit (ulimit -v, below the 350 MB that a
# 20000x20000 lattice takes) though the machine has enough: the scan ends
# with one line and exit 2, no old file changed and no temporary left,
# whichever thread ran out.
source "$(dirname "$0")/scenario.sh"

if grep -qa __asan_init "$scan"; then
  echo "AddressSanitizer's shadow memory needs more address space than the limit"
  exit 77
fi

for threads in 1 2; do
  echo old >t.csv
  status=$(ulimit -v 300000
    $scan --quiet --size 20000 --density 0.5 --steps 2 --runs 2 --threads $threads -o t.csv --series s.csv \
      2>err.txt
    echo "status $?")
  expect "$threads threads: status" "status 2" "$status"
  expect "$threads threads: message" "nelvar-scan: out of memory, no output written" "$(cat err.txt)"
  expect "$threads threads: table" old "$(cat t.csv)"
  expect "$threads threads: files" "err.txt t.csv " "$(entries)"
  clean
done
finish
