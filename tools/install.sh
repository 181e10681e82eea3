#!/usr/bin/env bash
# Installs what the build needs, builds the plug-in, installs "Kerrow Qam.vst3"
# into ~/.vst3 and puts the factory presets and the user manual into the shared
# documents folder.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target KerrowQam_VST3 --parallel "$(nproc)"

bundle="build/KerrowQam_artefacts/Release/VST3/Kerrow Qam.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Kerrow Qam.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Kerrow Qam.vst3"

tools/install-shared-documents.sh
