/*
 * Keeps variables in an ordered map by name and GUID and answers reads and writes with EFI status
 * codes. An injected fault is looked up before the contents, so its status comes back whether or
 * not the variable exists. The non-volatile part is handed out as a separate copy, which later
 * writes leave unchanged.
 */
#include "model/firmware/variable_store.h"

#include <cstring>

namespace model {

const Variable *VariableStore::find(const VariableKey &key) const {
  auto it = contents_.find(key);
  return it == contents_.end() ? nullptr : &it->second;
}

EFI_STATUS VariableStore::get(const VariableKey &key, std::uint32_t *attributes, UINTN *dataSize,
                              void *data) const {
  if (dataSize == nullptr || key.name.empty()) return EFI_INVALID_PARAMETER;
  if (auto fault = faults_.find(key); fault != faults_.end() && fault->second.readStatus)
    return *fault->second.readStatus;
  const Variable *variable = find(key);
  if (variable == nullptr) return EFI_NOT_FOUND;
  // The size is compared before data is looked at, so a caller can ask for the length with a null
  // buffer: for a 12-byte variable, a *dataSize of 0 becomes 12 and the attributes stay unwritten.
  if (*dataSize < variable->data.size()) {
    *dataSize = variable->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr && !variable->data.empty()) return EFI_INVALID_PARAMETER;
  if (!variable->data.empty()) std::memcpy(data, variable->data.data(), variable->data.size());
  *dataSize = variable->data.size();
  if (attributes != nullptr) *attributes = variable->attributes;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::set(const VariableKey &key, std::uint32_t attributes, UINTN dataSize, const void *data) {
  if (key.name.empty()) return EFI_INVALID_PARAMETER;
  if (auto fault = faults_.find(key); fault != faults_.end() && fault->second.writeStatus)
    return *fault->second.writeStatus;
  // A runtime-accessible variable must also be boot-service accessible.
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS))
    return EFI_INVALID_PARAMETER;
  // Deletion comes before the checks of data and of the old attributes, so it needs neither a
  // buffer nor matching attributes.
  if (dataSize == 0 || attributes == 0) {
    return contents_.erase(key) ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  // Through set, an existing variable can get new data but keeps its attributes; changing them
  // takes a delete first.
  if (const Variable *existing = find(key); existing && existing->attributes != attributes)
    return EFI_INVALID_PARAMETER;
  const auto *bytes = static_cast<const std::uint8_t *>(data);
  contents_[key] = Variable{attributes, std::vector<std::uint8_t>(bytes, bytes + dataSize)};
  return EFI_SUCCESS;
}

VariableStore::Contents VariableStore::nonVolatile() const {
  Contents out;
  for (const auto &[key, variable] : contents_)
    if (variable.attributes & EFI_VARIABLE_NON_VOLATILE) out.emplace(key, variable);
  return out;
}

}  // namespace model
