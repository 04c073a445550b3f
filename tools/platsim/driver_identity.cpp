/*
 * Names the driver build a run used, as one text line for the printed reports and as a JSON
 * object. Both forms take an identity without an image to mean the host build, so only an image
 * run has to fill one in.
 */
#include "tools/platsim/driver_identity.h"

#include <openssl/evp.h>

#include <stdexcept>

#include <fmt/format.h>

namespace platsim {

DriverIdentity imageIdentity(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("cannot compute the image's SHA-256");
  std::string hex;
  // Two digits per byte keep leading zeros, so the 32-byte digest gives 64 characters.
  for (unsigned int i = 0; i < length; i++) hex += fmt::format("{:02x}", digest[i]);
  return {DriverIdentity::Image{path, bytes.size(), hex}};
}

std::string driverText(const DriverIdentity &driver) {
  if (!driver.image) return "Driver: host build (the driver's sources compiled into platsim)";
  return fmt::format("Driver: image {}, {} bytes, SHA-256 {}", driver.image->path, driver.image->size,
                     driver.image->sha256);
}

nlohmann::json driverJson(const DriverIdentity &driver) {
  if (!driver.image) return {{"build", "host"}};
  return {{"build", "image"}, {"path", driver.image->path}, {"size", driver.image->size}, {"sha256", driver.image->sha256}};
}

}  // namespace platsim
