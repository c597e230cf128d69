#!/bin/sh
# Makes the Windows release artefacts of one built kelvo.exe:
#
#   scripts/make-installer.sh [--without-webview] <kelvo.exe> <version> <output folder> [nsis|msi|zip]...
#
#   nsis  Kelvo-<version>-setup.exe   the NSIS installer (installer/kelvo.nsi, with makensis)
#   msi   Kelvo-<version>.msi         the Windows Installer package (installer/kelvo.wxs, with wixl)
#   zip   Kelvo-<version>-setup.zip   the NSIS installer inside a ZIP archive (needs nsis)
# Without kinds it makes all three. The version must be major.minor.patch: it goes into the installers'
# version records and the uninstall entry, and the program's own version record must hold it. The program
# must carry its web view engine with the engine's loader beside it (scripts/check-pe.py --webview2);
# --without-webview packs one without, for tests only.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
webview=--webview2
if [ "${1:-}" = --without-webview ]; then
  webview=
  shift
fi
if [ $# -lt 3 ]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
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
setup=$out/Kelvo-$version-setup.exe
# A program with the web view engine ships with the engine's loader library beside it.
loader=$(dirname "$program")/WebView2Loader.dll
nsis_loader= with_loader=no
if [ -f "$loader" ]; then
  nsis_loader=-DLOADER=$loader
  with_loader=yes
fi

make_nsis() {
  # -WX: a warning is a fault of the script; makensis reads the script's folder as its working folder.
  makensis -V2 -WX -DVERSION="$version" -DPROGRAM="$program" -DOUTFILE="$setup" $nsis_loader \
    "$root/installer/kelvo.nsi" >&2
}

for kind in $kinds; do
  case $kind in
    nsis) make_nsis ;;
    msi)
      # wixl takes file sources relative to its working folder.
      (cd "$(dirname "$program")" &&
        wixl -D Version="$version" -D Program="$(basename "$program")" -D WithLoader=$with_loader -o "$out/Kelvo-$version.msi" \
          "$root/installer/kelvo.wxs")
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
