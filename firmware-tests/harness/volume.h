// The FAT volume the harness was booted from: it carries the scenario file
// and the driver image next to the harness.
#pragma once
#include "uefi_harness.h"

// Finds the device the harness image was loaded from and opens its root
// directory. Returns EFI_SUCCESS, or the status of the failing protocol
// lookup or OpenVolume; *Device and *Root are then unspecified.
EFI_STATUS OpenOwnVolume(EFI_HANDLE ImageHandle, EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Device,
                         EFI_FILE_PROTOCOL **Root);

// Reads the whole file Name from Root into Buffer. Returns EFI_SUCCESS with
// *Size the file's length, EFI_BUFFER_TOO_SMALL when the file does not fit in
// Capacity bytes, or the status of the failing Open or Read.
EFI_STATUS ReadWholeFile(EFI_FILE_PROTOCOL *Root, const CHAR16 *Name, VOID *Buffer, UINTN Capacity, UINTN *Size);

// Builds the device path of file Name on Device (the device's own path, a
// media file-path node, the end node) in pool memory, for LoadImage.
// Returns EFI_SUCCESS with *Path set, or the status of the failing device-path
// lookup or allocation; *Path is then unspecified.
EFI_STATUS BuildFilePath(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE Device, const CHAR16 *Name,
                         EFI_DEVICE_PATH_PROTOCOL **Path);

// Loads the image file Name from Device with LoadImage, by its device path,
// so that the image's loaded-image protocol names that device. Returns the
// status of LoadImage with *Image set, or that of BuildFilePath.
EFI_STATUS LoadImageFromVolume(EFI_HANDLE ParentImage, EFI_BOOT_SERVICES *BootServices, EFI_HANDLE Device,
                               const CHAR16 *Name, EFI_HANDLE *Image);
