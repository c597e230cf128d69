#!/bin/sh
# The layer check passes on the tree as it is, and fails, naming the file and line, once a file of the
# lowest layer includes a header-only file of the shell.
#
#   layer-check-test.sh <python3> <source folder>
set -eu
python=$1
root=$2
"$python" "$root/scripts/check-layers.py" "$root/src"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-layers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r "$root/src" "$scratch/src"
printf '#include "shell/exit_code.hpp"\n' >>"$scratch/src/util/base64.cpp"
if output=$("$python" "$root/scripts/check-layers.py" "$scratch/src"); then
  echo "an upward include from util/ to a header-only shell file passed the check" >&2
  exit 1
fi
lines=$(wc -l <"$scratch/src/util/base64.cpp")
expected="util/base64.cpp:$lines: util includes shell/exit_code.hpp (shell)"
if [ "$output" != "$expected" ]; then
  printf 'expected: %s\ngot:      %s\n' "$expected" "$output" >&2
  exit 1
fi
