# Sourced by the project's scripts: installs Debian packages by name, only those not yet installed.

ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}" >&2
  if [ -z "${KELVO_APT_UPDATED:-}" ]; then
    apt-get update -q >&2
    export KELVO_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# What building and running the program on Linux needs.
linux_build_packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev libsodium-dev libcurl4-openssl-dev libzip-dev zlib1g-dev libidn2-dev
  nlohmann-json3-dev
  xdg-utils  # xdg-open: links the page opens in a new window go to the user's browser
)

# What the tests and benchmarks add: test frameworks, a virtual display and real peers.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb x11-utils xdotool openbox imagemagick libx11-dev
  python3 python3-pefile minisign zip unzip openssl nodejs
  clang-16 libclang-rt-16-dev
  wine wine64 wixl nsis osslsigncode
)

# Debian's own python: the project's scripts use its standard library and python3-pefile.
python=/usr/bin/python3
