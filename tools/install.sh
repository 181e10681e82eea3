#!/usr/bin/env bash
# Installs what the build and the plug-in need, builds the plug-in, installs "Kerrow Qam.vst3"
# into ~/.vst3 and puts the factory presets and the user manual into the shared
# documents folder.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh

# What the plug-in needs at run time besides the fonts: Help opens the user
# manual with xdg-open.
sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xdg-utils > /dev/null

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target KerrowQam_VST3 --parallel "$(nproc)"

bundle="build/KerrowQam_artefacts/Release/VST3/Kerrow Qam.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Kerrow Qam.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Kerrow Qam.vst3"

tools/install-shared-documents.sh
