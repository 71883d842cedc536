#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: it
# only calls apt-get when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3 lld
  juce-modules-source
  libsqlite3-dev sqlite3 libexpat1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps x11-utils fonts-liberation fonts-dejavu-core
  fonts-wqy-microhei fonts-symbola
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxext-dev libxcomposite-dev libasound2-dev libgl-dev
  libcurl4-openssl-dev
  clang libclang-rt-14-dev
  sox libxml2-utils xsltproc flac
  libjack-jackd2-dev jackd2 libflac-dev libvorbis-dev
  librsvg2-bin
  python3-mido alsa-utils
  libosmesa6-dev libglu1-mesa-dev libpng-dev libjpeg-dev python3-numpy python3-scipy
  lv2-examples lilv-utils
  xclip
  libwebkit2gtk-4.0-dev
)

# One dpkg-query for all of them: a second run with nothing missing takes no time.
declare -A installed
while read -r p status; do
  [ "$status" != "install ok installed" ] || installed[$p]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
