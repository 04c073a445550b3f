// EFI_GUID helpers for the model: registry-form text, ordering, equality.
#pragma once
#include <compare>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "uefi/base_types.h"

namespace model {

inline bool operator==(const EFI_GUID &a, const EFI_GUID &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool guidLess(const EFI_GUID &a, const EFI_GUID &b) { return std::memcmp(&a, &b, sizeof a) < 0; }

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case.
std::string formatGuid(const EFI_GUID &guid);
// Parses the registry form, with or without braces; nullopt when malformed.
std::optional<EFI_GUID> parseGuid(std::string_view text);

}  // namespace model
