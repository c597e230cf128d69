#!/usr/bin/env bash
# Measures which lines of the WebView2 engine the scripted-runtime tests execute: builds the engine tests and
# the scripted program with coverage counters (build/windows-coverage), runs both under Wine and prints
# gcov's summary for src/shell/win32/webview2_engine.cpp. Needs what scripts/test sets up for Windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/build.sh
source scripts/wine.sh
source scripts/xvfb.sh

KELVO_WINDOWS_DEPS=$(scripts/windows-deps.sh | tail -n1)
KELVO_WEBVIEW2_SDK=$(scripts/webview2-sdk.sh | tail -n1)
export KELVO_WINDOWS_DEPS KELVO_WEBVIEW2_SDK
build=build/windows-coverage
# The link flags repeat the toolchain's own (a static runtime), which setting them here would drop.
cmake --preset windows -B "$build" -DKELVO_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS=--coverage \
      -DCMAKE_EXE_LINKER_FLAGS="-static --coverage" \
      -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -static-libstdc++ --coverage" >&2
cmake --build "$build" --target kelvo_webview2_scripted_engine_tests kelvo_scripted_program kelvo_scripted_program_tests >&2

object=$build/src/CMakeFiles/kelvo_webview_engine.dir/shell/win32
rm -f "$object"/*.gcda
prepare_wine
start_xvfb
trap 'kill "$xvfb_pid" 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
wine "$build/tests/win32/kelvo_webview2_scripted_engine_tests.exe" >&2
wine "$build/tests/win32/kelvo_scripted_program_tests.exe" >&2
cd "$object"
x86_64-w64-mingw32-gcov -n -o . webview2_engine.cpp.gcda | grep -A1 "webview2_engine.cpp'"
