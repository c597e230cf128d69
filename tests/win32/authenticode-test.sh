#!/bin/sh
# Authenticode on every Windows artefact, with a throwaway certificate authority made here:
#
#   authenticode-test.sh <kelvo.exe> <version> <wine> <winepath>
#
# make-installer.sh signs with a PKCS#12 file (its password read from a file, as automation gives it) and
# with a PEM certificate and encrypted key; osslsigncode verifies the installer, the MSI, and the program and
# uninstaller the installer puts on disk (installed silently under Wine) against the authority, and refuses
# a copy with one byte changed. check-pe.py tells signed programs from unsigned ones.
set -eu
program=$1 version=$2 wine=$3 winepath=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Kelvo test authority" \
  -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=velmarks test signer" >/dev/null 2>&1
printf 'extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext -out signer.pem \
  >/dev/null 2>&1
printf 'a test password with blanks' >password
openssl pkcs12 -export -in signer.pem -inkey signer.key -out signer.p12 -passout file:password >/dev/null 2>&1
openssl pkey -in signer.key -out signer-encrypted.key -aes256 -passout file:password >/dev/null 2>&1

verify() { osslsigncode verify -CAfile ca.pem -in "$1" >verify.log 2>&1; }

KELVO_SIGN_PASSWORD_FILE=$work/password sh "$root/scripts/make-installer.sh" --sign-cert signer.p12 \
  "$program" "$version" out nsis msi zip >make.log 2>&1 || { cat make.log >&2; fail "make-installer with PKCS#12"; }
for file in "out/Kelvo-$version-setup.exe" "out/Kelvo-$version.msi"; do
  verify "$file" || { cat verify.log >&2; fail "$file is not signed by the test authority"; }
done
unzip -q "out/Kelvo-$version-setup.zip" -d unzipped
verify "unzipped/Kelvo-$version-setup.exe" || fail "the zipped installer is not the signed one"

# What the installer puts on disk: the program and the uninstaller, each signed.
mkdir installed
target=$(WINEDEBUG=-all "$winepath" -w "$work/installed" 2>/dev/null)
WINEDEBUG=-all "$wine" "out/Kelvo-$version-setup.exe" /S "/D=$target" >/dev/null 2>&1 || fail "silent install"
for file in installed/kelvo.exe installed/uninstall.exe; do
  verify "$file" || { cat verify.log >&2; fail "the installed $file is not signed"; }
done
/usr/bin/python3 "$root/scripts/check-pe.py" --signature installed/kelvo.exe | grep -qx "Authenticode: signed" ||
  fail "check-pe does not see the signature"
/usr/bin/python3 "$root/scripts/check-pe.py" --signature "$program" | grep -qx "Authenticode: not signed" ||
  fail "check-pe sees a signature on the unsigned build"
# Out of the Wine prefix again: other tests install there too.
WINEDEBUG=-all "$wine" installed/uninstall.exe /S "_?=$target" >/dev/null 2>&1 || fail "silent uninstall"
grep -q "a test password" make.log && fail "the password reached the output"

# One byte changed: refused.
cp "out/Kelvo-$version-setup.exe" changed.exe
size=$(stat -c %s changed.exe)
printf 'X' | dd of=changed.exe bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
verify changed.exe && fail "a changed installer still verifies"

# A PEM certificate with its encrypted key.
KELVO_SIGN_PASSWORD_FILE=$work/password sh "$root/scripts/make-installer.sh" --sign-cert signer.pem \
  --sign-key signer-encrypted.key "$program" "$version" pem msi >make.log 2>&1 || { cat make.log >&2; fail "make-installer with PEM"; }
verify "pem/Kelvo-$version.msi" || { cat verify.log >&2; fail "the PEM-signed MSI"; }
echo "Authenticode checks passed"
