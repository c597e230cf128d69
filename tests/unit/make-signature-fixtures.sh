#!/bin/sh
# Signs test packages with the real minisign tool into the folder $1: two unencrypted key pairs (a, b),
# a package and an empty one, signed pre-hashed (the default) and legacy (-l) by key a, and by key b; the
# package once more with a trusted comment that names its release.
# The Linux tests run it at test time; the Windows build runs it on the host at build time.
set -eu
out=$1
command -v minisign >/dev/null 2>&1 || { echo "minisign is not installed" >&2; exit 1; }
mkdir -p "$out"
cd "$out"
rm -f key-a.* key-b.* package.bin empty.bin ./*.sig
minisign -G -W -f -p key-a.pub -s key-a.key </dev/null >/dev/null
minisign -G -W -f -p key-b.pub -s key-b.key </dev/null >/dev/null
# An odd size: chunks of any size end inside a BLAKE2b block somewhere.
head -c 200003 /dev/urandom >package.bin
: >empty.bin
sign() { minisign -S "$@" </dev/null >/dev/null; }
sign -s key-a.key -m package.bin -x package.prehashed.sig -t "kelvo test package, pre-hashed"
sign -l -s key-a.key -m package.bin -x package.legacy.sig -t "kelvo test package, legacy"
sign -s key-b.key -m package.bin -x package.other-key.sig -t "kelvo test package, other key"
# As the release tool signs: the trusted comment names the file and the release.
sign -s key-a.key -m package.bin -x package.release.sig -t "$(printf 'timestamp:1\tfile:package.bin\tversion:0.2.0')"
sign -s key-a.key -m empty.bin -x empty.prehashed.sig
sign -l -s key-a.key -m empty.bin -x empty.legacy.sig
touch complete
