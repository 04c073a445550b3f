// The decoded register traffic of a trace as short words, for comparing
// ordered sequences in tests: "6E:r94=4C" is a read of register 0x94 at
// device 0x6E that returned 0x4C, "5E:w09=5A" a write; "?" marks a byte that
// never crossed the wire and a trailing "!" a transaction not acknowledged.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "model/core/register_traffic.h"

namespace testing_support {

inline std::string describe(const model::RegisterAccess &a) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X:%c%02X=", a.address, a.read ? 'r' : 'w', a.reg);
  std::string out = text;
  if (a.value) {
    std::snprintf(text, sizeof text, "%02X", *a.value);
    out += text;
  } else {
    out += "?";
  }
  if (!a.acked) out += "!";
  return out;
}

inline std::vector<std::string> registerTraffic(const model::Trace &trace) {
  std::vector<std::string> out;
  for (const auto &a : model::decodeRegisterAccesses(trace.all<model::I2cTransaction>())) out.push_back(describe(a));
  return out;
}

// Only the writes, in order.
inline std::vector<std::string> registerWrites(const model::Trace &trace) {
  std::vector<std::string> out;
  for (const auto &a : model::decodeRegisterAccesses(trace.all<model::I2cTransaction>()))
    if (!a.read) out.push_back(describe(a));
  return out;
}

}  // namespace testing_support
