#!/bin/sh
# Signed packages for the download-and-install driver, made on the build host with the real minisign tool:
#   make-download-fixtures.sh <folder> <test installer .exe> <test .msi>
# A key pair, the installer as a plain package, a ZIP holding it as setup.exe, and the msi, each with its
# signature; and the installer signed by another key.
set -eu
out=$1 installer=$2 msi=$3
mkdir -p "$out"
cd "$out"
rm -f ./*
minisign -G -W -f -p key.pub -s key.key </dev/null >/dev/null
minisign -G -W -f -p other.pub -s other.key </dev/null >/dev/null
cp "$installer" installer.exe
cp "$installer" setup.exe
zip -q package.zip setup.exe
rm setup.exe
cp "$msi" package.msi
for file in installer.exe package.zip package.msi; do
  minisign -S -s key.key -m "$file" </dev/null >/dev/null
done
minisign -S -s other.key -m installer.exe -x installer.exe.other.sig </dev/null >/dev/null
touch complete
