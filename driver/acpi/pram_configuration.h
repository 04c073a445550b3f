#pragma once
#include "uefi/acpi.h"

// Hook called just before a table is handed to the firmware. Acts only on the
// PRAM: settles the region size from the setup byte or the "PRAM_Conf"
// override (written back into "Setup"), takes the base from the persistent-RAM
// HOB, keeps "PramBaseAddress" and "PramSize" equal to them and fills the
// table. Any other table is left alone. Always returns EFI_SUCCESS.
EFI_STATUS UpdatePlatformTable(EFI_ACPI_DESCRIPTION_HEADER *Table);
