#!/usr/bin/env bash
# Every output name that cannot be written is refused: exit 2, one line on
# standard error, nothing on standard output, no file changed. Also the
# longest name and any ending of a stream, which are written.
source "$(dirname "$0")/scenario.sh"

small="$scan --quiet --density 0.5 --runs 3"
name255=$(printf 'n%.0s' {1..251}).csv
viewEndings="unknown ending (known: .svg, .html, .htm, .gif, .png)"

# refused SETUP COMMAND MESSAGE: after SETUP, COMMAND is refused with a line
# that starts with the tool's name and MESSAGE.
refused() {
  bash -c "$1"
  local before out tool=nelvar-scan
  before=$(entries)
  [[ $2 == "$view"* ]] && tool=nelvar-view
  out=$(bash -c "$2" 2>err.txt; echo "status $?")
  expect "$2: status" "status 2" "$out"
  expect "$2: message" "$tool: $3" "$(head -c $((${#tool} + 2 + ${#3})) err.txt)"
  expect "$2: one line" 1 "$(wc -l <err.txt)"
  rm err.txt
  expect "$2: files" "$before" "$(entries)"
  clean
}
refused "" "$small -o a.csv --series ./a.csv" "-o and --series name the same output"
refused "" "$small -o b.csv --svg \$PWD/b.csv" "-o and --svg name the same output"
refused "" "$small -o sub/../b.csv --svg b.csv" "cannot write sub/../b.csv"
refused "mkdir sub" "$small -o sub/../b.csv --series b.csv" "-o and --series name the same output"
refused "ln -s t.csv d1; ln -s ./t.csv d2" "$small -o d1 --series d2" \
  "-o and --series name the same output"
refused "echo old >t.csv; ln t.csv hard.csv" "$small -o t.csv --series hard.csv" \
  "-o and --series name the same output"
refused "" "$small -o /dev/stdout --series -" "-o and --series name the same output"
refused "" "$small -o /dev/fd/1 --svg /proc/self/fd/1" "-o and --svg name the same output"
refused "ln -s loop2 loop1; ln -s loop1 loop2" "$small -o loop1" \
  "cannot write loop1: Too many levels of symbolic links"
refused "ln -s loop2.csv loop1.csv; ln -s loop1.csv loop2.csv" "$view -o loop1.csv $report" \
  "cannot write loop1.csv: Too many levels of symbolic links"
refused "" "$view -o run.txt $report" "-o run.txt: $viewEndings"
refused "" "$view -o run $report" "-o run: $viewEndings"
refused "" "$small --svg out.png" "--svg out.png: unknown ending (known: .svg)"
refused "" "$small -o t.svg" "-o t.svg: unknown ending (known: .csv)"
refused "" "$small -o t.csv --series s.txt" "--series s.txt: unknown ending (known: .csv)"
refused "" "$small -o $name255 --svg $name255" "-o and --svg name the same"

status=$($small -o "$name255" --svg P.SVG --series /dev/null 2>&1; echo "status $?")
expect "the longest name" "status 0" "$status"
expect "the longest name: files" "P.SVG $name255 " "$(entries)"
clean
mkfifo f
cat f >copy &
$small -o f
wait
expect "a FIFO" 4 "$(wc -l <copy)"
finish
