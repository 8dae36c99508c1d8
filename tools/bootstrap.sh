#!/usr/bin/env bash
# Installs, without asking, every Debian and npm package the build and the tests need.
# Idempotent: skips what is installed; runs apt-get update at most once per run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

debs=(
  build-essential cmake pkg-config ccache git
  juce-modules-source libcurl4-gnutls-dev libwebkit2gtk-4.0-dev libgtk-3-dev libgtk2.0-0
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev
  nlohmann-json3-dev libfftw3-dev libreaderwriterqueue-dev libconcurrentqueue-dev libcpp-httplib-dev libmicrohttpd-dev
  libmysofa-dev libmysofa1
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth chromium nodejs npm
  openbox x11-utils libglib2.0-bin xdotool
  clang-19 libclang-rt-19-dev
  dragonfly-reverb-lv2
)
# Page asset scripts (tools/pageassets).
debs+=(imagemagick woff2 python3-fonttools fonts-wqy-zenhei)

missing=()
for p in "${debs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Debian's nodejs/npm may be replaced by a newer node already on PATH; accept that.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f "$here/package.json" ]; then
  if [ ! -d "$here/node_modules" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
    (cd "$here" && npm ci --no-audit --no-fund)
  fi
fi
echo "bootstrap: ready"
