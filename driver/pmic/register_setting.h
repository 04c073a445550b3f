// Register-setting records: one masked update of one 8-bit PMIC register
// each, applied as a read followed by at most one write.
#pragma once
#include "uefi/base_types.h"

typedef enum {
  RegisterOpReplace = 0,  // (current AND NOT Mask) OR (Value AND Mask)
  RegisterOpAnd = 1,      // current AND Mask AND Value: clears every bit outside Mask too
  RegisterOpOr = 2,       // current OR (Mask AND Value)
  RegisterOpClear = 3,    // current AND NOT Mask; Value unused
} REGISTER_OPERATION;

typedef struct {
  UINT32 Register;   // only the low 8 bits are used
  UINT32 Operation;  // REGISTER_OPERATION
  UINT8  Mask;       // bits the record may change; 0 writes nothing
  UINT8  Value;
  UINT16 Reserved;
} REGISTER_SETTING;
static_assert(sizeof(REGISTER_SETTING) == 12);

// A record of the driver's own register tables: a masked replace,
// (current AND NOT Mask) OR (Value AND Mask), which also clears bits (Value 0
// in them) and reads without writing (Mask 0). A quarter of a
// REGISTER_SETTING's size; the engine widens each to the REGISTER_SETTING
// {Register, RegisterOpReplace, Mask, Value}.
typedef struct {
  UINT8 Register;
  UINT8 Mask;
  UINT8 Value;
} PACKED_REGISTER_SETTING;
static_assert(sizeof(PACKED_REGISTER_SETTING) == 3);

#define PACKED_REPLACE(Register, Mask, Value) {(Register), (Mask), (Value)}
#define PACKED_CLEAR(Register, Mask)          {(Register), (Mask), 0}

#define REGISTER_SETTING_COUNT(Table) ((UINT32)(sizeof(Table) / sizeof((Table)[0])))

// The register accessors an engine run works through. A read yields 0xFF
// when its transaction failed.
typedef UINT8 (*PMIC_REGISTER_READ)(UINT8 Register);
typedef EFI_STATUS (*PMIC_REGISTER_WRITE)(UINT8 Register, UINT8 Value);

// The byte a record writes over Current, in *NewValue; FALSE when the record
// writes nothing (Mask 0, or an unknown Operation).
BOOLEAN ComputeRegisterSetting(const REGISTER_SETTING *Setting, UINT8 Current, UINT8 *NewValue);

// Applies Count records in table order: for each, one read of its register and,
// unless it writes nothing, one write of the new byte. A failed read is applied
// to 0xFF; write statuses are not looked at. No delay between records, no early
// end. Always returns EFI_SUCCESS.
EFI_STATUS ApplyRegisterSettings(const REGISTER_SETTING *Table, UINT32 Count, PMIC_REGISTER_READ Read,
                                 PMIC_REGISTER_WRITE Write);
// The same for a table of packed records.
EFI_STATUS ApplyPackedRegisterSettings(const PACKED_REGISTER_SETTING *Table, UINT32 Count, PMIC_REGISTER_READ Read,
                                       PMIC_REGISTER_WRITE Write);
