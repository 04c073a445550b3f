#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is
# missing; quiet when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make
  clang-14 lld-14 llvm-14              # firmware image: compiler, lld-link, llvm-readobj
  libclang-rt-14-dev                   # libFuzzer and the sanitizer runtimes of the fuzz targets
  libgtest-dev libgmock-dev            # unit and model tests
  nlohmann-json3-dev libcli11-dev libfmt-dev   # model and tools
  acpica-tools                         # iasl, to check the installed tables
  sigrok-cli                           # an independent I2C decoder for the simulator's waveforms
  qemu-system-x86 seabios ovmf         # booting the image in real firmware (seabios: the VGA ROM)
  python3                              # the runner of the firmware tests
  libunicorn-dev                       # running the shipped image under CPU emulation
  linux-image-amd64 busybox-static cpio   # the Linux boot after the driver: kernel and initramfs
  chromium                             # renders platsim's HTML report in the browser test
  liblzma-dev pkg-config               # the image-size benchmark: xz-compressed size
  gcovr                                # the driver's line, branch and function coverage
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
