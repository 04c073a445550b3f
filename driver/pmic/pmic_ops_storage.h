// How the five operations tables are kept in the image. A full PMIC_OPS is
// 47 pointers, most of them stubs or empty, and each pointer costs a base
// relocation as well; so a variant stores a 4-bit code per slot and only its
// own operations as pointers, and the selection expands the chosen variant
// into the one PMIC_OPS that the library publishes.
#pragma once
#include "pmic/pmic_ops.h"

// The slot names in table order.
#define PMIC_OPS_SLOT_NAMES(X)                                                                              \
  X(ReadRegister) X(WriteRegister) X(ReadSecondaryRegister) X(WriteSecondaryRegister) X(PreInit) X(InitGpio) \
  X(InitInterrupts) X(InitMisc) X(InitPlatform) X(ApplyRegisterTable) X(GetEventsA) X(GetEventsB)          \
  X(GetEventsC) X(IsBatteryPresent) X(IsDcInPresent) X(IsVbusPresent) X(ClearEventsB) X(ClearEventsA)      \
  X(ClearEventWord) X(GetEventWord) X(QueryStateA) X(SaveAndMaskControl) X(RestoreControl) X(QueryStateB)  \
  X(ApplyRevisionFixup) X(ApplyProtectedSettings) X(Reserved27) X(SetOutputControl) X(GetBatteryId)        \
  X(GetBatteryVoltage) X(GetStatusBits2) X(GetStatusBits4) X(GetDeviceId) X(Reserved34) X(GetGaugeLevel)   \
  X(IsBatteryIdValid) X(WriteVerifySetting) X(GetGaugeLevelRaw) X(InitCharger) X(DetectChargerType)        \
  X(PeekEvents) X(ReadAdcRaw) X(ReadCounter32) X(ReadCounter24) X(ConfigureChargerInput) X(TakeEvents)     \
  X(IsGaugeIdle)

// One operation, stored under the slot it serves: initialising the member of
// that slot lets the compiler check the function's type against the slot's.
union PMIC_OPERATION {
#define PMIC_OPERATION_MEMBER(Name) decltype(PMIC_OPS::Name) Name;
  PMIC_OPS_SLOT_NAMES(PMIC_OPERATION_MEMBER)
#undef PMIC_OPERATION_MEMBER
};
static_assert(sizeof(PMIC_OPERATION) == sizeof(VOID *));

// What fills each slot of a variant: nothing, the variant's next own
// operation, or one of the common stubs with the slot's signature.
enum PMIC_SLOT_CODE : UINT8 {
  PMIC_SLOT_EMPTY = 0,
  PMIC_SLOT_OWN,
  PMIC_STUB_SUCCESS,                 // EFI_STATUS (VOID)
  PMIC_STUB_SUCCESS_BYTE,            // EFI_STATUS (UINT8)
  PMIC_STUB_SUCCESS_WRITE,           // EFI_STATUS (UINT8, UINT8)
  PMIC_STUB_SUCCESS_TABLE,           // EFI_STATUS (const REGISTER_SETTING *, UINT32)
  PMIC_STUB_SUCCESS_OUT_BYTE,        // EFI_STATUS (UINT8 *)
  PMIC_STUB_SUCCESS_OUT_BYTES,       // EFI_STATUS (UINT8 *, UINT8 *)
  PMIC_STUB_SUCCESS_WORD,            // UINT16 (VOID): the value 0
  PMIC_STUB_FALSE_READ,              // UINT8 (UINT8): the register value 0
  PMIC_STUB_FALSE,                   // UINT8 or BOOLEAN (VOID)
  PMIC_STUB_TRUE,                    // BOOLEAN (VOID)
  PMIC_STUB_VOID,                    // VOID (VOID)
  PMIC_STUB_CODE_END
};
static_assert(PMIC_STUB_CODE_END <= 16, "slot codes are stored in 4 bits");

// A variant's slot codes as its source names them, one member per slot. Only
// the compiler reads this form: the image keeps the codes packed
// (PMIC_PACKED_SLOT_CODES).
struct PMIC_SLOT_CODES {
#define PMIC_SLOT_CODE_MEMBER(Name) PMIC_SLOT_CODE Name;
  PMIC_OPS_SLOT_NAMES(PMIC_SLOT_CODE_MEMBER)
#undef PMIC_SLOT_CODE_MEMBER
};
static_assert(sizeof(PMIC_SLOT_CODES) == PMIC_OPS_SLOT_COUNT);
#define PMIC_SLOT_ORDER_MATCHES(Name) \
  static_assert(__builtin_offsetof(PMIC_SLOT_CODES, Name) * 8 + 8 == __builtin_offsetof(PMIC_OPS, Name));
PMIC_OPS_SLOT_NAMES(PMIC_SLOT_ORDER_MATCHES)
#undef PMIC_SLOT_ORDER_MATCHES

// The codes two to a byte, in slot order: slot N in byte N / 2, the low four
// bits for an even N.
struct PMIC_PACKED_SLOT_CODES {
  UINT8 Nibbles[(PMIC_OPS_SLOT_COUNT + 1) / 2];
};

constexpr PMIC_PACKED_SLOT_CODES PackPmicSlotCodes(const PMIC_SLOT_CODES &Slots) {
  PMIC_PACKED_SLOT_CODES Packed = {};
  UINTN Index = 0;
#define PMIC_PACK_SLOT_CODE(Name) \
  Packed.Nibbles[Index / 2] |= (UINT8)(Slots.Name << (Index % 2 * 4)); \
  Index++;
  PMIC_OPS_SLOT_NAMES(PMIC_PACK_SLOT_CODE)
#undef PMIC_PACK_SLOT_CODE
  return Packed;
}

inline PMIC_SLOT_CODE PmicSlotCode(const PMIC_PACKED_SLOT_CODES &Packed, UINTN Index) {
  return (PMIC_SLOT_CODE)((Packed.Nibbles[Index / 2] >> (Index % 2 * 4)) & 0x0F);
}

// A variant's table as the image keeps it: its own operations in slot order,
// one for each slot coded PMIC_SLOT_OWN.
struct PMIC_OPS_STORAGE {
  PMIC_OPS_HEADER        Header;
  const PMIC_OPERATION  *Own;
  PMIC_PACKED_SLOT_CODES Slots;
};

// TRUE when the own operations are as many as the slots coded own and each
// was stored under the slot it lands in. Evaluated by the compiler: reading
// a member other than the one an operation was stored under is no constant
// expression, so a misplaced operation stops the build.
constexpr BOOLEAN PmicOwnOperationsFit(const PMIC_SLOT_CODES &Slots, const PMIC_OPERATION *Own, UINTN OwnCount) {
  UINTN Next = 0;
#define PMIC_CHECK_OWN_SLOT(Name)              \
  if (Slots.Name == PMIC_SLOT_OWN) {           \
    if (Next == OwnCount) return FALSE;        \
    if (Own[Next++].Name == nullptr) return FALSE; \
  }
  PMIC_OPS_SLOT_NAMES(PMIC_CHECK_OWN_SLOT)
#undef PMIC_CHECK_OWN_SLOT
  return Next == OwnCount;
}

#define PMIC_OPS_STORAGE_CHECK(Slots, Own) \
  static_assert(PmicOwnOperationsFit((Slots), (Own), sizeof(Own) / sizeof((Own)[0])), \
                "own operations do not match the slots coded own")

extern const PMIC_OPS_STORAGE mPmicOpsVariant0;
extern const PMIC_OPS_STORAGE mPmicOpsVariant1;
extern const PMIC_OPS_STORAGE mPmicOpsVariant2;
extern const PMIC_OPS_STORAGE mPmicOpsVariant3;
extern const PMIC_OPS_STORAGE mPmicOpsVariant4;
