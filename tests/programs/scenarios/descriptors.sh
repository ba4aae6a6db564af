#!/usr/bin/env bash
# Outputs named by a descriptor are written through, a file behind one kept
# (appended to when opened so); a standard stream that was closed when a tool
# started is never written into a file that took its number.
source "$(dirname "$0")/scenario.sh"

small="$scan --quiet --density 0.5 --runs 3"
table=$($small)$'\n'

# written COMMAND OUT LOG: runs COMMAND, which exits 0 with nothing on standard
# error, writes OUT on standard output and leaves log.txt holding LOG (none
# for no file at all, any for any content).
written() {
  local out
  out=$(bash -c "$1" 2>err.txt; echo "status $?")
  expect "$1: output" "${2}status 0" "$out"
  expect "$1: errors" "" "$(cat err.txt)"
  rm err.txt
  case $3 in
    none) expect "$1: files" "" "$(entries)" ;;
    any) expect "$1: files" "log.txt " "$(entries)" ;;
    *)
      expect "$1: log" "$3" "$(cat log.txt)"$'\n'
      expect "$1: files" "log.txt " "$(entries)"
      ;;
  esac
  clean
}
written "$small -o /dev/stdout | cat" "$table" none
written "$small -o /dev/fd/1 | cat" "$table" none
written "$small -o /proc/self/fd/1 | cat" "$table" none
written "$small -o /dev/stderr 2>&1 >/dev/null | cat" "$table" none
written "$small --svg /dev/stdout -o t.csv | grep -c '</svg>'; rm t.csv" $'1\n' none
written "echo earlier >log.txt; $small -o /dev/stdout >>log.txt" "" $'earlier\n'"$table"
written "echo earlier >log.txt; $small -o /dev/stdout --svg p.svg >>log.txt; rm p.svg" "" \
  $'earlier\n'"$table"
written "echo earlier >log.txt; $view -o /dev/stdout $report >>log.txt; grep -c '</svg>' log.txt
  head -1 log.txt" $'1\nearlier\n' any

# A closed standard stream, for each tool and each stream.
# closed COMMAND REDIRECTION STATUS FILES MESSAGE: COMMAND run with
# REDIRECTION exits with STATUS, leaves FILES and says MESSAGE on standard
# error; a.csv, when written, holds the table it holds with every stream open.
few="$scan --quiet --density 0.5 --runs 2 --steps 5"
$few -o expected.csv
fixed="TZ=UTC faketime -f '@2023-11-14 22:13:20 x0' $dense"
closed() {
  local status
  status=$(bash -c "$1 $2" 2>err.txt >out.txt; echo "status $?")
  expect "$1 $2: status" "status $3" "$status"
  expect "$1 $2: files" "$4" "$(ls | grep -v -e '^err.txt$' -e '^out.txt$' -e '^expected' | tr '\n' ' ')"
  expect "$1 $2: message" "$5" "$(cat err.txt)"
  [[ -f a.csv ]] && expect "$1 $2: a.csv" "$(cat expected.csv)" "$(cat a.csv)"
  rm -f a.csv t.csv ph.csv s.csv run.svg err.txt
}
bad=": Bad file descriptor"
closed "$few -o a.csv --series -" ">&-" 2 "" "nelvar-scan: cannot write standard output$bad"
closed "$few -o a.csv --series /dev/stdout" ">&-" 2 "" "nelvar-scan: cannot write /dev/stdout$bad"
closed "$few -o -" ">&-" 2 "" "nelvar-scan: cannot write standard output$bad"
closed "$few --series s.csv -o a.csv --svg /dev/fd/3" "3>&-" 2 "" \
  "nelvar-scan: cannot write /dev/fd/3$bad"
closed "$few -o a.csv --series s.csv" ">&-" 0 "a.csv s.csv " ""
closed "$few -o a.csv --phase ph.csv" "2>&-" 0 "a.csv ph.csv " ""
closed "$few -o a.csv --series /dev/stderr" "2>&-" 2 "" ""
closed "$few -o a.csv" "<&-" 0 "a.csv " ""
closed "$view -o - $report" ">&-" 2 "" "nelvar-view: cannot write standard output$bad"
closed "$view --check $report" ">&-" 2 "" "nelvar-view: cannot write to standard output"
closed "$view -o run.svg $report" ">&-" 0 "run.svg " ""
closed "$view -o run.svg $report" "2>&-" 0 "run.svg " ""
closed "$view -o run.svg -" "<&-" 2 "" "nelvar-view: cannot read standard input$bad"
closed "$dense" ">&-" 1 "" "nelvar: cannot write the report to standard output$bad"
closed "$fixed" "2>&- <&-" 0 "" ""
expect "nelvar 2>&- <&-: report" "$(cat "$report")" "$(cat out.txt)"

# The join, from parts made first: its series to a closed standard output is
# refused, and nothing reaches the table's file.
$few --shard 1/2 -o part1.csv --series part1s.csv && $few --shard 2/2 -o part2.csv --series part2s.csv
status=$($few --shards 2 --join part1.csv part2.csv part1s.csv part2s.csv -o a.csv --series - \
  >&- 2>err.txt; echo "status $?")
expect "join: status" "status 2" "$status"
expect "join: message" "nelvar-scan: cannot write standard output$bad" "$(cat err.txt)"
expect "join: files" "err.txt expected.csv out.txt part1.csv part1s.csv part2.csv part2s.csv " "$(entries)"
finish
