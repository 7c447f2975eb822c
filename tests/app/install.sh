#!/usr/bin/env bash
# install.sh CMAKE BUILD: installs the build as an office's IT person puts the program on a
# workstation (stripped, as root under a strict umask, into a fresh prefix and into one that
# exists already) and starts what was installed: every installed folder and file is open to
# every account and the install manifest lists exactly what was installed; another account
# ("nobody", when the test runs as root) starts the program and the tools; the program through
# its link in <prefix>/bin finds its report layouts and help page, the tools write and check a
# data folder, the program re-indexes it and starts on it (offscreen); the program copied
# without its files names each one it lacks.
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
chmod 755 "$work"

# Installs into PREFIX under UMASK; the manifest must list exactly the files and links the
# install put there (removing the listed files removes the program), and nothing of it may be
# closed to other accounts.
install_into() {
  local prefix=$1 mask=$2 closed
  (umask "$mask" && exec "$cmake" --install "$build" --strip --prefix "$prefix") >"$work/install.log" 2>&1 ||
    fail "cmake --install under umask $mask failed: $(cat "$work/install.log")"
  diff <(sort "$build/install_manifest.txt") <(find "$prefix" ! -type d | sort) >"$work/manifest.diff" ||
    fail "the manifest of the install under umask $mask (<) is not what was installed (>): $(cat "$work/manifest.diff")"
  closed=$(find "$prefix" \( -type d ! -perm -o=rx \) -o \( -type f ! -perm -o=r \) -o \
    \( -type f -perm -u=x ! -perm -o=x \))
  [ -z "$closed" ] || fail "closed to other accounts after an install under umask $mask: $(ls -ld $closed)"
}

# Runs a command as an account without rights of its own, when this test may become one and
# that account can reach the work folder; else not at all (false).
other_can_run=false
if [ "$(id -u)" = 0 ]; then
  other_can_run=true
  dir=$work
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    [ "$(( 8#$(stat -c %a "$dir") & 1 ))" = 1 ] || other_can_run=false
  done
  # The sanitizers' suppressions, from where that account can read them.
  other_lsan=
  IFS=: read -ra options <<<"${LSAN_OPTIONS:-}"
  for option in "${options[@]}"; do
    if [ "${option%%=*}" = suppressions ]; then
      cp "${option#*=}" "$work/lsan.supp" && chmod 644 "$work/lsan.supp"
      option=suppressions=$work/lsan.supp
    fi
    other_lsan+=${other_lsan:+:}$option
  done
fi
as_other() {
  env HOME="$work/other" XDG_CONFIG_HOME="$work/other" XDG_DATA_HOME="$work/other" \
    LSAN_OPTIONS="${other_lsan:-${LSAN_OPTIONS:-}}" \
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
}
# The installed program and tools started by that account: the program through the link finds
# its files, mksample writes a data folder, dbftool checks it.
other_starts() {
  local prefix=$1 out
  $other_can_run || return 0
  out=$(cd "$work" && as_other "$prefix/bin/tallyport" --help 2>&1) ||
    fail "another account cannot start the installed program: $out"
  grep -qxF "Report layouts and help page: $prefix/lib/tallyport" <<<"$out" || fail "--help as another account: $out"
  ! grep -q "missing" <<<"$out" || fail "another account misses the installed files: $out"
  rm -rf "$work/other" && mkdir -m 777 "$work/other"
  out=$(cd "$work" && TP_ADMIN_PASSWORD=secret as_other "$prefix/lib/tallyport/mksample" "$work/other/data" 2>&1) ||
    fail "another account cannot run the installed mksample: $out"
  out=$(cd "$work" && as_other "$prefix/lib/tallyport/dbftool" check "$work/other/data/Emp.dbf" 2>&1) ||
    fail "another account cannot run the installed dbftool: $out"
}

# Into a prefix that does not exist yet: every folder is made by the install.
install_into "$work/new/prefix" 077
other_starts "$work/new/prefix"
[ "$(stat -c %a "$work/new")" = 755 ] || fail "the folder above the prefix that the install made is closed"
! readelf -S "$work/new/prefix/lib/tallyport/tallyport" | grep -q '\.symtab' || fail "the installed program is not stripped"
entry=$work/new/prefix/share/applications/tallyport.desktop
grep -qxF "Exec=\"$work/new/prefix/bin/tallyport\"" "$entry" ||
  fail "the desktop entry does not start the installed program: $(cat "$entry")"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the desktop entry's icon is no PNG file: $icon"

# Into a /usr/local-style prefix whose folders exist (one of them group-writable, as some
# systems have them) with the program's own folder left private by an earlier install: the
# folders that were there keep their modes, the program's own folder is opened.
mkdir -p "$work/usrlocal/bin" "$work/usrlocal/lib/tallyport" "$work/usrlocal/share"
chmod 2775 "$work/usrlocal/share"
chmod 700 "$work/usrlocal/lib/tallyport"
install_into "$work/usrlocal" 077
[ "$(stat -c %a "$work/usrlocal/share")" = 2775 ] || fail "the install changed the mode of an existing folder"
other_starts "$work/usrlocal"

program=$work/new/prefix/bin/tallyport
folder=$work/new/prefix/lib/tallyport
[ -L "$program" ] && [ -x "$program" ] || fail "no link to the program at $program"

help=$("$program" --help) || fail "tallyport --help failed"
grep -qxF "Report layouts and help page: $folder" <<<"$help" || fail "--help names another folder: $help"
! grep -q "missing" <<<"$help" || fail "the installed program misses files: $help"

# --version names the folder the desktop menu's entry starts the program on, as the install wrote
# the entry: none here (the home folder), then one that needs every escape of the entry's Exec line.
version=$(cd "$work" && "$program" --version) || fail "tallyport --version failed"
grep -qxF "From the desktop menu ($entry): the home folder (the entry names no folder)" <<<"$version" ||
  fail "--version names another folder for the desktop menu: $version"
menu_folder='/srv/an office/"$HOME" 100% \`x`'
"$cmake" -DCMAKE_INSTALL_PREFIX="$work/new/prefix" -Dtp_entry_file="$work/tallyport.desktop" \
  -Dtp_data_folder="$menu_folder" -Dtp_icon_dir=share/icons/hicolor/32x32/apps \
  -P "$(dirname "$0")/../../cmake/desktopentry.cmake" >/dev/null || fail "the desktop entry could not be written"
version=$(cd "$work" && "$program" --version) || fail "tallyport --version failed"
grep -qxF "From the desktop menu ($entry): $menu_folder" <<<"$version" ||
  fail "--version names another folder for the desktop menu than $menu_folder: $version"
[[ $version == *$'\n'"Data folder: $work; "* ]] || fail "--version names another folder than the current one: $version"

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
