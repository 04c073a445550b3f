// A primitive access as a line of a call's traffic, named after the device
// and the register it reached: "mmio r 0xFE910070 (I2C controller 6, status)
// -> 0x00000006", "config w 00:15.1 0x04 (I2C controller 1, command) :=
// 0x00000006", "port in 0x408 (PM timer) -> 0x0012d687". The device that
// claimed the access is kept as it was then; its names are asked for only
// when the line is printed.
#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/core/address_map.h"
#include "model/core/trace.h"

namespace platsim {

struct PrimitiveAccessLine {
  model::PrimitiveAccess access;
  std::optional<model::AccessClaim> claim;  // nothing: no device decoded the address
};

std::string primitiveAccessText(const PrimitiveAccessLine &line);
// "access" (mmio_read, mmio_write, port_in, port_out), "width", "address",
// "value", "device" and "register_name" (null where nothing decoded it or the register has no name).
nlohmann::json primitiveAccessJson(const PrimitiveAccessLine &line);

}  // namespace platsim
