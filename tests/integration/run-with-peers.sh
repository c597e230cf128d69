#!/bin/sh
# Runs a test program next to the loopback peers of servers/peers.py:
#
#   run-with-peers.sh <program> [arguments...]
#
# The peers' ports reach the program as one JSON object in KELVO_TEST_PEERS. The program runs in a private
# mount namespace in which the system's CA bundle (/etc/ssl/certs/ca-certificates.crt) also holds the peers'
# test CA. That bundle is the system trust store of libcurl with OpenSSL on Linux and of Wine's crypt32, so
# both builds trust the test servers through their ordinary system-store path, and nothing outside the
# namespace sees the change. KELVO_TEST_CA_TRUSTED=1 says the namespace was made; without it the tests
# that need the CA trusted fail, so a run that could not test the system trust store does not pass.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-peers.XXXXXX") || exit 1
peers_pid=

cleanup() {
  if [ -n "$peers_pid" ]; then
    kill "$peers_pid" 2>/dev/null
    wait "$peers_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

/usr/bin/python3 "$here/servers/peers.py" "$work" >"$work/peers.json" 2>"$work/peers.log" &
peers_pid=$!
tries=0
until [ -s "$work/peers.json" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$peers_pid" 2>/dev/null; then
    echo "run-with-peers: the peers did not start" >&2
    cat "$work/peers.log" >&2
    exit 1
  fi
  sleep 0.1
done
KELVO_TEST_PEERS=$(head -n 1 "$work/peers.json")
export KELVO_TEST_PEERS
# The tests choose their proxies themselves.
unset HTTP_PROXY http_proxy HTTPS_PROXY https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy

bundle=/etc/ssl/certs/ca-certificates.crt
status=0
if [ -f "$bundle" ] && unshare --mount true 2>/dev/null; then
  cat "$bundle" "$work/ca.pem" >"$work/bundle.crt"
  KELVO_TEST_CA_TRUSTED=1 unshare --mount sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' \
    sh "$work/bundle.crt" "$bundle" "$@" || status=$?
else
  echo "run-with-peers: no private mount namespace here; tests that need the test CA trusted fail" >&2
  "$@" || status=$?
fi
exit "$status"
