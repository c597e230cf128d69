#!/bin/sh
# The layer check passes on the tree as it is, and fails, naming the file and line, once a file of the
# lowest layer includes a header-only file of the shell, or a command group includes the application.
#
#   layer-check-test.sh <python3> <source folder>
set -eu
python=$1
root=$2
"$python" "$root/scripts/check-layers.py" "$root/src"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-layers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# expect_fault <file under src/> <include> <what the check must say after the file's line number>
expect_fault() {
  rm -rf "$scratch/src"
  cp -r "$root/src" "$scratch/src"
  printf '#include "%s"\n' "$2" >>"$scratch/src/$1"
  if output=$("$python" "$root/scripts/check-layers.py" "$scratch/src"); then
    echo "$1 including $2 passed the check" >&2
    exit 1
  fi
  expected="$1:$(wc -l <"$scratch/src/$1"): $3"
  if [ "$output" != "$expected" ]; then
    printf 'expected: %s\ngot:      %s\n' "$expected" "$output" >&2
    exit 1
  fi
}
expect_fault util/base64.cpp shell/exit_code.hpp "util includes shell/exit_code.hpp (shell)"
expect_fault shell/builtin/event_group.cpp shell/application.hpp "shell/builtin may not include shell/application.hpp"
