#!/usr/bin/env bash
# Installs the Debian packages that building and testing zelmor need.
# Idempotent: packages already installed are skipped, so a second run is quick.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev
  # the kit beneath the windows and the plot files
  libmotif-dev libxt-dev libx11-dev libxft-dev libxmu-dev libxext-dev libcairo2-dev
  libtiff-dev libgif-dev libpng-dev zlib1g-dev
  # extra static archives for the self-contained builds
  libbsd-dev libmd-dev
  # fonts
  fonts-urw-base35 fonts-dejavu-core
  # window tests, on a bare display and under a window manager
  xvfb xdotool x11-apps x11-utils imagemagick openbox
  # independent readers of the plot files
  ghostscript poppler-utils qpdf librsvg2-bin libxml2-utils hp2xx libwmf-bin
  libtiff-tools pngcheck netpbm giflib-tools default-jdk-headless
  # benchmarks and the example generator
  python3 time
  # the fitting library our engine follows, as the tests' independent reference, on the
  # reference BLAS that its counts in tests/reference were measured with
  python3-scipy python3-numpy libblas3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
