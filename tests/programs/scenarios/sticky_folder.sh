#!/usr/bin/env bash
# In a sticky folder (as /tmp) only a file's owner (or the folder's) may
# replace it: a scan whose table is another user's world-writable file is
# refused before any output is put in place, so every old file is as it was.
# Run as another user (nobody) through setpriv, which needs root; skipped
# (exit 77) otherwise.
source "$(dirname "$0")/scenario.sh"

if [[ $(id -u) != 0 ]] || ! command -v setpriv >/dev/null; then
  echo "needs root and setpriv to act as another user"
  exit 77
fi
chmod 1777 "$work"
for f in t.csv s.csv p.svg; do echo old >$f; done
chmod 666 t.csv
chown nobody s.csv p.svg
# The programs must be reachable by nobody: copies in the folder.
cp "$scan" ./scan-copy
chmod 755 ./scan-copy
status=$(setpriv --reuid=nobody --regid=nogroup --clear-groups ./scan-copy --quiet --density 0.5 \
  --runs 3 -o t.csv --series s.csv --svg p.svg 2>err.txt; echo "status $?")
expect "status" "status 2" "$status"
expect "message" "nelvar-scan: cannot write t.csv: Operation not permitted" "$(cat err.txt)"
for f in t.csv s.csv p.svg; do expect "$f" old "$(cat $f)"; done
expect "files" "err.txt p.svg s.csv scan-copy t.csv " "$(entries)"

# The same user's own files in the same folder are replaced.
rm t.csv
status=$(setpriv --reuid=nobody --regid=nogroup --clear-groups ./scan-copy --quiet --density 0.5 \
  --runs 3 -o t.csv --series s.csv --svg p.svg 2>err.txt; echo "status $?")
expect "own files: status" "status 0" "$status"
expect "own files: table" 4 "$(wc -l <t.csv)"
finish
