#include "linux_boot.h"

#include "console.h"
#include "volume.h"

namespace {

const EFI_GUID LOADED_IMAGE_GUID = EFI_LOADED_IMAGE_PROTOCOL_GUID;

UINT32 StringBytes(const CHAR16 *Text) {
  UINT32 Length = 0;
  while (Text[Length] != 0) {
    ++Length;
  }
  return (Length + 1) * sizeof(CHAR16);
}

}  // namespace

void StartLinux(EFI_HANDLE ImageHandle, EFI_BOOT_SERVICES *BootServices, EFI_HANDLE Device,
                const CHAR16 *KernelPath, CHAR16 *CommandLine) {
  // Loaded from the harness's volume by its device path, the kernel's own
  // loaded-image protocol names that volume, where the stub finds the initrd.
  EFI_HANDLE Kernel;
  EFI_STATUS Status = LoadImageFromVolume(ImageHandle, BootServices, Device, KernelPath, &Kernel);
  ConsoleReport("KERNEL_LOAD_STATUS", Status);
  if (EFI_ERROR(Status)) {
    return;
  }
  EFI_LOADED_IMAGE_PROTOCOL *LoadedKernel;
  Status = BootServices->HandleProtocol(Kernel, &LOADED_IMAGE_GUID, reinterpret_cast<VOID **>(&LoadedKernel));
  if (EFI_ERROR(Status)) {
    ConsoleSetupError("kernel_loaded_image", Status);
    return;
  }
  LoadedKernel->LoadOptions = CommandLine;
  LoadedKernel->LoadOptionsSize = StringBytes(CommandLine);
  ConsoleBeginLine("KERNEL_START");
  ConsoleEndLine();
  Status = BootServices->StartImage(Kernel, nullptr, nullptr);
  ConsoleReport("KERNEL_EXIT", Status);
}
