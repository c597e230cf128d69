#!/bin/sh
# Makes the Windows release artefacts of one built kelvo.exe:
#
#   scripts/make-installer.sh [--without-webview] [--sign-cert <file> [--sign-key <file>] [--timestamp <url>]]
#                             <kelvo.exe> <version> <output folder> [nsis|msi|zip]...
#
#   nsis  Kelvo-<version>-setup.exe   the NSIS installer (installer/kelvo.nsi, with makensis)
#   msi   Kelvo-<version>.msi         the Windows Installer package (installer/kelvo.wxs, with wixl)
#   zip   Kelvo-<version>-setup.zip   the NSIS installer inside a ZIP archive (needs nsis)
# Without kinds it makes all three. The version must be major.minor.patch: it goes into the installers'
# version records and the uninstall entry, and the program's own version record must hold it. The program
# must carry its web view engine with the engine's loader beside it (scripts/check-pe.py --webview2);
# --without-webview packs one without, for tests only.
#
# With --sign-cert everything Windows runs is signed with Authenticode (scripts/authenticode-sign.sh):
# kelvo.exe before it is packed, the NSIS uninstaller and installer, and the MSI. The certificate is a
# PKCS#12 file, or a PEM certificate with --sign-key; its password is asked for once on the terminal (or
# read from the file KELVO_SIGN_PASSWORD_FILE names), never taken from the command line. Sign the packages
# for the updater (kelvo-release) after this: its signature covers the final bytes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
webview=--webview2
sign_cert= sign_key= timestamp=
while :; do
  case ${1:-} in
    --without-webview) webview= ; shift ;;
    --sign-cert) sign_cert=${2:?--sign-cert needs a file}; shift 2 ;;
    --sign-key) sign_key=${2:?--sign-key needs a file}; shift 2 ;;
    --timestamp) timestamp=${2:?--timestamp needs an address}; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 3 ]; then
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
# Absolute: makensis signs from its own working folder.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
[ -z "$sign_cert" ] || sign_cert=$(absolute "$sign_cert")
[ -z "$sign_key" ] || sign_key=$(absolute "$sign_key")
program=$1 version=$2 out=$3
shift 3
kinds=${*:-nsis msi zip}
if ! echo "$version" | grep -Eq '^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$'; then
  echo "make-installer: the version \"$version\" is not major.minor.patch" >&2
  exit 1
fi
if [ ! -f "$program" ]; then
  echo "make-installer: $program: no such file" >&2
  exit 1
fi
# What installed copies would run: the version asked for, and (unless for tests) the web view.
if ! /usr/bin/python3 "$root/scripts/check-pe.py" $webview "$program" "$version" >&2; then
  echo "make-installer: $program is not a Kelvo $version that can be shipped (see above)" >&2
  exit 1
fi
mkdir -p "$out"
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
out=$(cd "$out" && pwd)

nsis_sign=
if [ -n "$sign_cert" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The password goes to osslsigncode in a file only this user can read, removed on exit.
  passfile=$work/password
  (umask 077 && : >"$passfile")
  if [ -n "${KELVO_SIGN_PASSWORD_FILE:-}" ]; then
    cat "$KELVO_SIGN_PASSWORD_FILE" >"$passfile"
  else
    printf 'Password of %s: ' "$sign_cert" >/dev/tty
    stty -echo </dev/tty
    IFS= read -r password </dev/tty || true
    stty echo </dev/tty
    printf '\n' >/dev/tty
    printf '%s' "$password" >"$passfile"
    password=
  fi
  KELVO_SIGN_CERT=$sign_cert KELVO_SIGN_KEY=$sign_key KELVO_SIGN_PASSFILE=$passfile KELVO_SIGN_TIMESTAMP=$timestamp
  export KELVO_SIGN_CERT KELVO_SIGN_KEY KELVO_SIGN_PASSFILE KELVO_SIGN_TIMESTAMP
  # A signed copy of the program, beside a copy of its loader (which keeps its own maker's signature).
  cp "$program" "$work/kelvo.exe"
  [ ! -f "$(dirname "$program")/WebView2Loader.dll" ] || cp "$(dirname "$program")/WebView2Loader.dll" "$work/"
  program=$work/kelvo.exe
  sh "$root/scripts/authenticode-sign.sh" "$program"
  nsis_sign=-DSIGN=$root/scripts/authenticode-sign.sh
fi
setup=$out/Kelvo-$version-setup.exe
# The program's identifier names its folders; the installer logs where the program does.
identifier=$(sed -n 's/.*app_identifier = "\(.*\)";.*/\1/p' "$root/src/app_identifier.hpp")
# A program with the web view engine ships with the engine's loader library beside it.
loader=$(dirname "$program")/WebView2Loader.dll
nsis_loader= with_loader=no
if [ -f "$loader" ]; then
  nsis_loader=-DLOADER=$loader
  with_loader=yes
fi

make_nsis() {
  # -WX: a warning is a fault of the script; makensis reads the script's folder as its working folder.
  makensis -V2 -WX -DVERSION="$version" -DPROGRAM="$program" -DOUTFILE="$setup" -DIDENTIFIER="$identifier" \
    $nsis_loader ${nsis_sign:+"$nsis_sign"} \
    "$root/installer/kelvo.nsi" >&2
}

for kind in $kinds; do
  case $kind in
    nsis) make_nsis ;;
    msi)
      # wixl takes file sources relative to its working folder.
      (cd "$(dirname "$program")" &&
        wixl -a x64 -D Version="$version" -D Program="$(basename "$program")" -D WithLoader=$with_loader -o "$out/Kelvo-$version.msi" \
          "$root/installer/kelvo.wxs")
      [ -z "$sign_cert" ] || sh "$root/scripts/authenticode-sign.sh" "$out/Kelvo-$version.msi"
      ;;
    zip)
      [ -f "$setup" ] || make_nsis
      rm -f "$out/Kelvo-$version-setup.zip"
      (cd "$out" && zip -q -X "Kelvo-$version-setup.zip" "Kelvo-$version-setup.exe")
      ;;
    *)
      echo "make-installer: unknown kind $kind (nsis, msi or zip)" >&2
      exit 2
      ;;
  esac
done
