#!/usr/bin/env bash
# Checks a build as a user gets it: installs it into a temporary prefix and runs the installed
# programs from there, validates the desktop entry, the AppStream file and the MIME type, then
# builds the Debian package, lists it, unpacks it into a temporary folder and runs its
# kolvena-cli from there. Usage: scripts/check-install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
build=$(cd "$build" && pwd)
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

echo "--- cmake --install, then the installed tree moved to $prefix"
cmake --install "$build" --prefix "$work/staged" >/dev/null
# Relocatable: the tree works after a move, and nothing of the build folder is needed.
mv "$work/staged" "$prefix"
cd "$work"
"$prefix/bin/kolvena" --version
TMPDIR="$work" "$prefix/bin/kolvena" --selftest "$work/samoproverka.txt"
echo "installed kolvena --selftest: passed"
"$prefix/bin/kolvena-cli" gcode "$prefix/share/kolvena/primeri/srce.svg" -o "$work/srce.nc"
grep -q '^G1 X' "$work/srce.nc"

echo "--- validators"
desktop-file-validate "$prefix/share/applications/mk.kolvena.Kolvena.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/mk.kolvena.Kolvena.metainfo.xml"
xmllint --noout "$prefix/share/mime/packages/kolvena.xml"
# The manual pages format without a warning (where man is there to format them).
if command -v man >/dev/null; then
  for page in kolvena kolvena-cli; do
    if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null | grep .; then
      echo "manual page $page.1: warnings"; exit 1
    fi
  done
fi

echo "--- cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/kolvena_*_amd64.deb)
dpkg-deb -I "$deb" | grep -E '^ (Package|Version|Depends):'
dpkg-deb -c "$deb"
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/kolvena-cli" --help >/dev/null
echo "unpacked kolvena-cli --help: passed"
