#!/usr/bin/env bash
# signal_once_caught.sh SIGNAL COMMAND [ARGUMENT ...]: runs the command and
# sends it SIGNAL once it catches SIGHUP, SIGINT and SIGTERM (all its stop
# handlers are in place), however slowly it starts; the exit status and the
# standard error are the command's. Job control keeps SIGINT, which a
# background job would otherwise ignore.
set -m
# shellcheck source=waits.sh
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"
signal=$1
shift
exec 3>&2 2>/dev/null
"$@" 2>&3 &
child=$!
wait_until catches_stops "$child"
kill "-$signal" "$child"
wait "$child"
