// Which build of the driver a run used: the host build compiled into
// platsim, or a firmware image, named by its path, size and SHA-256.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platsim {

struct DriverIdentity {
  struct Image {
    std::string path;
    std::size_t size;
    std::string sha256;  // lower-case hex
  };
  std::optional<Image> image;  // nothing: the host build
};

DriverIdentity imageIdentity(const std::string &path, const std::vector<std::uint8_t> &bytes);
// "Driver: host build" or "Driver: image PATH, N bytes, SHA-256 HEX".
std::string driverText(const DriverIdentity &driver);
nlohmann::json driverJson(const DriverIdentity &driver);

}  // namespace platsim
