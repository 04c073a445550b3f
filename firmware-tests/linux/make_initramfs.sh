#!/usr/bin/env bash
# Builds the initramfs of the Linux boot test: Debian's static busybox and
# ./init, as an uncompressed newc archive (no decompression at boot),
# reproducible and owned by root.
#   make_initramfs.sh <init script> <busybox> <output archive>
set -euo pipefail
init=$1 busybox=$2 output=$3

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging/bin" "$staging/dev" "$staging/proc" "$staging/sys"
install -m 0755 "$init" "$staging/init"
install -m 0755 "$busybox" "$staging/bin/busybox"
touch -d @0 "$staging/init" "$staging/bin/busybox" "$staging/bin" "$staging/dev" "$staging/proc" "$staging/sys"
(cd "$staging" && find . -mindepth 1 | LC_ALL=C sort | cpio --quiet -o -H newc -R 0:0 --reproducible) > "$output.tmp"
mv "$output.tmp" "$output"
