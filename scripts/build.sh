# Sourced by the project's scripts: configures and builds one preset of the Linux build.

# Compiler-cache entries are keyed on paths relative to the checkout, so any clone of the tree reuses them.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# configure_and_build <preset> [targets...]: configures the preset and builds the targets (default: all).
configure_and_build() {
  local preset=$1
  shift
  cmake --preset "$preset" >&2
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" --target "$@" >&2
  else
    cmake --build --preset "$preset" >&2
  fi
}
