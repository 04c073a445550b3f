/*
 * Pairs the driver's variable names with their GUIDs as store keys and builds the default variable
 * contents, which hold the setup variable alone.
 */
#include "model/firmware/firmware_config.h"

#include "acpi/platform_variables.h"

namespace model {

VariableKey setupVariable() { return {SETUP_VARIABLE_NAME, SETUP_VARIABLE_GUID}; }
VariableKey pramConfVariable() { return {PRAM_CONF_VARIABLE_NAME, PRAM_CONF_VARIABLE_GUID}; }
VariableKey pramBaseVariable() { return {PRAM_BASE_VARIABLE_NAME, PRAM_HOB_GUID}; }
VariableKey pramSizeVariable() { return {PRAM_SIZE_VARIABLE_NAME, PRAM_HOB_GUID}; }

VariableStore::Contents FirmwareConfig::defaultVariables() {
  std::vector<std::uint8_t> setup(SETUP_DATA_SIZE, 0);
  // The selector is stored as the character '2' (0x32), not as the number 2.
  setup[PRAM_SIZE_SELECTOR_OFFSET] = '2';
  return {{setupVariable(), Variable{EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, setup}}};
}

}  // namespace model
