#!/usr/bin/env bash
# install_packages_test.sh SCRIPT: install-packages reads its groups from
# the list beside it, refuses what is not a group's name, and installs
# only what dpkg-query says is missing, through stand-ins for dpkg-query,
# apt-get and sudo that log what they were asked: nothing is installed.
set -uo pipefail
script=$1
list=$(dirname "$script")/debian-packages.txt
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# dpkg-query -W -f FORMAT PACKAGE...: every package installed but those in MISSING.
cat >"$work/bin/dpkg-query" <<'STAND_IN'
#!/usr/bin/env bash
shift 3
for package in "$@"; do [[ " ${MISSING-} " == *" $package "* ]] || echo "ii  $package"; done
STAND_IN
printf '#!/usr/bin/env bash\necho "apt-get $*" >>"$LOG"\n' >"$work/bin/apt-get"
printf '#!/usr/bin/env bash\n"$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export LOG=$work/apt.log

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
# run ARGUMENT...: the script's status, output and error in `code`, `out`, `err`.
run() {
  rm -f "$LOG"
  out=$(PATH=$work/bin:$PATH "$script" "$@" 2>"$work/err")
  code=$?
  err=$(<"$work/err")
}
groups=$(sed -n 's/^\[\(.*\)\].*/\1/p' "$list" | paste -sd ' ')
[[ $groups == "build tests "* && $groups == *" notebook "* ]] || fail "groups: $groups"

run --help
[[ $code == 0 && -z $err && $out == "usage: install-packages [--print] GROUP..."* ]] ||
  fail "--help: $code '$err' '$out'"
for group in $groups; do
  grep -qE "^  $group +[a-z.\"]" <<<"$out" || fail "--help names no group $group with what it is for"
done

# Each group's packages as the list gives them, without comments, in order.
run --print build notebook
expected=$(awk '/^\[/ { inside = ($1 == "[build]" || $1 == "[notebook]"); next }
  inside && NF && $1 !~ /^#/ { print $1 }' "$list")
[[ $code == 0 && $out == "$expected" && $out == *libhwy-dev* && $out == *jupyter-nbconvert* ]] ||
  fail "--print build notebook: $code '$out'"

# Refusals: exit 2, one line naming the groups, nothing asked of apt-get.
while IFS='|' read -r arguments message; do
  eval "run $arguments"
  [[ $code == 2 && -z $out && ! -e $LOG && $err == "install-packages: $message"* &&
    $err == *"(groups: $groups)" && $err != *$'\n'* ]] ||
    fail "install-packages $arguments: $code '$err'"
done <<'CASES'
'build tests'|no group 'build tests' in
'build' ' tests'|no group ' tests' in
'build' ''|no group '' in
'build' 'nosuch'|no group 'nosuch' in
'Build'|no group 'Build' in
'[build]'|no group '[build]' in
|usage: install-packages [--print] GROUP...
--print|usage: install-packages [--print] GROUP...
--bogus build|unknown option '--bogus'
build --print|unknown option '--print'
CASES

# Every package there: one line, no apt-get.
MISSING='' run build tests
[[ $code == 0 && $out == "install-packages: every package of build, tests is installed" && -z $err &&
  ! -e $LOG ]] || fail "all installed: $code '$out' '$err'"

# Two missing, one of them in two groups: one update, one install of each once.
MISSING='faketime python3-matplotlib' run tests python-example notebook
[[ $code == 0 && $out == "install-packages: installing faketime python3-matplotlib" ]] ||
  fail "missing: $code '$out' '$err'"
[[ $(<"$LOG") == "apt-get -o DPkg::Lock::Timeout=600 update -q"$'\n'"apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends faketime python3-matplotlib" ]] ||
  fail "apt-get was asked: $(<"$LOG")"
exit $status
