/*
 * Reaches the volume the running image was loaded from, reads files from it and loads further
 * images. OpenOwnVolume comes first, since its Root feeds ReadWholeFile and its Device feeds
 * LoadImageFromVolume. Loading goes through BuildFilePath, which joins the device's own path, a
 * file node and an end node in one pool block.
 */
#include "volume.h"

namespace {

const EFI_GUID LOADED_IMAGE_GUID = EFI_LOADED_IMAGE_PROTOCOL_GUID;
const EFI_GUID SIMPLE_FILE_SYSTEM_GUID = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
const EFI_GUID DEVICE_PATH_GUID = EFI_DEVICE_PATH_PROTOCOL_GUID;

UINTN NodeLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  // The length is little-endian and includes the four header bytes: 0x10 followed by 0x01 gives
  // 272.
  return static_cast<UINTN>(Node->Length[0]) | (static_cast<UINTN>(Node->Length[1]) << 8);
}

void SetNode(EFI_DEVICE_PATH_PROTOCOL *Node, UINT8 Type, UINT8 SubType, UINTN Length) {
  Node->Type = Type;
  Node->SubType = SubType;
  Node->Length[0] = static_cast<UINT8>(Length);
  Node->Length[1] = static_cast<UINT8>(Length >> 8);
}

// Bytes of a device path up to, not including, its end node.
UINTN PathLengthWithoutEnd(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *Start = reinterpret_cast<const UINT8 *>(Path);
  const UINT8 *Node = Start;
  // Stops at the first node of end type, whatever its subtype, so only the first instance of a
  // multi-instance path counts. The walk depends on nonzero node lengths to advance and on an end
  // node to finish.
  while (reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node)->Type != END_DEVICE_PATH_TYPE) {
    Node += NodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node));
  }
  return static_cast<UINTN>(Node - Start);
}

}  // namespace

EFI_STATUS OpenOwnVolume(EFI_HANDLE ImageHandle, EFI_BOOT_SERVICES *BootServices, EFI_HANDLE *Device,
                         EFI_FILE_PROTOCOL **Root) {
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage;
  EFI_STATUS Status = BootServices->HandleProtocol(ImageHandle, &LOADED_IMAGE_GUID,
                                                   reinterpret_cast<VOID **>(&LoadedImage));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Device = LoadedImage->DeviceHandle;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem;
  Status = BootServices->HandleProtocol(*Device, &SIMPLE_FILE_SYSTEM_GUID, reinterpret_cast<VOID **>(&FileSystem));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return FileSystem->OpenVolume(FileSystem, Root);
}

EFI_STATUS ReadWholeFile(EFI_FILE_PROTOCOL *Root, const CHAR16 *Name, VOID *Buffer, UINTN Capacity, UINTN *Size) {
  EFI_FILE_PROTOCOL *File;
  EFI_STATUS Status = Root->Open(Root, &File, Name, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Asking for one byte more than fits tells a file that fills the buffer
  // exactly from one that is too large.
  UINT8 *Bytes = static_cast<UINT8 *>(Buffer);
  // Read may deliver less than was asked for, so the loop goes on until it yields zero bytes,
  // which marks the end of the file.
  UINTN Total = 0;
  for (;;) {
    UINTN Chunk = Capacity - Total;
    if (Chunk == 0) {
      UINT8 Probe;
      UINTN One = 1;
      Status = File->Read(File, &One, &Probe);
      // With a Capacity of 100, a file of 100 bytes leaves One at 0 and the status a success,
      // while a file of 101 bytes leaves One at 1 and becomes EFI_BUFFER_TOO_SMALL.
      if (!EFI_ERROR(Status) && One != 0) {
        Status = EFI_BUFFER_TOO_SMALL;
      }
      break;
    }
    Status = File->Read(File, &Chunk, Bytes + Total);
    if (EFI_ERROR(Status) || Chunk == 0) {
      break;
    }
    Total += Chunk;
  }
  // Each way out of the loop leads here, so the file is closed after a failed read too; Total then
  // covers just the chunks read before it.
  File->Close(File);
  *Size = Total;
  return Status;
}

EFI_STATUS BuildFilePath(EFI_BOOT_SERVICES *BootServices, EFI_HANDLE Device, const CHAR16 *Name,
                         EFI_DEVICE_PATH_PROTOCOL **Path) {
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  EFI_STATUS Status = BootServices->HandleProtocol(Device, &DEVICE_PATH_GUID, reinterpret_cast<VOID **>(&DevicePath));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN NameLength = 0;
  while (Name[NameLength] != 0) {
    ++NameLength;
  }
  const UINTN DeviceLength = PathLengthWithoutEnd(DevicePath);
  // The terminating NUL is part of the node: a name of 5 characters takes 4 + 6 * 2 = 16 bytes.
  const UINTN FileNodeLength = sizeof(EFI_DEVICE_PATH_PROTOCOL) + (NameLength + 1) * sizeof(CHAR16);
  const UINTN EndLength = sizeof(EFI_DEVICE_PATH_PROTOCOL);
  UINT8 *Buffer;
  Status = BootServices->AllocatePool(EfiLoaderData, DeviceLength + FileNodeLength + EndLength,
                                      reinterpret_cast<VOID **>(&Buffer));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BootServices->CopyMem(Buffer, DevicePath, DeviceLength);
  auto *FileNode = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Buffer + DeviceLength);
  SetNode(FileNode, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, FileNodeLength);
  // FileNode + 1 points just behind the four-byte header, where the path name starts. Its NUL is
  // copied along.
  BootServices->CopyMem(FileNode + 1, const_cast<CHAR16 *>(Name), (NameLength + 1) * sizeof(CHAR16));
  SetNode(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Buffer + DeviceLength + FileNodeLength), END_DEVICE_PATH_TYPE,
          END_ENTIRE_DEVICE_PATH_SUBTYPE, EndLength);
  *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS LoadImageFromVolume(EFI_HANDLE ParentImage, EFI_BOOT_SERVICES *BootServices, EFI_HANDLE Device,
                               const CHAR16 *Name, EFI_HANDLE *Image) {
  EFI_DEVICE_PATH_PROTOCOL *Path;
  EFI_STATUS Status = BuildFilePath(BootServices, Device, Name, &Path);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Image = nullptr;
  // With no source buffer given, LoadImage fetches the file itself through the device path.
  Status = BootServices->LoadImage(FALSE, ParentImage, Path, nullptr, 0, Image);
  // The pool block from BuildFilePath belongs to its caller, so it is released here whether or not
  // loading succeeded.
  BootServices->FreePool(Path);
  return Status;
}
