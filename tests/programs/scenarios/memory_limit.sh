#!/usr/bin/env bash
# Memory that runs out under a limit (ulimit -v, below the 350 MB that a
# 20000x20000 lattice takes) though the machine has enough: the scan ends
# with one line and exit 2, no old file changed and no temporary left,
# whichever thread ran out. And threads that cannot start: a torus stepped
# in bands gives the bands of those threads to the ones that started, with
# the bytes of one thread.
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

# Stacks of 1 GiB in 1.9 GiB of address space: the program and one more
# thread fit, a second refuses to start. Each row: a name, the command with
# THREADS for the thread count; each output is compared with one thread's.
bands=(
  "view --threads:$view --second 1700000000 --size 512 --steps 5 --threads THREADS -o out.png"
  "scan of fewer runs than threads:$scan --quiet --size 512 --density 0.5 --steps 5 --runs 2 --threads THREADS -o out.csv"
)
for row in "${bands[@]}"; do
  name=${row%%:*}
  command=${row#*:}
  ${command//THREADS/1} 2>err.txt
  mv out.* alone
  status=$(ulimit -s 1048576 -v 1900000
    ${command//THREADS/8} 2>>err.txt
    echo "status $?")
  expect "$name: status" "status 0" "$status"
  expect "$name: messages" "" "$(cat err.txt)"
  expect "$name: bytes" "same" "$(cmp alone out.* && echo same)"
  clean
done
finish
