// What the earlier boot phases and other platform firmware leave for the
// driver: the HOB list, the variables, the protocols, and faults on demand.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/firmware/acpi_protocols.h"
#include "model/firmware/variable_store.h"

namespace model {

struct PlatformInfoHob {
  std::uint8_t boardId = 8;
  std::uint8_t pmicType = 0;
};

struct PramHob {
  std::uint64_t base = 0x7F000000;
};

enum class HobListKind { Present, Absent, Raw };

struct TableRefusal {
  AcpiInterface via;
  std::string signature;
  EFI_STATUS status;
};

// The platform's NVS area: its bytes, reached through the NVS area protocol.
inline constexpr std::size_t kNvsAreaSize = 0x1000;

struct FirmwareConfig {
  HobListKind hobList = HobListKind::Present;
  std::vector<std::uint8_t> rawHobList;  // the whole list when hobList is Raw
  // A raw list that starts with a hand-off HOB: the offset in the list that
  // its EfiEndOfHobList names, made an address once the list is placed.
  std::optional<std::size_t> rawEndOfList;
  // Vendor tables of other firmware, in the configuration table before the
  // HOB list's entry (real firmware has a dozen or so); each points at 16 zero bytes.
  std::vector<EFI_GUID> otherConfigurationTables;
  std::optional<PlatformInfoHob> platformInfo = PlatformInfoHob{};
  std::optional<PramHob> pramHob = PramHob{};
  VariableStore::Contents variables = defaultVariables();
  std::map<VariableKey, VariableFault> variableFaults;
  bool acpiTableProtocol = true;
  bool acpiSupportProtocol = true;
  std::vector<TableRefusal> refusals;
  std::optional<std::vector<std::uint8_t>> nvsArea = std::vector<std::uint8_t>(kNvsAreaSize, 0);
  std::optional<std::uint8_t> platformPolicyByte = 0;  // the byte at offset 16 of the policy

  // "Setup": 616 bytes, all zero except the persistent-RAM size selector '2'.
  static VariableStore::Contents defaultVariables();
};

// The keys of the driver's variables.
VariableKey setupVariable();
VariableKey pramConfVariable();
VariableKey pramBaseVariable();
VariableKey pramSizeVariable();

}  // namespace model
