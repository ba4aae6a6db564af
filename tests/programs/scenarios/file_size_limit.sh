#!/usr/bin/env bash
# A file may grow only so far (ulimit -f, as Slurm passes it on): the write
# that passes the limit fails as on a full disk, with one line and exit 2,
# every old file as it was and no temporary left (nelvar: exit 1).
source "$(dirname "$0")/scenario.sh"

# The table (42 KB, held in its buffer to the end) fails its last write
# after the series (31 KB) and the picture are complete: 36 KiB.
for f in t.csv s.csv p.svg; do echo old >$f; done
status=$(ulimit -f 36
  $scan --quiet --density 0.5 --runs 600 --steps 1 -o t.csv --series s.csv --svg p.svg 2>err.txt
  echo "status $?")
expect "scan: status" "status 2" "$status"
expect "scan: message" "nelvar-scan: cannot write t.csv: File too large" "$(cat err.txt)"
for f in t.csv s.csv p.svg; do expect "scan: $f" old "$(cat $f)"; done
expect "scan: files" "err.txt p.svg s.csv t.csv " "$(entries)"
clean

for output in run.html run.gif run.png; do
  status=$(ulimit -f 8
    $view --second 1700000000 --size 512 --steps 20 -o $output 2>err.txt
    echo "status $?")
  expect "view $output: status" "status 2" "$status"
  expect "view $output: message" "nelvar-view: cannot write $output: File too large" "$(cat err.txt)"
  expect "view $output: files" "err.txt " "$(entries)"
  clean
done

# nelvar's report (8 KB) to a file limited to 1 KiB: its own failure status.
status=$(ulimit -f 1
  $dense >r.txt </dev/null 2>err.txt
  echo "status $?")
expect "nelvar: status" "status 1" "$status"
expect "nelvar: message" "nelvar: cannot write the report to standard output: File too large" \
  "$(cat err.txt)"
finish
