#!/usr/bin/env bash
# Builds the plug-in and every test, then runs them all: the unit and editor
# tests under AddressSanitizer, the tests that use threads under
# ThreadSanitizer, the state-block fuzz target for a bounded time, then the
# unit, skin-rendering, editor and host tests under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$PWD"
jobs="$(nproc)"

# Nothing may read or write outside what it was given, bad input least of all:
# the unit tests run under AddressSanitizer first.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERROW_QAM_ASAN=ON
cmake --build build-asan --target kerrow_qam_unit_tests kerrow_qam_editor_tests --parallel "$jobs"
export JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu
ASAN_OPTIONS=detect_leaks=0 xvfb-run -a ctest --test-dir build-asan --output-on-failure --parallel "$jobs" -E 'Hosted|host_tests'

# Saves, restores, preparations and parameter changes arrive on threads of the
# host's choosing: the tests that drive them from several threads run under
# ThreadSanitizer, and any report fails them.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERROW_QAM_TSAN=ON -DKERROW_QAM_BUILD_TOOLS=OFF
# The editor's tree edits race the host's state calls too: its threaded test
# catches a missing lock only under ThreadSanitizer. So does a host's restore
# on its own thread while the editor is open.
cmake --build build-tsan --target kerrow_qam_unit_tests kerrow_qam_editor_tests --parallel "$jobs"
tsan_options="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
TSAN_OPTIONS="$tsan_options" \
    xvfb-run -a ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" \
    -R '^(RealTime|StateOffTheMessageThread|PreparationOverlap|ProcessorLifetime|StartupPreset|RandomQDraw|RestoredQTable)\.|^PresetFolder\.(WaitsFor|OneLock)|^PresetBar\.TreeEditsDoNotRace|^EditorOpening\.ARestoreWhileOpen|^PresetMorph\.(A(HostRestore|MorphMove|HostMorphMove|RestorePutsBack)|TheLatestMoveOrRestore|AutomationRacingRestores)|^PatternButtons\.(TwoLit|APress)|^ParameterChanges\.MorphMovesAndRestores'
# A teardown off the message thread that meets a timer tick there races only
# now and then: the lifetime tests go round a few more times.
TSAN_OPTIONS="$tsan_options" \
    xvfb-run -a build-tsan/tests/kerrow_qam_unit_tests --gtest_filter='ProcessorLifetime.*' --gtest_repeat=5

# Host states and preset files are outside input: the readers are fuzzed with
# clang's libFuzzer under AddressSanitizer, seeded with our factory presets and
# the blocks that once broke them. Any crash, hang (10 s) or failed check
# stops the run with the input saved in build-fuzz/findings.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKERROW_QAM_FUZZ=ON \
    -DKERROW_QAM_BUILD_TESTS=OFF -DKERROW_QAM_BUILD_TOOLS=OFF
cmake --build build-fuzz --target kerrow_qam_state_fuzzer --parallel "$jobs"
mkdir -p build-fuzz/corpus build-fuzz/findings
build-fuzz/tests/fuzz/kerrow_qam_state_fuzzer -max_total_time=120 -timeout=10 -max_len=16384 \
    -dict=tests/fuzz/xml.dict -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 \
    build-fuzz/corpus resources/presets tests/fuzz/corpus

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"

export JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu
xvfb-run -a ctest --test-dir build --output-on-failure --parallel "$jobs"
