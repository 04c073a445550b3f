#!/usr/bin/env bash
# Installs the Debian packages of `make run` (run) or of every build and test
# (test, the default), only when one is missing; quiet when everything is
# already there.
set -euo pipefail

# What `make run` needs: the firmware image and the simulator.
run_packages=(
  cmake ninja-build g++ make pkg-config
  clang-14 lld-14 llvm-14              # firmware image: compiler, lld-link, llvm-readobj
  nlohmann-json3-dev libcli11-dev libfmt-dev   # model and tools
  libssl-dev                           # platsim: the SHA-256 of the image it runs
  libunicorn-dev                       # running the shipped image under CPU emulation
  libcapstone-dev                      # the basic blocks of the image's code, for its coverage
)
# What `make test` and `make fuzz` add.
test_packages=(
  libclang-rt-14-dev                   # libFuzzer and the sanitizer runtimes of the fuzz targets
  libgtest-dev libgmock-dev            # unit and model tests
  acpica-tools                         # iasl, to check the installed tables
  sigrok-cli                           # an independent I2C decoder for the simulator's waveforms
  qemu-system-x86 seabios ovmf         # booting the image in real firmware (seabios: the VGA ROM)
  python3 python3-jsonschema           # the runner of the firmware tests; the scenario schema's check
  linux-image-amd64 busybox-static cpio   # the Linux boot after the driver: kernel and initramfs
  chromium                             # renders platsim's HTML report in the browser test
  liblzma-dev                          # the image-size benchmark: xz-compressed size
  gcovr                                # the driver's line, branch and function coverage
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: ensure-deps.sh [run|test]" >&2; exit 2 ;;
esac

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
