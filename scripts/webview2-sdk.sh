#!/usr/bin/env bash
# Restores the pinned WebView2 SDK package (header and loader) with `dotnet restore` into a cache outside
# the clone and prints the package folder as the last line of stdout; prints an empty line when this
# machine has no .NET SDK, and the Windows build then leaves the web view out.
#
#   sdk=$(scripts/webview2-sdk.sh | tail -n1)
#   cmake --preset windows -DKELVO_WEBVIEW2_SDK="$sdk"
#
# The cache is keyed on the pinned version; the registry is whichever the .NET SDK is configured with.
# Environment: KELVO_CACHE_DIR (default /var/cache/kelvo).
set -euo pipefail

project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/webview2-sdk" && pwd)
version=$(sed -n 's:.*<WebView2SdkVersion>\(.*\)</WebView2SdkVersion>.*:\1:p' "$project_dir/WebView2Sdk.csproj")
[[ -n $version ]] || { echo "webview2-sdk: no pinned version in $project_dir/WebView2Sdk.csproj" >&2; exit 1; }
cache=${KELVO_CACHE_DIR:-/var/cache/kelvo}/webview2-sdk
package=$cache/packages/microsoft.web.webview2/$version

if [[ -f $package/build/native/include/WebView2.h && -f $package/build/native/x64/WebView2Loader.dll ]]; then
  echo "$package"
  exit 0
fi
if ! command -v dotnet >/dev/null 2>&1; then
  echo "webview2-sdk: no .NET SDK (dotnet) on this machine: the Windows program is built without its web view" >&2
  echo
  exit 0
fi

echo "webview2-sdk: restoring Microsoft.Web.WebView2 $version into $cache" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$project_dir/WebView2Sdk.csproj" "$work/"
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
mkdir -p "$cache"
framework=net$(dotnet --version | cut -d. -f1).0
dotnet restore "$work/WebView2Sdk.csproj" --packages "$cache/packages" -p:TargetFramework="$framework" >&2
[[ -f $package/build/native/include/WebView2.h ]] || { echo "webview2-sdk: restore left no $package" >&2; exit 1; }
echo "$package"
