#!/usr/bin/env bash
# The install command's shared documents, installed into temporary folders
# through KERROW_QAM_SHARED_DOCUMENTS: the manual and the factory presets land
# where the plug-in looks for them, readable by all, and nothing already there
# is clobbered unexpectedly. Usage: shared_documents_test.sh SOURCE_DIR CASE
set -euo pipefail
source_dir="$1"
case_name="$2"

installer="$source_dir/tools/install-shared-documents.sh"
committed_pdf="$source_dir/resources/manual/KerrowQamUserManual.pdf"

scratch="$(mktemp -d)"
trap 'chmod -R u+w "$scratch" 2> /dev/null; rm -rf "$scratch"' EXIT
documents="$scratch/documents"
mkdir -p "$documents"
product="$documents/Vantrel/Kerrow Qam"
guide="$product/User Guide"
manual="$guide/Kerrow Qam User Manual.pdf"

fail() { echo "FAILED: $*" >&2; exit 1; }
mode_of() { stat -c %a "$1"; }
run_installer() { KERROW_QAM_SHARED_DOCUMENTS="$documents" "$installer"; }

case "$case_name" in
committed_pdf)
    [ "$(head -c 5 "$committed_pdf")" = "%PDF-" ] || fail "the committed manual does not start with %PDF-"
    tail -c 64 "$committed_pdf" | grep -q '%%EOF' || fail "the committed manual is cut short (no %%EOF)"
    [ "$(stat -c %s "$committed_pdf")" -gt 10000 ] || fail "the committed manual is implausibly small"
    ;;

pdf_matches_source)
    # An edited source whose PDF was not typeset again would ship a stale manual.
    command -v gropdf > /dev/null || { echo "gropdf is not installed: skipped"; exit 77; }
    # Another groff version typesets other bytes from the same source.
    version="$(groff --version | sed -n '1s/.* version //p')"
    grep -aq "groff version $version)" "$committed_pdf" ||
        { echo "the manual was typeset by another groff version than $version: skipped"; exit 77; }
    "$source_dir/tools/manual/build-manual.sh" "$scratch/typeset.pdf" > /dev/null
    cmp -s "$scratch/typeset.pdf" "$committed_pdf" ||
        fail "resources/manual/KerrowQamUserManual.pdf is not the PDF of its source: run tools/manual/build-manual.sh"
    ;;

fresh)
    run_installer > /dev/null
    [ -f "$manual" ] || fail "no manual at $manual"
    cmp -s "$manual" "$committed_pdf" || fail "the installed manual differs from the committed one"
    [ "$(mode_of "$manual")" = 644 ] || fail "manual mode $(mode_of "$manual"), expected 644"
    [ "$(mode_of "$guide")" = 755 ] || fail "User Guide mode $(mode_of "$guide"), expected 755"
    [ "$(mode_of "$product")" = 755 ] || fail "product folder mode $(mode_of "$product"), expected 755"
    [ "$(mode_of "$product/Presets")" = 777 ] || fail "preset folder mode $(mode_of "$product/Presets"), expected 777"
    count=0
    for preset in "$source_dir"/resources/presets/*.Qampreset; do
        target="$product/Presets/$(basename "$preset")"
        cmp -s "$preset" "$target" || fail "factory preset $(basename "$preset") not installed"
        [ "$(mode_of "$target")" = 666 ] || fail "preset mode $(mode_of "$target"), expected 666"
        count=$((count + 1))
    done
    [ "$count" -gt 0 ] || fail "no factory presets found to check"
    [ -z "$(find "$guide" -name '.*partial*')" ] || fail "a partial copy was left behind"
    ;;

reinstall)
    # A user's own presets and edits survive; an older manual is brought up to date.
    mkdir -p "$product/Presets" "$guide"
    printf 'edited by a user' > "$product/Presets/Default.Qampreset"
    printf 'mine' > "$product/Presets/My Own.Qampreset"
    printf '%%PDF-1.4 an older manual' > "$manual"
    run_installer > /dev/null
    [ "$(cat "$product/Presets/Default.Qampreset")" = "edited by a user" ] || fail "an existing preset was overwritten"
    [ "$(cat "$product/Presets/My Own.Qampreset")" = "mine" ] || fail "a user's preset was touched"
    cmp -s "$manual" "$committed_pdf" || fail "an older manual was not replaced"
    before="$(stat -c %Y.%i "$manual")"
    sleep 1
    run_installer > /dev/null
    [ "$(stat -c %Y.%i "$manual")" = "$before" ] || fail "an up-to-date manual was written again"
    ;;

symlink_at_manual)
    # A link at the manual's path is replaced; the file it points to is not written through it.
    mkdir -p "$guide"
    printf 'outside' > "$scratch/outside.pdf"
    ln -s "$scratch/outside.pdf" "$manual"
    run_installer > /dev/null
    [ "$(cat "$scratch/outside.pdf")" = "outside" ] || fail "the installer wrote through a symbolic link"
    [ -f "$manual" ] && [ ! -L "$manual" ] || fail "the link was not replaced by the manual"
    cmp -s "$manual" "$committed_pdf" || fail "the installed manual differs from the committed one"
    ;;

folder_at_manual)
    # A folder where the manual belongs is refused with a message, and kept with its content.
    mkdir -p "$manual"
    printf 'keep' > "$manual/note.txt"
    if output="$(run_installer 2>&1)"; then fail "the installer reported success with a folder at the manual's path"; fi
    grep -q "is a folder" <<< "$output" || fail "no clear message: $output"
    [ "$(cat "$manual/note.txt")" = "keep" ] || fail "the folder's content was lost"
    ;;

*)
    fail "unknown case $case_name"
    ;;
esac
echo "passed: $case_name"
