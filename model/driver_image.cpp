#include "model/driver_image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The linker brackets the driver's "module_data" section with these symbols.
extern "C" {
extern std::uint8_t __start_module_data[] __attribute__((weak));
extern std::uint8_t __stop_module_data[] __attribute__((weak));
}

namespace model {

namespace {

// Byte loops that the address sanitizer leaves alone, since the section is
// copied as one block whatever lies between its variables.
__attribute__((no_sanitize("address"))) void copyBytes(std::uint8_t *to, const std::uint8_t *from, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) to[i] = from[i];
}

std::vector<std::uint8_t> &loadValues() {
  static std::vector<std::uint8_t> values = [] {
    const std::size_t size = static_cast<std::size_t>(__stop_module_data - __start_module_data);
    std::vector<std::uint8_t> v(size);
    copyBytes(v.data(), __start_module_data, size);
    return v;
  }();
  return values;
}

// Taken during static initialisation, before any driver code can run.
[[maybe_unused]] const bool loadValuesTaken = (loadValues(), true);

}  // namespace

void restoreDriverModuleData() {
  const auto &values = loadValues();
  copyBytes(__start_module_data, values.data(), values.size());
}

}  // namespace model
