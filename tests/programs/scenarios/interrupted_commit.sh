# A scan killed at each step of putting its four outputs in place (each
# swap, rename, link and removal, by strace's fault injection), on one file
# system: "disk" (the machine's, where this runs), "tmpfs", or "fuse" (an
# ext4 image through fuse2fs, which cannot swap two names and answers
# EINVAL). Afterwards nelvar-scan --recover, or the next scan there, finds
# every output new or every one old, says which in one line, and leaves none
# of the commit's files. On the disk, a name that is a mount point is refused
# before any output moves. 77 (skipped) where the file system cannot be
# mounted here.
source "$(dirname "$0")/scenario.sh"
kind=${1:?disk, tmpfs or fuse}
command -v strace >/dev/null || { echo "strace is not installed"; exit 77; }

mounted=()
unmount_all() {
  local point
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null || umount -l "$point"; done
}
trap 'unmount_all; rm -rf "$work"' EXIT

folder=$work/out
mkdir "$folder"
case $kind in
  disk) ;;
  tmpfs)
    mount -t tmpfs -o size=16m tmpfs "$folder" 2>/dev/null || {
      echo "SKIPPED: cannot mount a tmpfs here (needs root)"
      exit 77
    }
    mounted+=("$folder")
    ;;
  fuse)
    if ! command -v fuse2fs >/dev/null || ! command -v mke2fs >/dev/null; then
      echo "SKIPPED: fuse2fs or mke2fs is not installed"
      exit 77
    fi
    truncate -s 16M image && mke2fs -q -t ext4 -F image || exit 99
    fuse2fs image "$folder" -o rw 2>fuse.txt || {
      echo "SKIPPED: FUSE cannot mount here: $(head -1 fuse.txt) (/dev/fuse, root)"
      exit 77
    }
    mounted+=("$folder")
    ;;
  *) exit 99 ;;
esac

run_scan() {
  (cd "$folder" && "$@" "$scan" --density 0.4,0.6 --runs 2 --steps 20 --quiet --threads 1 \
    -o t.csv --summary s.csv --svg p.svg --series n.csv)
}
old_outputs() {
  local name
  find "$folder" -maxdepth 1 -type f -delete
  for name in t.csv s.csv p.svg; do echo "old $name" >"$folder/$name"; done
}

# The outputs of a scan that nothing stops, and the commit's calls it makes.
old_outputs
run_scan || exit 99
mkdir reference && cp "$folder"/*.csv "$folder"/*.svg reference/
state() {
  local name new=new old=old
  for name in n.csv p.svg s.csv t.csv; do
    cmp -s "$folder/$name" "reference/$name" || new=mixed
  done
  for name in p.svg s.csv t.csv; do
    [[ $(cat "$folder/$name") == "old $name" ]] || old=mixed
  done
  [[ -e $folder/n.csv ]] && old=mixed
  [[ $new == new ]] && echo new || echo $old
}

pattern='^nelvar-scan: recovered .*: the commit of 4 outputs that process [0-9]+ left unfinished, '
kills=0
for call in renameat2 rename link unlink; do
  for ((k = 1; k < 20; ++k)); do
    old_outputs
    # LeakSanitizer cannot trace a process that strace traces.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 run_scan strace -f -qq -o /dev/null \
      -e trace="$call" -e inject="$call:signal=KILL:when=$k" 2>/dev/null
    status=$?
    if ((status == 0)); then
      expect "$call $k: the scan that reached its end" new "$(state)"
      break
    fi
    expect "$call $k: killed" 137 "$status"
    ((status == 137)) || break
    kills=$((kills + 1))
    # Every other kill is mended by the next scan there, the others by --recover.
    if ((k % 2 == 0)); then
      line=$(run_scan 2>&1)
      expect "$call $k: the next scan's status" 0 "$?"
      after=new
    else
      line=$("$scan" --recover "$folder" 2>&1)
      expect "$call $k: --recover's status" 0 "$?"
      [[ $line == *", finished (its new files in place)" ]] && after=new || after=old
    fi
    [[ $line =~ $pattern ]] || expect "$call $k: one line" "recovered ..." "$line"
    expect "$call $k: every output new or every one old" "$after" "$(state)"
    names=$(cd "$folder" && ls -A | grep -v lost+found | tr '\n' ' ')
    [[ $after == new ]] && want="n.csv p.svg s.csv t.csv " || want="p.svg s.csv t.csv "
    expect "$call $k: nothing of the commit left" "$want" "$names"
  done
done
((kills >= 4)) || expect "kills at the commit's steps" "4 or more" "$kills"

# A file bound onto one output's name cannot be replaced: refused before any
# output moves, naming it.
if [[ $kind == disk ]]; then
  old_outputs
  echo bound >bound.txt
  if mount --bind bound.txt "$folder/s.csv" 2>/dev/null; then
    mounted=("$folder/s.csv" "${mounted[@]}")
    run_scan 2>err.txt
    expect "mount point: status" 2 "$?"
    expect "mount point: message" "nelvar-scan: cannot write s.csv: Device or resource busy" \
      "$(cat err.txt)"
    umount "$folder/s.csv"
    mounted=("${mounted[@]:1}")
    expect "mount point: the old files" old "$(state)"
  else
    echo "SKIPPED: the mount point case (mount --bind needs root)"
  fi
fi
finish
