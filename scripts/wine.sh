# Sourced by the project's scripts: a Wine prefix of the project's own, made once and kept outside the
# clone, with Wine's chatter off.

prepare_wine() {
  export WINEPREFIX="${KELVO_CACHE_DIR:-/var/cache/kelvo}/wine-prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    echo "Creating the Wine prefix $WINEPREFIX" >&2
    timeout 300 wineboot --init >/dev/null 2>&1
    timeout 60 wineserver -w
  fi
}
