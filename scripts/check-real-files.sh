#!/usr/bin/env bash
# Imports a corpus of real SVG and DXF drawings with kolvena-cli and compares every result with
# an independent reader (librsvg for SVG, ezdxf for DXF); prints agreement, crashes, hangs and
# times. Run on demand, never in CI: it installs what it needs (the two readers and Debian's
# clip art and CAD sample drawings) and takes some minutes.
#
#   scripts/check-real-files.sh [--cli PATH] [--jobs N] [--limit N] [--out DIR] [DIR_OR_FILE ...]
#
# Without folders it checks /usr/share/openclipart (SVG), /usr/share/librecad (DXF) and the SVG
# and DXF test drawings in /usr/share/openscad/testdata.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"

# Readers, their Python modules, and the drawings (data packages of drawing programs).
PACKAGES=(librsvg2-bin python3 python3-ezdxf python3-pil python3-numpy openclipart-svg librecad-data
          openscad-testing-data)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
  echo "check-real-files: installing ${missing[*]}"
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cli=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cli) cli="$2"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [ -z "$cli" ]; then
  for c in "$root/build/bin/kolvena-cli" "$root/build5/bin/kolvena-cli"; do
    if [ -x "$c" ]; then cli="$c"; break; fi
  done
fi
if [ -z "$cli" ] || [ ! -x "$cli" ]; then
  echo "check-real-files: no kolvena-cli found; build first or pass --cli PATH" >&2
  exit 2
fi

# Debian's own Python, where the readers' modules were installed.
exec /usr/bin/python3 "$here/check_real_files.py" --cli "$cli" "${args[@]+"${args[@]}"}"
