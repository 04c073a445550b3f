// Fuzz target "pmic": the input decides the board (PMIC variant, board
// number, SoC revision), the PMIC bus semaphore (needed or not, its grant
// latency, never granted), the NVS area and the platform policy, the
// condition of each I2C controller, and a sequence of calls through mPmicOps
// with their arguments. Every I2C address of every bus answers from the
// input's remaining bytes: whether it acknowledges its address and each
// written byte, and each byte it sends; past the input's end, zeros for a
// while and then silence.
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
// answer byte with its two top bits set is a NACK. Past the input's end the
// devices acknowledge and send zeros for kAnswersPastTheEnd more answers,
// enough for a whole operation from a seed that brings no answers; then no
// device acknowledges any more. A run's bus traffic is so bounded by its
// input: a poll of a device that never gets ready (variant 1's ADC
// conversion: 2000 register reads, 260 ms) ends where its answers do.
constexpr std::size_t kAnswersPastTheEnd = 1024;
class AnsweringDevice final : public model::I2cDevice {
 public:
  explicit AnsweringDevice(FuzzInput &in) : in_(in) {}
  model::I2cAck start(model::I2cDirection, model::Nanoseconds) override { return answer(); }
  model::I2cAck write(std::uint8_t, model::Nanoseconds) override { return answer(); }
  std::optional<std::uint8_t> read(model::Nanoseconds) override { return next(); }
  void stop(model::Nanoseconds) override {}

 private:
  std::uint8_t next() {
    if (in_.exhausted()) pastTheEnd_++;
    return in_.byte();
  }
  model::I2cAck answer() {
    if (pastTheEnd_ >= kAnswersPastTheEnd) return model::I2cAck::Nack;
    return (next() & 0xC0) == 0xC0 ? model::I2cAck::Nack : model::I2cAck::Ack;
  }
  FuzzInput &in_;
  std::size_t pastTheEnd_ = 0;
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
// every transaction (a controller stuck) makes each later call wait out
// the same bounds again; the calls up to the one that crosses the budget
// still run and are judged in full.
constexpr model::Nanoseconds kCallTimeBudget = 100 * 1'000'000ull;

// The PMIC bus semaphore. What the driver does depends on the pass of its
// 3000 polls of 10 us (37.5 ms with their accesses) at which the grant
// shows: at the first, at a later one, near or at the last, or after it gave
// up. The power unit grants every request within a latency of up to 255 us,
// and none while its own firmware is on bus 6: the input places one such
// window. A window of up to 255 us makes a request wait a few passes; one of
// 29.5 ms to 45.9 ms (one value in sixteen) makes the request in it wait
// until near the last pass, or give up, and the next one wait for the rest
// of the window. The passes between a few and the last only repeat one
// another, so windows between those lengths are not generated. A semaphore
// that stays ungranted, or comes late, at every request is not generated
// either: each transaction of a call would wait out the same 37.5 ms again,
// for seconds of virtual time and hundreds of thousands of accesses.
constexpr model::Nanoseconds kMicrosecond = 1000;
void placeSemaphore(model::PowerUnitConfig &unit, std::uint16_t grant, std::uint16_t busy) {
  unit.grantLatency = (grant & 0xFFu) * kMicrosecond;
  if ((busy & 1) == 0) return;
  const model::Nanoseconds start = (grant >> 8) * 256 * kMicrosecond;  // 0 to 65.3 ms
  const unsigned length = busy >> 1;
  const model::Nanoseconds window =
      length >= 0x7800 ? (29'500 + (length & 0x7FFu) * 8ull) * kMicrosecond : (length & 0xFFu) * kMicrosecond;
  unit.busUsage.push_back({start, start + window});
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
  const std::uint16_t grant = in.u16();
  placeSemaphore(machine.powerUnit, grant, in.u16());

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
    // Bits 7..4: held in reset for 2 values in 16. A hidden controller held
    // in reset stalls every transaction on its bus (100 ms each).
    controller.heldInReset = (c >> 4) % 8 == 1;
  }
  // At most one controller has one of the three faults that stall every
  // wait on it, one input in nine: a stalled PMIC bus makes each call wait
  // out the driver's 100 ms bounds, so a stall on one bus is as much as an
  // input explores of them.
  if (const std::uint8_t stall = in.byte(); stall >= 0xE0 && (stall & 7) < model::kI2cBusCount) {
    auto &controller = machine.i2c[stall & 7].controller;
    const unsigned kind = (stall >> 3) & 3;
    controller.stuckActive = kind == 0 || kind == 3;
    if (kind == 1 || kind == 2) controller.enableStatusStuckAt = kind == 2;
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
    const auto &usage = machine.powerUnit.busUsage;
    *log << fmt::format("PmicType {}, BoardId {}, revision {:#04x}, semaphore {}needed, grant after {} ns, "
                        "power unit on bus 6 {}\n",
                        fw.platformInfo->pmicType, fw.platformInfo->boardId, machine.revision,
                        machine.powerUnit.registers.count(model::PowerUnit::kRegPmicBusConfig) ? "" : "not ",
                        *machine.powerUnit.grantLatency,
                        usage.empty() ? std::string("never")
                                      : fmt::format("from {} ns until {} ns", usage[0].start, usage[0].end));
    for (unsigned bus = 0; bus < model::kI2cBusCount; bus++) {
      const auto &setup = machine.i2c[bus];
      const auto &stuckAt = setup.controller.enableStatusStuckAt;
      *log << fmt::format("bus {}: condition {}, decoding {}, BAR0 {:#x}, reset {}, stuck active {}, enable status {}\n",
                          bus, static_cast<int>(setup.function.condition), setup.function.memoryDecoding,
                          setup.function.bar0, setup.controller.heldInReset, setup.controller.stuckActive,
                          stuckAt ? fmt::format("stuck at {}", *stuckAt ? 1 : 0) : std::string("moves"));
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
