// The PMIC access library's interface: one table of operations per PMIC
// variant. An operation takes no context; each variant carries its bus and
// device addresses itself. An empty slot (NULL) means the variant does not
// offer the operation.
#pragma once
#include "pmic/register_setting.h"

typedef struct {
  UINT8  Bus;               // I2C bus of the PMIC
  UINT8  SecondaryAddress;  // the PMIC's second 7-bit address
  UINT8  PrimaryAddress;    // the PMIC's main 7-bit address
  UINT8  Reserved;
  UINT32 Type;              // the variant number, equal to the PmicType that selects it
} PMIC_OPS_HEADER;
static_assert(sizeof(PMIC_OPS_HEADER) == 8);

struct PMIC_OPS {
  PMIC_OPS_HEADER Header;
  UINT8      (*ReadRegister)(UINT8 Register);                       //  1
  EFI_STATUS (*WriteRegister)(UINT8 Register, UINT8 Value);         //  2
  UINT8      (*ReadSecondaryRegister)(UINT8 Register);              //  3
  EFI_STATUS (*WriteSecondaryRegister)(UINT8 Register, UINT8 Value);//  4
  EFI_STATUS (*PreInit)(VOID);                                      //  5
  EFI_STATUS (*InitGpio)(VOID);                                     //  6
  EFI_STATUS (*InitInterrupts)(VOID);                               //  7
  EFI_STATUS (*InitMisc)(VOID);                                     //  8
  EFI_STATUS (*InitPlatform)(VOID);                                 //  9
  EFI_STATUS (*ApplyRegisterTable)(const REGISTER_SETTING *Table, UINT32 Count);  // 10
  EFI_STATUS (*GetEventsA)(UINT8 *Events);                          // 11
  EFI_STATUS (*GetEventsB)(UINT32 *Events);                         // 12
  EFI_STATUS (*GetEventsC)(UINT32 *Events);                         // 13
  BOOLEAN    (*IsBatteryPresent)(VOID);                             // 14
  BOOLEAN    (*IsDcInPresent)(VOID);                                // 15
  BOOLEAN    (*IsVbusPresent)(VOID);                                // 16
  EFI_STATUS (*ClearEventsB)(VOID);                                 // 17
  VOID       (*ClearEventsA)(VOID);                                 // 18
  VOID       (*ClearEventWord)(VOID);                               // 19
  UINT16     (*GetEventWord)(VOID);                                 // 20
  BOOLEAN    (*QueryStateA)(VOID);                                  // 21
  EFI_STATUS (*SaveAndMaskControl)(UINT8 *Saved);                   // 22
  EFI_STATUS (*RestoreControl)(UINT8 Saved);                        // 23
  BOOLEAN    (*QueryStateB)(VOID);                                  // 24
  EFI_STATUS (*ApplyRevisionFixup)(VOID);                           // 25
  VOID       (*ApplyProtectedSettings)(VOID);                       // 26
  EFI_STATUS (*Reserved27)(VOID);                                   // 27
  EFI_STATUS (*SetOutputControl)(UINT8 Enable);                     // 28
  UINT16     (*GetBatteryId)(VOID);                                 // 29
  UINT16     (*GetBatteryVoltage)(VOID);                            // 30
  UINT8      (*GetStatusBits2)(VOID);                               // 31
  UINT8      (*GetStatusBits4)(VOID);                               // 32
  EFI_STATUS (*GetDeviceId)(UINT8 *IdA, UINT8 *IdB);                // 33
  EFI_STATUS (*Reserved34)(VOID);                                   // 34
  UINT16     (*GetGaugeLevel)(VOID);                                // 35
  BOOLEAN    (*IsBatteryIdValid)(VOID);                             // 36
  EFI_STATUS (*WriteVerifySetting)(VOID);                           // 37
  UINT16     (*GetGaugeLevelRaw)(VOID);                             // 38
  EFI_STATUS (*InitCharger)(VOID);                                  // 39
  BOOLEAN    (*DetectChargerType)(UINT8 *Type);                     // 40
  EFI_STATUS (*PeekEvents)(UINT64 *Events);                         // 41
  UINT16     (*ReadAdcRaw)(VOID);                                   // 42
  UINT32     (*ReadCounter32)(VOID);                                // 43
  UINT32     (*ReadCounter24)(VOID);                                // 44
  EFI_STATUS (*ConfigureChargerInput)(UINT32 Setting);              // 45
  UINT8      (*TakeEvents)(VOID);                                   // 46
  BOOLEAN    (*IsGaugeIdle)(VOID);                                  // 47
};
#define PMIC_OPS_SLOT_COUNT 47
static_assert(sizeof(PMIC_OPS) == sizeof(PMIC_OPS_HEADER) + PMIC_OPS_SLOT_COUNT * sizeof(VOID *));
static_assert(__builtin_offsetof(PMIC_OPS, ReadRegister) == 8);
static_assert(__builtin_offsetof(PMIC_OPS, ApplyRegisterTable) == 8 + 9 * 8);
static_assert(__builtin_offsetof(PMIC_OPS, IsGaugeIdle) == 8 + 46 * 8);

// The operations table for a PMIC type, or NULL when the type has none. All
// types share one table: selecting a type overwrites what an earlier
// selection put there.
const PMIC_OPS *SelectPmicOps(UINT8 PmicType);
