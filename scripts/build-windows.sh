#!/usr/bin/env bash
# Builds the Windows side of the tests: the dependencies cross-built from Debian source packages, the
# WebView2 SDK, the Windows program with its test programs, and the Wine prefix they run in. Each step
# reuses its cache when its inputs are unchanged. scripts/test runs it beside the Linux tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/build.sh
source scripts/wine.sh

echo "== Windows dependencies" >&2
KELVO_WINDOWS_DEPS=$(scripts/windows-deps.sh | tail -n1)
echo "== WebView2 SDK" >&2
KELVO_WEBVIEW2_SDK=$(scripts/webview2-sdk.sh | tail -n1)
export KELVO_WINDOWS_DEPS KELVO_WEBVIEW2_SDK
echo "== Windows build" >&2
# The configuration's package lookups keep the prefix they were found in: a new prefix (its inputs or flags
# changed) is configured afresh, or the program would still link the old prefix's libraries.
cache=build/windows/CMakeCache.txt
if [[ -f $cache ]] && ! grep -qxF "KELVO_WINDOWS_DEPS:PATH=$KELVO_WINDOWS_DEPS" "$cache"; then
  rm -rf "$cache" build/windows/CMakeFiles
fi
configure_and_build windows
echo "== Wine prefix" >&2
prepare_wine
