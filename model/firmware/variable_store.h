// The firmware's variable store with the UEFI semantics the driver relies on:
// GetVariable reports EFI_BUFFER_TOO_SMALL with the size needed and
// EFI_NOT_FOUND for an absent variable; SetVariable with size 0 deletes.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/firmware/guid.h"
#include "uefi/system_table.h"

namespace model {

struct VariableKey {
  std::u16string name;
  EFI_GUID guid;
  bool operator<(const VariableKey &other) const {
    if (name != other.name) return name < other.name;
    return guidLess(guid, other.guid);
  }
  bool operator==(const VariableKey &other) const { return name == other.name && guid == other.guid; }
};

struct Variable {
  std::uint32_t attributes;
  std::vector<std::uint8_t> data;
  bool operator==(const Variable &) const = default;
};

// A fault on demand: reads or writes of one variable fail with a given status.
struct VariableFault {
  std::optional<EFI_STATUS> readStatus;
  std::optional<EFI_STATUS> writeStatus;
};

class VariableStore {
 public:
  using Contents = std::map<VariableKey, Variable>;

  EFI_STATUS get(const VariableKey &key, std::uint32_t *attributes, UINTN *dataSize, void *data) const;
  EFI_STATUS set(const VariableKey &key, std::uint32_t attributes, UINTN dataSize, const void *data);

  void put(const VariableKey &key, Variable value) { contents_[key] = std::move(value); }
  void erase(const VariableKey &key) { contents_.erase(key); }
  void setFault(const VariableKey &key, VariableFault fault) { faults_[key] = fault; }

  [[nodiscard]] const Contents &contents() const { return contents_; }
  [[nodiscard]] const Variable *find(const VariableKey &key) const;
  // What survives a reboot: the variables written non-volatile.
  [[nodiscard]] Contents nonVolatile() const;

 private:
  Contents contents_;
  std::map<VariableKey, VariableFault> faults_;
};

}  // namespace model
