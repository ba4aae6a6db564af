# Waiting on a process's events rather than on time, for the scenarios and
# for signal_once_caught.sh; sourced.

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

# Whether process $1 runs its own program: no longer this shell's fork, or
# a `bash -c`, before its exec, whose handlers (bash's) a signal would meet.
runs_its_program() {
  local image
  image=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  [[ $image != "$(readlink "/proc/$$/exe")" ]]
}

# Whether process $1, its own program by then (not nohup, which catches
# nothing, nor the shell before the exec), catches SIGHUP, SIGINT and
# SIGTERM (bits 0, 1 and 14 of the mask, or the bits $2 names): all its stop
# handlers are in place, not just the first.
catches_stops() {
  runs_its_program "$1" || return 1
  local mask want=${2:-0x4003}
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $mask ]] && (((0x$mask & want) == want))
}
