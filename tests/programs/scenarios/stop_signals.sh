#!/usr/bin/env bash
# A scan stopped wherever it waits: in the open of a FIFO without a reader,
# in a write to a FIFO or a pipe that nobody reads, or mid-run. It ends with
# 128 + the signal and leaves no file; a signal ignored before it started
# (nohup) stays ignored. Each signal is sent once the tool catches it (and,
# where it waits, once it sleeps in that call), never after a fixed time.
source "$(dirname "$0")/scenario.sh"
set -m

# stopped SIGNAL STATUS TOOL FILES WAIT COMMAND: COMMAND, run in the
# background, is sent SIGNAL once `WAIT pid` holds; it ends with STATUS,
# says it was interrupted and leaves FILES.
stopped() {
  local signal=$1 status=$2 tool=$3 files=$4 until=$5 command=$6 pid ended
  bash -c "exec $command" 2>err.txt &
  pid=$!
  # The tool's own handlers: before its exec the shell's (or none) would
  # take the signal.
  wait_until "$until" $pid || expect "$command: ready" yes no
  kill -"$signal" $pid
  wait_until bash -c "! kill -0 $pid 2>/dev/null" || kill -9 $pid
  wait $pid
  ended=$?
  expect "$signal, $command: status" "$status" "$ended"
  expect "$signal, $command: message" "$tool: interrupted, no output written" "$(cat err.txt)"
  rm err.txt
  expect "$signal, $command: files" "$files" "$(entries)"
}

long="$scan --quiet --runs 20000 --svg p.svg --series s.csv --threads 2"
for case in INT:130 TERM:143 HUP:129; do
  signal=${case%:*} status=${case#*:}
  mkfifo f
  stopped $signal $status nelvar-scan "f " waits_caught "$long -o f"
  exec 4<>f
  stopped $signal $status nelvar-scan "f " waits_caught "$long -o f"
  exec 4>&-
  exec 4> >(exec sleep 30)
  holder=$!
  stopped $signal $status nelvar-scan "f " waits_caught "$long >&4"
  exec 4>&-
  kill $holder
  stopped $signal $status nelvar-scan "f " catches_stops "$long --size 300 -o /dev/null"
  rm f
  stopped $signal $status nelvar-scan "" catches_stops \
    "$scan --quiet --fill canonical --density 0.125 --size 256 --steps 1000000 --runs 400 \
     --committor-sizes 30 --committor-target 4000 --threads 2 --committor c.csv"
  stopped $signal $status nelvar-view "" catches_stops \
    "$view --second 1700000000 --size 512 --steps 1000000 --every 100000 -o run.html"
done

# nohup's SIGHUP stays ignored: the scan goes on to the end.
nohup $scan --quiet --size 100 --runs 200 --threads 2 -o t.csv 2>/dev/null &
pid=$!
# SIGINT and SIGTERM caught by the scan itself, not by nohup before its
# exec; SIGHUP, ignored, is not.
wait_until catches_stops $pid 0x4002 || expect "nohup: ready" yes no
kill -HUP $pid
wait $pid
expect "nohup: status" 0 $?
expect "nohup: files" "t.csv " "$(entries)"
finish
