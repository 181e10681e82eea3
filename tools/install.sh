#!/usr/bin/env bash
# Installs what the build needs, builds the plug-in, installs "Kerrow Qam.vst3"
# into ~/.vst3 and puts the factory presets into the shared preset folder.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

tools/install-packages.sh

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target KerrowQam_VST3 --parallel "$(nproc)"

bundle="build/KerrowQam_artefacts/Release/VST3/Kerrow Qam.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Kerrow Qam.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Kerrow Qam.vst3"

# The preset folder is shared by every user of the machine; the plug-in itself
# never creates it. Existing presets are never overwritten.
documents="${KERROW_QAM_SHARED_DOCUMENTS:-/opt}"
presets="$documents/Vantrel/Kerrow Qam/Presets"
sudo_if_needed mkdir -p "$presets"
sudo_if_needed chmod 0777 "$presets"
shopt -s nullglob
for preset in resources/presets/*.Qampreset; do
    target="$presets/$(basename "$preset")"
    if [ ! -e "$target" ]; then
        sudo_if_needed install -m 0666 "$preset" "$target"
    fi
done
echo "Factory presets are in $presets"
