#!/bin/sh
# Signs Windows files (programs, installers, Windows Installer packages) in place with Authenticode, using
# osslsigncode:
#
#   scripts/authenticode-sign.sh <file>...
#
# scripts/make-installer.sh sets what it needs in the environment:
#   KELVO_SIGN_CERT       the certificate: a PKCS#12 file (.p12 or .pfx, with its key), or PEM certificates
#   KELVO_SIGN_KEY        the PEM private key, with a PEM certificate
#   KELVO_SIGN_PASSFILE   a private file holding the password of the PKCS#12 file or of the key
#   KELVO_SIGN_TIMESTAMP  an RFC 3161 time-stamping address (optional): the signature then outlives the
#                         certificate
# The password is read from its file by osslsigncode itself: it is never on a command line.
set -eu
: "${KELVO_SIGN_CERT:?authenticode-sign: KELVO_SIGN_CERT is not set}"
for file in "$@"; do
  set -- -h sha256 -n Kelvo
  case $KELVO_SIGN_CERT in
    *.p12 | *.pfx) set -- "$@" -pkcs12 "$KELVO_SIGN_CERT" ;;
    *) set -- "$@" -certs "$KELVO_SIGN_CERT" -key "${KELVO_SIGN_KEY:?authenticode-sign: a PEM certificate needs KELVO_SIGN_KEY}" ;;
  esac
  [ -z "${KELVO_SIGN_PASSFILE:-}" ] || set -- "$@" -readpass "$KELVO_SIGN_PASSFILE"
  [ -z "${KELVO_SIGN_TIMESTAMP:-}" ] || set -- "$@" -ts "$KELVO_SIGN_TIMESTAMP"
  rm -f "$file.signing"
  if ! osslsigncode sign "$@" -in "$file" -out "$file.signing" >/dev/null; then
    rm -f "$file.signing"
    echo "authenticode-sign: could not sign $file" >&2
    exit 1
  fi
  mv "$file.signing" "$file"
done
