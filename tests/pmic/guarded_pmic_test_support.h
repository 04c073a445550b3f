// What the tests of the guarded PMIC variants (1 and 2) share: a booted
// platform with the variant's devices, reached through mPmicOps, and the
// semaphore traffic and bus conflicts picked out of the trace.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pmic/pmic_ops.h"
#include "startup/module_globals.h"
#include "tests/support/hardware_fixture.h"
#include "tests/support/register_traffic_text.h"

namespace guarded_pmic {

// Revision bytes of 0:31.0 and the steppings they give.
inline constexpr std::uint8_t kStepping0 = 0x00;
inline constexpr std::uint8_t kStepping1 = 0x04;
inline constexpr std::uint8_t kStepping2 = 0x08;
inline constexpr std::uint8_t kStepping3 = 0x0C;

inline constexpr std::uint32_t kSemaphore = 0x10E;

// What the power unit's semaphore register saw, one letter per message:
// 'r' a read, 'A' a write asking for the bus (bit 1 set), 'R' a write giving
// it back (bits 1 and 0 clear).
inline std::string semaphoreTraffic(const model::Trace &trace) {
  std::string out;
  for (const auto &m : trace.all<model::SidebandMessage>()) {
    if (m.reg != kSemaphore) continue;
    if (!m.write) out += 'r';
    else if (m.value & 0x2) out += 'A';
    else if ((m.value & 0x1) == 0) out += 'R';
    else out += '?';
  }
  return out;
}

inline std::size_t countOf(const std::string &text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// The kinds of the trace in order: 'W' a write to the semaphore register,
// 'I' an I2C segment, 'X' a reset request, 'T'/'t' RaiseTPL/RestoreTPL.
inline std::string eventOrder(const model::Trace &trace) {
  std::string out;
  for (const auto &r : trace.records()) {
    if (const auto *m = std::get_if<model::SidebandMessage>(&r.event); m && m->reg == kSemaphore && m->write) {
      out += 'W';
    } else if (std::holds_alternative<model::I2cTransaction>(r.event)) {
      out += 'I';
    } else if (std::holds_alternative<model::ResetRequest>(r.event)) {
      out += 'X';
    } else if (const auto *call = std::get_if<model::FirmwareCall>(&r.event)) {
      if (call->service == "RaiseTPL") out += 'T';
      if (call->service == "RestoreTPL") out += 't';
    }
  }
  return out;
}

// Runs of a letter squeezed to one: "WIIIIW" -> "WIW".
inline std::string squeezed(const std::string &text) {
  std::string out;
  for (char c : text)
    if (out.empty() || out.back() != c) out += c;
  return out;
}

class GuardedPmicTest : public testing_support::HardwareTest {
 protected:
  // A scenario that selects the variant's table at the given stepping.
  static model::Scenario scenarioFor(std::uint8_t pmicType, std::uint8_t revision = kStepping2) {
    model::Scenario s;
    s.firmware.platformInfo = model::PlatformInfoHob{.boardId = 8, .pmicType = pmicType};
    s.machine.revision = revision;
    return s;
  }
  void boot(model::Scenario s) {
    start(std::move(s));
    ASSERT_NE(mPmicOps, nullptr);
  }
  const PMIC_OPS &ops() { return *mPmicOps; }
  // Lets the I2C engines finish what the driver queued last, so that the
  // trace holds its final segments.
  void flush() {
    platform().clock().advance(1'000'000);
    machine().catchUp();
  }
  std::vector<std::string> traffic() {
    flush();
    return testing_support::registerTraffic(trace());
  }
  std::vector<std::string> writes() {
    flush();
    return testing_support::registerWrites(trace());
  }
  std::string semaphore() { return semaphoreTraffic(trace()); }
  std::vector<model::BusCollision> collisions() { return trace().all<model::BusCollision>(); }
};

}  // namespace guarded_pmic
