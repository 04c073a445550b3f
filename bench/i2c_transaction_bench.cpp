// Cost of one PMIC register transaction on bus 6 with the controller already
// active: virtual time, primitive accesses, and the ratio of that time to its
// floor, what the hardware makes the driver wait for: the wire time of the
// transaction at the programmed bus rate, plus, where the PMIC bus semaphore
// is needed, the power unit's grant latency. (With the controller already
// enabled and programmed there is no other delay the driver must observe.)
#include <fmt/core.h>

#include <memory>

#include "i2c/i2c_register_access.h"
#include "model/devices/register_file_device.h"
#include "model/platform.h"

namespace {

constexpr std::uint8_t kPmicAddress = 0x5E;
constexpr std::uint8_t kRegister = 0x44;

struct Figures {
  model::Nanoseconds time;
  std::size_t accesses;
  model::Nanoseconds wire;
  model::Nanoseconds floor;
  double busKilohertz;
};

// START, then per segment the address and its bytes of nine cells each, a
// repeated START between segments and the STOP at the end.
std::uint64_t wireCells(const std::vector<model::I2cTransaction> &segments) {
  std::uint64_t cells = 1;
  for (const auto &s : segments) cells += 1 + 9 * (1 + s.bytes.size());
  return cells;
}

Figures measure(bool write, bool semaphore) {
  model::Scenario scenario;
  scenario.machine.powerUnit.registers = {{0x104, semaphore ? 0x100u : 0u}};
  scenario.machine.devices = {{model::kPmicBus, kPmicAddress, std::make_shared<model::RegisterFileDevice>()}};
  model::Platform platform(scenario);
  platform.boot();

  UINT8 value = 0x5A;
  I2cReadRegister(PMIC_I2C_BUS, kPmicAddress, kRegister, 1, &value);  // activates the controller
  platform.clock().advance(1'000'000);
  platform.machine().catchUp();
  platform.trace().clear();

  const model::Nanoseconds begin = platform.clock().now();
  if (write)
    I2cWriteRegister(PMIC_I2C_BUS, kPmicAddress, kRegister, 1, &value);
  else
    I2cReadRegister(PMIC_I2C_BUS, kPmicAddress, kRegister, 1, &value);
  const model::Nanoseconds end = platform.clock().now();
  const std::size_t accesses = platform.trace().all<model::PrimitiveAccess>().size();

  platform.clock().advance(1'000'000);  // let the STOP reach the wire
  platform.machine().catchUp();
  const auto segments = platform.trace().all<model::I2cTransaction>();
  const auto &controller = platform.machine().i2cController(model::kPmicBus);
  const double cellNs = static_cast<double>(controller.wireTime(1'000'000)) / 1e6;
  const model::Nanoseconds wire = controller.wireTime(wireCells(segments));
  const model::Nanoseconds grant = semaphore ? scenario.machine.powerUnit.grantLatency.value_or(0) : 0;
  return {end - begin, accesses, wire, wire + grant, 1e6 / cellNs};
}

}  // namespace

int main() {
  const model::Scenario defaults;
  fmt::print("bus 6 register transaction, controller already active, fast mode after programming\n");
  fmt::print("costs: MMIO {} ns, configuration {} ns, port {} ns; semaphore grant latency {} ns\n",
             defaults.machine.costs.mmio, defaults.machine.costs.configuration, defaults.machine.costs.port,
             defaults.machine.powerUnit.grantLatency.value_or(0));
  bool first = true;
  for (const bool write : {false, true}) {
    for (const bool semaphore : {false, true}) {
      const Figures f = measure(write, semaphore);
      if (first) {
        fmt::print("programmed bus rate: {:.1f} kHz\n\n", f.busKilohertz);
        fmt::print("{:<6} {:<16} {:>12} {:>9} {:>10} {:>10} {:>7}\n", "op", "semaphore", "virtual us", "accesses",
                   "wire us", "floor us", "ratio");
        first = false;
      }
      fmt::print("{:<6} {:<16} {:>12.1f} {:>9} {:>10.1f} {:>10.1f} {:>7.3f}\n", write ? "write" : "read",
                 semaphore ? "needed, free" : "not needed", f.time / 1e3, f.accesses, f.wire / 1e3, f.floor / 1e3,
                 static_cast<double>(f.time) / static_cast<double>(f.floor));
    }
  }
}
