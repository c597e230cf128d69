# Sourced by the project's scripts: configures and builds one preset of the Linux build.

# configure_and_build <preset> [cmake -D options...]
configure_and_build() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >&2
  cmake --build --preset "$preset" >&2
}
