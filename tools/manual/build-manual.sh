#!/usr/bin/env bash
# Typesets the user manual from its groff source into the PDF that the install
# command puts beside the presets. Needs the Debian package groff (gropdf);
# poppler-utils only for the optional page previews.
#
#   tools/manual/build-manual.sh             writes resources/manual/KerrowQamUserManual.pdf
#   tools/manual/build-manual.sh OUT.pdf     writes OUT.pdf instead
#   PREVIEW_DIR=dir tools/manual/build-manual.sh   also renders every page into dir/page-N.png
set -euo pipefail
cd "$(dirname "$0")/../.."

source="resources/manual/KerrowQamUserManual.ms"
output="${1:-resources/manual/KerrowQamUserManual.pdf}"

if ! command -v gropdf > /dev/null; then
    echo "gropdf is missing: apt-get install groff" >&2
    exit 1
fi

# The PDF is committed: stamp it with the product's build date rather than the
# time of the run, so that typesetting an unchanged source changes no byte.
export SOURCE_DATE_EPOCH=1638230400    # 30 November 2021, 00:00 UTC

# Write beside the target and rename, so a failed run never leaves half a PDF.
partial="$(mktemp "$(dirname "$output")/.manual.XXXXXX")"
trap 'rm -f "$partial"' EXIT
groff -ww -z -t -p -ms -Tpdf -dpaper=a4 "$source"    # warnings only, no output
groff -t -p -ms -Tpdf -dpaper=a4 -P-pa4 "$source" > "$partial"
chmod 0644 "$partial"
mv -f "$partial" "$output"
trap - EXIT
echo "Wrote $output ($(wc -c < "$output") bytes)"

if [ -n "${PREVIEW_DIR:-}" ]; then
    mkdir -p "$PREVIEW_DIR"
    pdftoppm -r 80 -png "$output" "$PREVIEW_DIR/page"
    echo "Page previews are in $PREVIEW_DIR"
fi
