#!/usr/bin/env bash
# The Debian package as a user gets it: its control fields, lintian's errors, the desktop
# files by their validators, and the programs run from the package unpacked into a private
# root: the packaged library maker makes a library, the packaged tools and the program read it.
#   check_package.sh PACKAGE_FOLDER
# Nothing outside a private temporary folder is read as configuration or written.
set -euo pipefail
shopt -s nullglob

debs=("$1"/korvane_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one korvane_*.deb in $1, found ${#debs[@]}"; exit 1; }
deb=$(realpath "${debs[0]}")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { echo "== $*"; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
# The programs read their settings and data-source files only here.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
export XDG_RUNTIME_DIR=$tmp/run ODBCINI=$tmp/odbc.ini QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
: > "$ODBCINI"

step "control fields"
control=$(dpkg-deb --field "$deb")
echo "$control" | grep -E '^(Package|Version|Depends|Recommends):'
depends=$(dpkg-deb --field "$deb" Depends)
for need in libsqliteodbc odbcinst libodbc2 libqt6widgets6 libc6; do
  grep -qE "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need: $depends"
done
[ "$(dpkg-deb --field "$deb" Recommends)" = odbc-postgresql ] || fail "Recommends is not odbc-postgresql"
# The SQLite driver is registered by its own package; this one carries no maintainer scripts.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qE 'postinst|preinst|prerm|postrm' &&
  fail "the package has maintainer scripts"

step "lintian (errors)"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
else
  fail "lintian is not installed"
fi

step "unpacked into $root"
dpkg-deb -x "$deb" "$root"
usr=$root/usr
for f in bin/korvane bin/korvane-libmake bin/korvane-import bin/korvane-render bin/korvane-probe bin/korvane-measure bin/korvane-notes \
         bin/korvane-gpscheck share/korvane/Help.html share/korvane/HelpCN.html \
         share/applications/org.korvane.Korvane.desktop share/metainfo/org.korvane.Korvane.metainfo.xml \
         share/mime/packages/korvane.xml share/icons/hicolor/scalable/apps/korvane.svg \
         include/korvane/plugin.h lib/korvane/plugins/korvane-example.so \
         share/doc/korvane/copyright share/doc/korvane/changelog.gz; do
  [ -e "$usr/$f" ] || fail "missing /usr/$f"
done
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/korvane.png
  [ "$(file -b "$png" | grep -o "$size x $size")" = "$size x $size" ] || fail "icon $png is not $size x $size"
done
# Nothing of ours lands in the driver manager's configuration.
[ -z "$(find "$root" -path '*etc*' -name 'odbc*.ini')" ] || fail "the package carries an ODBC ini file"

step "desktop entry, AppStream metadata, file type"
desktop-file-validate "$usr/share/applications/org.korvane.Korvane.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/org.korvane.Korvane.metainfo.xml" ||
  fail "appstreamcli validate"
mkdir -p "$tmp/mime/packages"
cp "$usr/share/mime/packages/korvane.xml" "$tmp/mime/packages/"
XDG_DATA_DIRS=$tmp update-mime-database "$tmp/mime" 2>&1 | tee "$tmp/mime.log"
[ -s "$tmp/mime.log" ] && fail "update-mime-database complains"
[ -f "$tmp/mime/application/x-korvane-notes.xml" ] || fail "the note file type was not registered"

step "manual pages"
for prog in "$usr"/bin/korvane*; do
  name=$(basename "$prog")
  page=$usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || { fail "no manual page for $name"; continue; }
  text=$(MANWIDTH=80 MANPATH=$usr/share/man man "$name" 2>/dev/null) || fail "man $name"
  grep -q -- "--help" <<<"$text" || fail "the manual page of $name lists no options"
done

step "the packaged programs on a library made by the packaged maker"
lib=$tmp/library
"$usr/bin/korvane-libmake" --quiet --max-size 300 "$lib" || fail "korvane-libmake"
probe=$("$usr/bin/korvane-probe" --json "$lib" Kestrel-Terrain --lat 46.6 --lon 7.3) || fail "korvane-probe"
echo "$probe"
grep -q '"value":[0-9]' <<<"$probe" || fail "korvane-probe read no value"
"$usr/bin/korvane-render" "$lib" Kestrel-Terrain --lat 46.6 --lon 7.3 --size 400x300 -o "$tmp/view.png" ||
  fail "korvane-render"
file -b "$tmp/view.png" | grep -q "PNG image data, 400 x 300" || fail "korvane-render wrote no 400 x 300 PNG"
"$usr/bin/korvane" --version | grep -qx "korvane [0-9.]*" || fail "korvane --version"

# The program started on the library, then as the desktop entry starts it on a note file: from
# the home folder, on the library it used last, with the map named (without --map it would ask).
(cd "$HOME" && timeout 60 "$usr/bin/korvane" "$lib" --screenshot "$tmp/first.png") ||
  fail "korvane on the library"
grep -qF "$lib" "$XDG_CONFIG_HOME/korvane/korvane.ini" || fail "the library was not remembered"
notes=$tmp/walk.mnt
printf 'NOTE\tRecordN=1\r\nData formating\r\nLatitude and Longitude = (N/S)D,M,S\t(W/E)D,M,S\tLayer\tName\tText\tPicture\r\n\r\nBEGIN\r\nN46,36,0\tE7,18,0\t1\tHut\tNULL\tNULL\t#\r\nEND\r\n' > "$notes"
exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/org.korvane.Korvane.desktop")
read -r -a command <<<"${exec_line//%f/$notes}"
[ "${command[0]}" = korvane ] || fail "the desktop entry starts ${command[0]}"
(cd "$HOME" && timeout 60 "$usr/bin/${command[0]}" "${command[@]:1}" --map Kestrel-Terrain \
   --screenshot "$tmp/start.png") || fail "korvane on a note file"
file -b "$tmp/start.png" | grep -q "PNG image data" || fail "korvane saved no picture of its window"

# --help speaks the library's language.
zh=$tmp/zh
mkdir -p "$zh/KVLib"
cp "$lib/KVLib/SysName.zh.TXT" "$zh/KVLib/SysName.TXT"
"$usr/bin/korvane" --help "$zh" | grep -q '用法' || fail "korvane --help is not Chinese in a Chinese library"
"$usr/bin/korvane" --help "$lib" | grep -q '^Usage' || fail "korvane --help is not English"

step "apt resolves the package's dependencies"
if compgen -G '/var/lib/apt/lists/*Packages*' >/dev/null; then
  (cd "$(dirname "$deb")" && apt-get install --simulate -q "./$(basename "$deb")" >"$tmp/apt.log" 2>&1) ||
    { cat "$tmp/apt.log"; fail "apt-get install --simulate"; }
  tail -3 "$tmp/apt.log"
else
  echo "skipped: no apt package lists on this machine (apt-get update makes them)"
fi

[ $failures -eq 0 ] && echo "package checks passed" || echo "$failures package checks failed"
[ $failures -eq 0 ]
