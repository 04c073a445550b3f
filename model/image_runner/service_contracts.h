// What each firmware service and protocol method the platform hands out
// reads and writes through its arguments. The runner checks a call's
// pointers against the guest's memory with it before making the call on the
// host, so a wild buffer, an unterminated name or a wild out-pointer of the
// image stops the run instead of reaching host memory.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>

#include "model/image_runner/guest_memory.h"

namespace model {

class Platform;

// A pointer argument the service would misuse; the message names the
// service, the argument and the address.
class BadServiceArgument : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments of one call, as the guest passed them (MS x64 order).
class ServiceArguments {
 public:
  ServiceArguments(const GuestMemory &memory, const std::string &service, std::span<const std::uint64_t> values)
      : memory_(memory), service_(service), values_(values) {}

  enum class Null { Refused, Allowed };
  [[nodiscard]] std::uint64_t value(unsigned index) const { return values_[index]; }
  // Argument `index` points to `size` bytes the service reads or writes.
  void buffer(unsigned index, const char *name, std::uint64_t size, GuestUse use, Null null) const;
  void guid(unsigned index, const char *name, Null null) const;
  // A NUL-terminated CHAR16 string, read up to its terminator.
  void name16(unsigned index, const char *name, Null null) const;
  // The UINTN that argument `index` points to, once checked.
  [[nodiscard]] std::uint64_t pointee64(unsigned index) const;
  [[nodiscard]] std::uint32_t pointee32(unsigned index, std::uint64_t offset) const;

 private:
  [[noreturn]] void refuse(unsigned index, const char *name, const std::string &why) const;
  bool absent(unsigned index, const char *name, Null null) const;

  const GuestMemory &memory_;
  const std::string &service_;
  std::span<const std::uint64_t> values_;
};

struct ServiceContract {
  std::string name;
  // Throws BadServiceArgument for the first pointer the service must not be given.
  std::function<void(const ServiceArguments &)> check;
};

// The longest variable name the runner reads for a terminator, in CHAR16
// characters; the driver's names are a few characters long.
inline constexpr std::uint64_t kVariableNameBound = 1024;

// Every service and protocol method entry point of the platform, by host address.
std::map<std::uint64_t, ServiceContract> serviceContracts(Platform &platform);

}  // namespace model
