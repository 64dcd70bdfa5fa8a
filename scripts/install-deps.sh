#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test Morvox (ardour: its VST
# scanner is the real host the plug-in tests load both libraries into; amsynth and ZynAddSubFX
# are the peers the host benchmarks compare with).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config git \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  juce-modules-source \
  libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev \
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev \
  libeigen3-dev libboost-filesystem-dev libboost-system-dev libpoco-dev \
  libxtst-dev libspectra-dev libhwy-dev libssl-dev libboost-dev openssl ca-certificates \
  fonts-dejavu-core fonts-liberation2 \
  xvfb xauth x11-utils ccache locales-all \
  ardour amsynth zynaddsubfx-vst
