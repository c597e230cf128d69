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
configure_and_build windows
echo "== Wine prefix" >&2
prepare_wine
