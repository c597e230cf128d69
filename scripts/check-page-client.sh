#!/usr/bin/env bash
# Checks the page client: `tsc --strict` over the client's declarations and the sample page (checkJs), the
# type test whose marked misuses must fail to compile, the declarations against the JavaScript, and the
# client's failures outside the shell. TypeScript comes from npm at the version page/package.json pins, into
# a cache outside the clone.
# Environment: KELVO_NPM_CACHE_DIR (default: the npm folder of KELVO_CACHE_DIR, /var/cache/kelvo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh

ensure_packages nodejs
# Some Node.js builds bring npm along and conflict with Debian's own npm package.
command -v npm >/dev/null || ensure_packages npm

version=$(node -p 'require("./page/package.json").devDependencies.typescript')
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "page/package.json must pin typescript exactly, not '$version'" >&2; exit 1; }
cache_dir=${KELVO_NPM_CACHE_DIR:-${KELVO_CACHE_DIR:-/var/cache/kelvo}/npm}
typescript=$cache_dir/typescript-$version/node_modules/typescript
work=""
project=$(mktemp -d)
trap 'rm -rf "$project" ${work:+"$work"}' EXIT
if [ ! -f "$typescript/package.json" ]; then
  mkdir -p "$cache_dir"
  work=$(mktemp -d "$cache_dir/.work.XXXXXX")
  echo "Installing typescript $version into $cache_dir" >&2
  npm install --prefix "$work" --no-save --no-package-lock --no-audit --no-fund --ignore-scripts \
    "typescript@$version" >&2
  # Another run may have filled the cache meanwhile; either copy serves.
  mv -T "$work" "$cache_dir/typescript-$version" 2>/dev/null || true
fi
installed=$(node -p "require('$typescript/package.json').version")
[ "$installed" = "$version" ] || { echo "cached typescript is $installed, not $version" >&2; exit 1; }

tsc=("node" "$typescript/bin/tsc")
"${tsc[@]}" -p page/tsconfig.json
"${tsc[@]}" -p tests/page-client/tsconfig.json
node tests/page-client/declarations_match.mjs "$typescript" page
# A page project holding the client by path finds its declarations and modules by the package's name.
mkdir "$project/node_modules"
ln -s "$root/page" "$project/node_modules/kelvo-page-client"
cp tests/page-client/by_name.ts "$project/"
"${tsc[@]}" --strict --noEmit --target ES2022 --module ES2022 --moduleResolution bundler --lib ES2022,DOM \
  "$project/by_name.ts"
(cd "$project" && node --input-type=module \
  -e 'await import("kelvo-page-client"); await import("kelvo-page-client/kelvo/updater.js");')
node tests/page-client/outside_shell.mjs page
