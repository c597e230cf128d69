#!/bin/sh
# The compiler driver's wrapper (gcc -wrapper) for the Windows links: runs every step as the driver asks,
# except that the link itself goes to LLVM's linker, given as the first argument, with collect2's
# arguments unchanged. Debian's mingw-w64 GCC names GNU ld as its only linker, and GNU ld keeps every
# function of every object it pulls in (its PE script keeps all unwind tables, and they refer to every
# function), so --gc-sections drops nothing there; LLVM's linker drops what nothing reaches.
lld=$1
shift
case $1 in
  */collect2) shift; exec "$lld" "$@" ;;
esac
exec "$@"
