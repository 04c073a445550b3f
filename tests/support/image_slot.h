// The image's function in one slot of the PMIC_OPS it published, by the
// slot's name; 0 when no slot has that name.
#pragma once
#include <cstdint>
#include <cstring>

#include "model/image_runner/image_driver.h"
#include "model/scenario/scenario_pmic_calls.h"

namespace testing_support {

inline std::uint64_t slotFunction(const model::ImageDriver &driver, const char *name) {
  for (const auto &slot : model::pmicSlots())
    if (slot.name == name) {
      std::uint64_t function;
      std::memcpy(&function, reinterpret_cast<const std::uint8_t *>(driver.pmicOps()) + slot.offset, sizeof function);
      return function;
    }
  return 0;
}

}  // namespace testing_support
