// The variables the driver keeps, read as the driver reads them: the
// persistent-RAM base and size as the numbers they hold (little-endian), the
// size selector in "Setup" and in "PRAM_Conf". Other variables are bytes only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platsim {

struct DecodedVariable {
  std::string text;     // "0x1000000 (16 MiB)", "selector '2' (16 MiB)"
  nlohmann::json json;  // {"size": 16777216}, {"pram_size_selector": 50, ...}
};

std::optional<DecodedVariable> decodeVariable(const std::string &name, const std::vector<std::uint8_t> &data);

}  // namespace platsim
