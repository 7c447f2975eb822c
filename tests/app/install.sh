#!/usr/bin/env bash
# install.sh CMAKE BUILD: installs the build into a fresh prefix, as an office's IT person puts
# the program on a workstation, and starts what was installed: the program through its link in
# <prefix>/bin finds its report layouts and help page, the tools write and check a data folder,
# the program re-indexes it and starts on it (offscreen); the program copied without its files
# names each one it lacks.
set -u
cmake=$1 build=$2
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*"
  exit 1
}
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/userdata
unset USER DBUSER

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
program=$work/prefix/bin/tallyport
folder=$work/prefix/lib/tallyport
[ -L "$program" ] && [ -x "$program" ] || fail "no link to the program at $program"

help=$("$program" --help) || fail "tallyport --help failed"
grep -qxF "Report layouts and help page: $folder" <<<"$help" || fail "--help names another folder: $help"
! grep -q "missing" <<<"$help" || fail "the installed program misses files: $help"

# The first data folder, written by the installed tool; group-writable, as an office's folder is.
TP_ADMIN_PASSWORD=secret "$folder/mksample" "$work/data" >/dev/null || fail "mksample failed"
chmod 2770 "$work/data"
err=$(QT_QPA_PLATFORM=offscreen "$program" -D "$work/data" INDEX 2>&1) || fail "index mode failed: $err"
[ -z "$err" ] || fail "index mode printed: $err"
"$folder/dbftool" check "$work/data/Emp.dbf" >/dev/null || fail "dbftool check found faults in Emp.dbf"

# Started on it and logged in: its first start writes the company options, for the group too.
(umask 022 && exec env QT_QPA_PLATFORM=offscreen "$program" -D "$work/data" secret) >/dev/null 2>"$work/err" &
pid=$!
for _ in $(seq 600); do
  [ -e "$work/data/tallyport.ini" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -e "$work/data/tallyport.ini" ] || fail "the installed program wrote no tallyport.ini: $(cat "$work/err")"
kill -TERM "$pid"
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the installed program did not end on SIGTERM"
pid=
mode=$(stat -c %a "$work/data/tallyport.ini")
[ "$mode" = 664 ] || fail "tallyport.ini has mode $mode in a group-writable folder under umask 022"

# The program alone, without the files that ship beside it.
mkdir "$work/alone"
cp "$folder/tallyport" "$work/alone/"
help=$("$work/alone/tallyport" --help) || fail "tallyport --help failed alone"
grep -qxF "  missing there: EMPLIST.RPT, DEPT_EMP.RPT, HISTORY.RPT, message.rpt, TALLYPORT.html" <<<"$help" ||
  fail "the program alone does not name what it lacks: $help"
exit 0
