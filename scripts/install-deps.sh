#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the program still miss,
# and the validators that check the installed desktop files (scripts/check-install.sh).
# Idempotent and non-interactive: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qtbase5-dev
  libgeos-dev
  libsvgpp-dev libboost-dev
  libdxflib-dev
  libcxx-serial-dev
  nlohmann-json3-dev
  libgtest-dev libbenchmark-dev libpotrace-dev
  qt6-image-formats-plugins qt5-image-formats-plugins
  fonts-dejavu-core fonts-liberation2 fonts-symbola
  locales
  xvfb xauth
  file desktop-file-utils appstream libxml2-utils
)

# --fuzz adds what the libFuzzer targets need: clang and its sanitizer and fuzzer run-times.
if [ "${1:-}" = "--fuzz" ]; then PACKAGES+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is already installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
