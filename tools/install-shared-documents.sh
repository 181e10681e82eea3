#!/usr/bin/env bash
# Puts what every user of the machine shares into the shared documents folder
# (/opt, or the folder that KERROW_QAM_SHARED_DOCUMENTS names): the factory
# presets into the preset folder and the user manual into the User Guide
# folder. tools/install.sh runs it after installing the bundle; it builds
# nothing, so it can also be run on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

documents="${KERROW_QAM_SHARED_DOCUMENTS:-/opt}"
product="$documents/Vantrel/Kerrow Qam"

# The folders under /opt belong to root; a folder of one's own (a temporary
# one in the tests) needs no sudo.
nearest_existing() {
    local path="$1"
    while [ ! -e "$path" ]; do path="$(dirname "$path")"; done
    printf '%s\n' "$path"
}
if [ "$(id -u)" -eq 0 ] || [ -w "$(nearest_existing "$product")" ]; then
    as_owner() { "$@"; }
else
    as_owner() { sudo "$@"; }
fi

# The preset folder is shared by every user of the machine; the plug-in itself
# never creates it. Existing presets are never overwritten.
presets="$product/Presets"
as_owner mkdir -p "$presets"
as_owner chmod 0777 "$presets"
shopt -s nullglob
for preset in resources/presets/*.Qampreset; do
    target="$presets/$(basename "$preset")"
    if [ ! -e "$target" ]; then
        as_owner install -m 0666 "$preset" "$target"
    fi
done
echo "Factory presets are in $presets"

# The manual is ours alone, so a newer one replaces it; the folder stays
# writable by root only. A folder standing at the manual's path is left alone.
manual_source="resources/manual/KerrowQamUserManual.pdf"
guide="$product/User Guide"
manual="$guide/Kerrow Qam User Manual.pdf"
if [ ! -d "$guide" ]; then
    as_owner mkdir -p "$guide"
    as_owner chmod 0755 "$guide"
fi
if [ -d "$manual" ] && [ ! -L "$manual" ]; then
    echo "Not installing the user manual: $manual is a folder" >&2
    exit 1
fi
if ! cmp -s "$manual_source" "$manual"; then
    # Copied beside its place and renamed over it, so that a reader never sees
    # half a manual and a symbolic link there is replaced, not written through.
    partial="$guide/.Kerrow Qam User Manual.pdf.partial"
    as_owner install -m 0644 "$manual_source" "$partial"
    as_owner mv -f -T "$partial" "$manual"
fi
echo "The user manual is $manual"
