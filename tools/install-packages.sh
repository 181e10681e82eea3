#!/usr/bin/env bash
# The Debian packages that building and testing need.
set -euo pipefail

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

sudo_if_needed apt-get update -qq
sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    juce-modules-source cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev \
    fontconfig-config fonts-dejavu-core xvfb xauth ccache clang libclang-rt-14-dev libxcb1-dev libxcb-composite0-dev libxcb-record0-dev > /dev/null
