#!/usr/bin/env bash
# Builds the Debian package from the built tree, holds it to lintian, unpacks it into a
# scratch root and runs the programs from there.
#   package.sh <build folder>
set -uo pipefail
build=$(realpath "$1")
for tool in cpack dpkg-deb dpkg-shlibdeps lintian file; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d /tmp/varnel-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack did not build the package"; }
debs=("$work"/out/varnel_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single varnel_<version>_<arch>.deb"
deb=${debs[0]}
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = hamradio ] || fail "section is '$(field Section)'"
[ "$(basename "$deb")" = "varnel_$(field Version)_$(field Architecture).deb" ] ||
  fail "file name does not follow name_version_arch"
field Depends | grep -q 'libc6' || fail "no dependencies worked out: '$(field Depends)'"
# The keying's library and ALSA's, which both programs load.
for library in 'libhamlib[0-9]' 'libasound2'; do
  field Depends | grep -Eq "(^|, )$library[ ,(]|(^|, )$library\$" ||
    fail "Depends lacks $library: '$(field Depends)'"
done

# The description names every command of varnel-cli.
for command in check render preview beacon tune; do
  field Description | grep -qw "$command" || fail "the description does not name $command"
done

lintian --fail-on error "$deb" > "$work/lintian" 2>&1
lint=$?
grep -v "running with root privileges" "$work/lintian"
[ $lint -eq 0 ] || fail "lintian found errors"

root=$work/root
dpkg -x "$deb" "$root"
for path in usr/bin/varnel-cli usr/share/man/man1/varnel-cli.1.gz \
  usr/lib/systemd/user/varnel-beacon@.service \
  usr/share/doc/varnel/copyright usr/share/doc/varnel/changelog.gz; do
  [ -f "$root/$path" ] || fail "$path is not in the package"
done
if [ -f "$root/usr/bin/varnel" ]; then
  # Qt draws the window's SVG icon through a plugin that no library links.
  field Depends | grep -Eq '(^|, )libqt6svg6( |,|$)' || fail "Depends lacks libqt6svg6"
  # The window finds the installed guide from its own folder, at ../share/varnel.
  for path in usr/share/man/man1/varnel.1.gz usr/share/applications/varnel.desktop \
    usr/share/icons/hicolor/scalable/apps/varnel.svg usr/share/varnel/Varnel.hlp; do
    [ -f "$root/$path" ] || fail "$path is not in the package"
  done
  ls "$root"/usr/share/metainfo/*.metainfo.xml > /dev/null 2>&1 || fail "no metainfo file"
  # The software centre's view of the installed tree: metainfo, menu entry and icon together.
  if command -v appstreamcli > /dev/null; then
    tree=$(appstreamcli validate-tree --no-net --pedantic "$root" 2>&1) ||
      { echo "$tree"; fail "appstreamcli validate-tree on the package"; }
    grep -Eq '^[EWI]: ' <<< "$tree" && { echo "$tree"; fail "appstreamcli validate-tree"; }
  fi
  [ "$("$root/usr/bin/varnel" --version)" = "$(field Version | sed 's/^/varnel /')" ] ||
    fail "varnel --version from the package"
fi
file "$root/usr/bin/varnel-cli" | grep -q 'stripped' && ! file "$root/usr/bin/varnel-cli" |
  grep -q 'not stripped' || fail "varnel-cli is not stripped"

# The programs run from the scratch root as installed: on the system's libraries alone.
[ "$("$root/usr/bin/varnel-cli" --version)" = "varnel-cli $(field Version)" ] ||
  fail "varnel-cli --version from the package says '$("$root/usr/bin/varnel-cli" --version)'"
mkdir "$work/beacon"
printf 'S1 TRUE\r\nM1 TEST\r\nD1 3\r\nCY 600\r\nID PA0XYZ\r\n' > "$work/beacon/Varnel.set"
(cd "$work/beacon" && "$root/usr/bin/varnel-cli" check > "$work/check" 2>&1) ||
  { cat "$work/check"; fail "varnel-cli check from the package"; }
grep -q 'TEST' "$work/check" || { cat "$work/check"; fail "check did not read the settings"; }
echo "package: ok"
