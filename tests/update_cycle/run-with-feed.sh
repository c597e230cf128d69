#!/bin/sh
# Runs a test program next to the update feed of feed_server.py, inside run-with-peers.sh (whose test CA is
# trusted in the run and whose server certificate for localhost the feed uses):
#
#   run-with-feed.sh <port> <program> [arguments...]
#
# The feed's folder reaches the program in KELVO_CYCLE_FEED; it is made afresh and removed afterwards.
set -u
here=$(cd "$(dirname "$0")" && pwd)
port=$1
shift
if [ -z "${KELVO_TEST_PEERS:-}" ]; then
  echo "run-with-feed: run me through tests/integration/run-with-peers.sh" >&2
  exit 1
fi
certificates=$(/usr/bin/python3 -c 'import json, os, sys; print(os.path.dirname(json.loads(sys.argv[1])["ca"]))' "$KELVO_TEST_PEERS")
feed=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-feed.XXXXXX") || exit 1
/usr/bin/python3 "$here/feed_server.py" "$port" "$feed" "$certificates/trusted.pem" "$certificates/trusted.key" &
feed_pid=$!
trap 'kill "$feed_pid" 2>/dev/null; wait "$feed_pid" 2>/dev/null; rm -rf "$feed"' EXIT
trap 'exit 130' INT TERM
tries=0
until [ -e "$feed/serving" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$feed_pid" 2>/dev/null; then
    echo "run-with-feed: the feed did not start on port $port" >&2
    exit 1
  fi
  sleep 0.1
done
KELVO_CYCLE_FEED=$feed "$@"
