#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ with clang 16 (fuzzer, address and undefined-behaviour sanitizers)
# and runs each for a short while. Fails when a target does not build or when any run finds a crash, a leak
# or a sanitizer report.
#
#   scripts/fuzz.sh [--build-only | --no-build] [target...]     (default: every fuzz/*_fuzz.cpp)
#
# --build-only builds the targets and stops; --no-build runs the ones an earlier --build-only made. The
# targets run side by side, each for the whole time (one process each, as many at once as processors).
#
# Environment: KELVO_FUZZ_SECONDS (default 20) per target; KELVO_FUZZ_DIR (default build/fuzz) for the
# programs and their growing corpora.
#
# clang 16 because libstdc++ 12 hides <expected> from clang unless __cpp_concepts >= 202002L, and clang 14
# cannot build it even when told.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
ensure_packages clang-16 libclang-rt-16-dev libidn2-dev libsodium-dev libzip-dev nlohmann-json3-dev

steps=all
case ${1:-} in
  --build-only) steps=build; shift ;;
  --no-build) steps=run; shift ;;
esac

seconds=${KELVO_FUZZ_SECONDS:-20}
out=${KELVO_FUZZ_DIR:-$root/build/fuzz}
mkdir -p "$out"

# What each target is built from, besides its own file.
declare -A sources=(
  [url]="src/net/url.cpp src/platform/idna.posix.cpp src/util/utf8.cpp"
  [updater_settings]="src/updater/updater_settings.cpp src/updater/endpoint_template.cpp src/updater/url_variables.cpp src/util/json_reader.cpp src/net/url.cpp src/platform/idna.posix.cpp src/util/utf8.cpp"
  [manifest]="src/updater/manifest.cpp src/updater/url_variables.cpp src/util/json_depth.cpp src/util/json_reader.cpp src/net/url.cpp
              src/platform/idna.posix.cpp src/util/utf8.cpp src/util/semver.cpp src/util/rfc3339.cpp"
  [signature]="src/updater/signature.cpp src/util/base64.cpp src/util/semver.cpp src/util/utf8.cpp"
  [zip_extract]="src/updater/zip_extract.cpp src/platform/file_stream.posix.cpp src/platform/path_utf8.posix.cpp"
  [invoke_request]="src/shell/bridge/invoke_request.cpp src/shell/page_limits.cpp src/shell/command_args.cpp src/util/json_depth.cpp src/util/json_reader.cpp src/util/base64.cpp src/shell/event_target.cpp src/shell/app_listeners.cpp src/shell/window_json.cpp"
)
declare -A libraries=(
  [url]="-lidn2"
  [updater_settings]="-lidn2"
  [manifest]="-lidn2"
  [signature]="-lsodium"
  [zip_extract]="-lzip"
  [invoke_request]=""
)
# Targets whose inputs are JSON get the member-name dictionary.
declare -A dictionaries=(
  [updater_settings]=fuzz/json.dict
  [manifest]=fuzz/json.dict
  [invoke_request]=fuzz/json.dict
)

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for file in fuzz/*_fuzz.cpp; do
    name=$(basename "$file" _fuzz.cpp)
    targets+=("$name")
  done
fi

for name in "${targets[@]}"; do
  if [ -z "${sources[$name]+set}" ]; then
    echo "fuzz.sh: no source list for fuzz/${name}_fuzz.cpp; add it to this script" >&2
    exit 1
  fi
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Builds one target; its compiler output goes to a log, and a failure leaves a mark beside it.
build() {
  local name=$1
  rm -f "$out/$name.failed"
  # shellcheck disable=SC2086 # the lists are meant to split
  if ! clang++-16 -std=c++2b -D__cpp_concepts=202002L -Wno-macro-redefined -O1 -g \
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
      "fuzz/${name}_fuzz.cpp" ${sources[$name]} ${libraries[$name]} -o "$out/${name}_fuzz" \
      >"$out/$name.build.log" 2>&1; then
    touch "$out/$name.failed"
  fi
}

# Runs one step (build or fuzz) of every target, as many at a time as there are processors.
parallel=$(nproc)
each_target() {
  local step=$1 name running=0
  for name in "${targets[@]}"; do
    "$step" "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait
}

if [ "$steps" != run ]; then
  for name in "${targets[@]}"; do echo "== fuzz: building $name" >&2; done
  each_target build
  for name in "${targets[@]}"; do
    if [ -e "$out/$name.failed" ]; then
      tail -n 60 "$out/$name.build.log" >&2
      echo "fuzz.sh: $name does not build" >&2
      exit 1
    fi
  done
fi
[ "$steps" != build ] || exit 0

# Fuzzes one target for the whole time; a crash, a leak or a sanitizer report leaves a mark beside it.
fuzz() {
  local name=$1
  local program=$out/${name}_fuzz corpus=$out/corpus/$name
  rm -f "$out/$name.found"
  mkdir -p "$corpus"
  local inputs=("$corpus")
  [ -d "fuzz/seeds/$name" ] && inputs+=("fuzz/seeds/$name")
  local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1)
  [ -n "${dictionaries[$name]+set}" ] && options+=(-dict="${dictionaries[$name]}")
  # libFuzzer exits non-zero on each of them; artifacts land next to the program.
  if ! "$program" "${options[@]}" -artifact_prefix="$out/${name}-" "${inputs[@]}" 2>"$out/$name.log"; then
    touch "$out/$name.found"
  fi
}

for name in "${targets[@]}"; do
  [ -x "$out/${name}_fuzz" ] || { echo "fuzz.sh: $out/${name}_fuzz is not built (run with --build-only first)" >&2; exit 1; }
  echo "== fuzz: running $name for ${seconds} s" >&2
done
each_target fuzz
for name in "${targets[@]}"; do
  if [ -e "$out/$name.found" ]; then
    tail -n 60 "$out/$name.log" >&2
    echo "fuzz.sh: $name failed; the input is saved as $out/${name}-*" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$out/$name.log" | sed "s/^/  $name /" >&2 || true
done
echo "== fuzz: all targets ran clean" >&2
