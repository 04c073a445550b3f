// Fuzz target "pmic": the input decides the board (PMIC variant, board
// number, SoC revision), the PMIC bus semaphore (needed or not, its grant
// latency, never granted), the NVS area and the platform policy, the
// condition of each I2C controller, and a sequence of calls through mPmicOps
// with their arguments. Every I2C address of every bus answers from the
// input's remaining bytes: whether it acknowledges its address and each
// written byte, and each byte it sends.
//
// Earlier firmware leaves a hidden controller decoding at the base the NVS
// area names, or at its default base when there is no NVS area; the NVS area
// names nothing else, or where a decoding controller's registers really lie.
// A base that points at no device is a platform misconfiguration that no
// driver can detect, so none is generated.
#include <memory>

#include <fmt/format.h>

#include "fuzz/fuzz_input.h"
#include "fuzz/harness.h"
#include "fuzz/judged_run.h"
#include "model/robustness/checked_run.h"
#include "uefi/platform_protocols.h"

namespace fuzz {

const char *const kTargetName = "fuzz_pmic";

namespace {

// Offsets of the controllers' bases in the NVS area, buses 0 to 6.
constexpr std::size_t kNvsBarOffsets[] = {0x1F8, 0x208, 0x218, 0x228, 0x238, 0x248, 0x258};
// Where a controller's registers decode when earlier firmware assigned them,
// and the default base of each bus's controller.
constexpr std::uint32_t kAssignedBar = 0x90000000;
constexpr std::uint32_t defaultBar(unsigned bus) { return 0xFE900000 + 0x10000 * (bus + 1); }

// The device at every address: its answers are the input's next bytes. An
// answer byte with its two top bits set is a NACK; past the input's end
// every device acknowledges and sends zeros.
class AnsweringDevice final : public model::I2cDevice {
 public:
  explicit AnsweringDevice(FuzzInput &in) : in_(in) {}
  model::I2cAck start(model::I2cDirection, model::Nanoseconds) override { return answer(); }
  model::I2cAck write(std::uint8_t, model::Nanoseconds) override { return answer(); }
  std::optional<std::uint8_t> read(model::Nanoseconds) override { return in_.byte(); }
  void stop(model::Nanoseconds) override {}

 private:
  model::I2cAck answer() { return (in_.byte() & 0xC0) == 0xC0 ? model::I2cAck::Nack : model::I2cAck::Ack; }
  FuzzInput &in_;
};

// What each operation of a fuzzed run keeps of its trace. The oracles read
// all of the boot's records (a dozen firmware calls on this target's
// platforms) and whether a call made a primitive access, which its first
// records show; a run that dropped records where they look is judged again
// with kTraceLimit. A trace reserves room for its limit at its first
// record: 10,000 records are a block that AddressSanitizer maps, poisons
// and unmaps afresh for every input, half the cost of an input that makes
// no call.
constexpr std::size_t kShortTraceLimit = 256;

// Virtual time after which no further call is made. A board that stalls
// every transaction (a semaphore never granted, a controller stuck) makes
// each later call wait out the same bounds again; the calls up to the one
// that crosses the budget still run and are judged in full.
constexpr model::Nanoseconds kCallTimeBudget = 100 * 1'000'000ull;

// The power unit's grant latency. What the driver does depends on the pass
// of its 3000 polls of 10 us at which the grant shows: at the first, at a
// later one, near or at the last, or after the driver gave up (and never).
// The passes between a few and the last only repeat one another, and a wait
// near the bound costs 30 ms of virtual time at every transaction, so most
// values give a grant within the first 255 us, and one in sixteen a
// grant between 29.5 ms and 45.9 ms: around the bound and past it. 0 is
// never granted. Latencies between 255 us and 29.5 ms are not generated.
std::optional<model::Nanoseconds> grantLatency(std::uint16_t value) {
  if (value == 0) return std::nullopt;
  constexpr model::Nanoseconds kMicrosecond = 1000;
  if (value >= 0xF000) return (29'500 + (value & 0xFFFu) * 4ull) * kMicrosecond;
  return (value & 0xFFu) * kMicrosecond;
}

std::vector<model::PmicCallRequest> decodeCalls(FuzzInput &in) {
  std::vector<model::PmicCallRequest> calls(in.choice(12));
  const auto &slots = model::pmicSlots();
  for (auto &call : calls) {
    call.slot = &slots[in.choice(static_cast<unsigned>(slots.size()))];
    call.values.assign(call.slot->parameters.size(), 0);
    for (std::size_t i = 0; i < call.values.size(); i++) {
      const auto &parameter = call.slot->parameters[i];
      if (parameter.kind == model::PmicParameterKind::Value || parameter.kind == model::PmicParameterKind::Out)
        call.values[i] = in.u32() & parameter.max;
      if (parameter.kind == model::PmicParameterKind::Table) {
        call.table.resize(in.choice(6));
        for (auto &record : call.table) record = {in.byte(), in.choice(5), in.byte(), in.byte(), 0};
      }
    }
  }
  return calls;
}

}  // namespace

std::optional<Finding> runInput(std::span<const std::uint8_t> input, std::ostream *log) {
  FuzzInput in(input);
  model::Scenario scenario;
  model::FirmwareConfig &fw = scenario.firmware;
  model::MachineConfig &machine = scenario.machine;
  fw.platformInfo->pmicType = static_cast<std::uint8_t>(in.choice(6));  // 5: a type without a table
  fw.platformInfo->boardId = in.byte();
  machine.revision = in.byte();
  if (in.flag()) machine.powerUnit.registers[model::PowerUnit::kRegPmicBusConfig] = 0x100;
  machine.powerUnit.grantLatency = grantLatency(in.u16());
  if (const std::uint16_t busyUs = in.u16(); busyUs & 1)
    machine.powerUnit.busUsage.push_back({0, busyUs * 1000ull});

  for (unsigned bus = 0; bus < model::kI2cBusCount; bus++) {
    const std::uint8_t c = in.byte();
    auto &function = machine.i2c[bus].function;
    auto &controller = machine.i2c[bus].controller;
    function.condition = static_cast<model::ControllerCondition>(c % 3);
    function.memoryDecoding = c & 0x04;
    function.bar0 = (c & 0x08) ? kAssignedBar + bus * 0x10000 : 0;
    if (function.condition == model::ControllerCondition::Hidden) {
      function.memoryDecoding = true;
      function.bar0 = (c & 0x08) ? function.bar0 : defaultBar(bus);
    }
    // Bits 7..4: held in reset (an odd value below 13), or one of the three
    // faults that stall every wait on the controller.
    const unsigned state = c >> 4;
    controller.heldInReset = state < 13 && (state & 1);
    controller.stuckActive = state == 13;
    if (state >= 14) controller.enableStatusStuckAt = state == 15;
  }
  const unsigned nvs = in.choice(3);  // 0 absent, 1 present, 2 present with a NULL area
  const std::uint8_t nvsBases = in.byte();
  if (nvs == 0) fw.nvsArea.reset();
  for (unsigned bus = 0; bus < model::kI2cBusCount; bus++) {
    auto &function = machine.i2c[bus].function;
    const bool hidden = function.condition == model::ControllerCondition::Hidden;
    // Without an NVS area to name it, a hidden controller decodes where the driver expects it.
    if (hidden && nvs != 1) function.bar0 = defaultBar(bus);
    const bool named = hidden || ((nvsBases >> bus) & 1 && function.memoryDecoding && function.bar0 != 0);
    if (nvs == 1 && named)
      for (unsigned b = 0; b < 8; b++)
        (*fw.nvsArea)[kNvsBarOffsets[bus] + b] = static_cast<std::uint8_t>(std::uint64_t{function.bar0} >> (8 * b));
  }
  if (in.flag()) {
    fw.platformPolicyByte.reset();
  } else {
    fw.platformPolicyByte = in.byte();
  }
  const std::vector<model::PmicCallRequest> calls = decodeCalls(in);

  if (log) {
    *log << fmt::format("PmicType {}, BoardId {}, revision {:#04x}, semaphore {}needed, grant {}, power unit on bus 6 {}\n",
                        fw.platformInfo->pmicType, fw.platformInfo->boardId, machine.revision,
                        machine.powerUnit.registers.count(model::PowerUnit::kRegPmicBusConfig) ? "" : "not ",
                        machine.powerUnit.grantLatency ? fmt::format("after {} ns", *machine.powerUnit.grantLatency)
                                                       : std::string("never"),
                        machine.powerUnit.busUsage.empty() ? std::string("never")
                                                           : fmt::format("until {} ns", machine.powerUnit.busUsage[0].end));
    for (unsigned bus = 0; bus < model::kI2cBusCount; bus++) {
      const auto &setup = machine.i2c[bus];
      *log << fmt::format("bus {}: condition {}, decoding {}, BAR0 {:#x}, reset {}, stuck active {}\n", bus,
                          static_cast<int>(setup.function.condition), setup.function.memoryDecoding, setup.function.bar0,
                          setup.controller.heldInReset, setup.controller.stuckActive);
    }
    *log << fmt::format("NVS area {}, policy {}\n", nvs, fw.platformPolicyByte ? *fw.platformPolicyByte : -1);
    for (const auto &call : calls) *log << fmt::format("call {}({})\n", call.slot->name, fmt::join(call.values, ", "));
  }

  // One run on a platform of its own, the devices answering from the bytes after the calls.
  const std::vector<model::PmicCallsEntry> entries(calls.begin(), calls.end());
  const FuzzInput answersFrom = in;
  const auto judge = [&](std::size_t traceLimit, std::ostream *out) {
    FuzzInput answers = answersFrom;
    machine.devices.clear();
    const auto device = std::make_shared<AnsweringDevice>(answers);
    for (unsigned bus = 0; bus < model::kI2cBusCount; bus++) {
      model::AttachedDevice everywhere{bus, 0, device};
      everywhere.everyOtherAddress = true;
      machine.devices.push_back(std::move(everywhere));
    }
    model::Platform platform(scenario);
    NVS_AREA_PROTOCOL nullArea{};
    static const EFI_GUID nvsGuid = NVS_AREA_PROTOCOL_GUID;
    if (nvs == 2) platform.firmware().installProtocol(nvsGuid, &nullArea);
    return judgedRun(platform, platform.hobList(), entries, out, kCallTimeBudget, traceLimit);
  };
  if (log) return judge(kTraceLimit, log).finding;
  JudgedRun judged = judge(kShortTraceLimit, nullptr);
  if (!judged.traceSufficed) judged = judge(kTraceLimit, nullptr);
  return judged.finding;
}

}  // namespace fuzz
