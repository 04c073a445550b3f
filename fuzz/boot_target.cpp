// Fuzz target "boot": the input decides everything the firmware hands the
// driver at start-up, then one boot of a fresh image runs on it.
//
//   HOB list   raw records of any type, name and length, installed at their
//              exact size, with or without an end HOB
//   config     the configuration table's entries around the HOB list's
//   variables  "Setup", "PRAM_Conf", "PramBaseAddress", "PramSize": presence,
//              size, bytes, attributes, read and write faults
//   ACPI       each protocol absent, present, or located with a NULL
//              interface, and the tables each refuses
//
// A list whose end the driver cannot know is a broken hand-off that no
// driver survives, so the input chooses between two kinds of list: one that
// starts with the hand-off information HOB, whose end-of-list address (the
// list's last 8 bytes, an end HOB or not) bounds the walk, with raw lengths
// and the end HOB optional; or one without it, with every length true to its
// record and the end HOB always there.
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "acpi/platform_variables.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/harness.h"
#include "fuzz/judged_run.h"
#include "startup/platform_info.h"
#include "uefi/acpi.h"

namespace fuzz {

const char *const kTargetName = "fuzz_boot";

namespace {

using model::FirmwareConfig;

constexpr std::size_t kHandoffSize = 56;           // the hand-off information HOB
constexpr std::size_t kHandoffEndOfList = 48;      // its EfiEndOfHobList
constexpr std::uint16_t kHobTypeHandoff = 0x0001;

void put16(std::vector<std::uint8_t> &b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// The HOB list's bytes and, for a list with a hand-off HOB, where its end field lies.
struct HobListImage {
  std::vector<std::uint8_t> bytes;
  bool handoff = false;
};

HobListImage decodeHobList(FuzzInput &in) {
  HobListImage list;
  list.handoff = in.flag();
  const bool endHob = !list.handoff || in.flag();
  if (list.handoff) {
    list.bytes.assign(kHandoffSize, 0);
    put16(list.bytes, 0, kHobTypeHandoff);
    put16(list.bytes, 2, kHandoffSize);
  }
  const unsigned records = in.choice(8);
  for (unsigned r = 0; r < records; r++) {
    std::vector<std::uint8_t> hob(8, 0);
    const unsigned kind = in.choice(4);
    const std::uint16_t type = kind < 3 ? EFI_HOB_TYPE_GUID_EXTENSION : in.u16();
    put16(hob, 0, type);
    if (kind < 3) {
      static const EFI_GUID platformInfo = PLATFORM_INFO_HOB_GUID;
      static const EFI_GUID pram = PRAM_HOB_GUID;
      const auto *name = reinterpret_cast<const std::uint8_t *>(kind == 0 ? &platformInfo : &pram);
      std::vector<std::uint8_t> other = kind == 2 ? in.bytes(16) : std::vector<std::uint8_t>(name, name + 16);
      hob.insert(hob.end(), other.begin(), other.end());
    }
    const std::uint16_t rawLength = in.u16();
    const std::vector<std::uint8_t> data = in.bytes(in.byte());
    hob.insert(hob.end(), data.begin(), data.end());
    hob.resize((hob.size() + 7) & ~std::size_t{7}, 0);
    put16(hob, 2, list.handoff ? rawLength : static_cast<std::uint16_t>(hob.size()));
    list.bytes.insert(list.bytes.end(), hob.begin(), hob.end());
  }
  if (endHob) {
    std::vector<std::uint8_t> end(8, 0);
    put16(end, 0, EFI_HOB_TYPE_END_OF_HOB_LIST);
    put16(end, 2, 8);
    list.bytes.insert(list.bytes.end(), end.begin(), end.end());
  }
  return list;
}

void decodeVariable(FuzzInput &in, FirmwareConfig &fw, const model::VariableKey &key, bool setup) {
  const std::uint8_t mode = in.byte();
  if (mode & 1) {
    // Setup mostly at its true size, so the selector byte takes part.
    const std::size_t size = setup && (mode & 0x10) ? SETUP_DATA_SIZE : in.u16() % 1024;
    std::vector<std::uint8_t> data(size, in.byte());
    const std::vector<std::uint8_t> head = in.bytes(std::min<std::size_t>(size, 8));
    std::copy(head.begin(), head.end(), data.begin());
    if (setup && size > PRAM_SIZE_SELECTOR_OFFSET) data[PRAM_SIZE_SELECTOR_OFFSET] = in.byte();
    const std::uint32_t attributes = (mode & 0x20) ? in.byte() : EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
    fw.variables[key] = {attributes, std::move(data)};
  } else {
    fw.variables.erase(key);
  }
  static const EFI_STATUS failures[] = {EFI_NOT_FOUND, EFI_DEVICE_ERROR, EFI_BUFFER_TOO_SMALL, EFI_WRITE_PROTECTED,
                                        EFI_OUT_OF_RESOURCES};
  model::VariableFault fault;
  if (mode & 2) fault.readStatus = failures[in.choice(3)];
  if (mode & 4) fault.writeStatus = failures[in.choice(5)];
  if (fault.readStatus || fault.writeStatus) fw.variableFaults[key] = fault;
}

enum class ProtocolPresence { Present, Absent, NullInterface };

}  // namespace

std::optional<Finding> runInput(std::span<const std::uint8_t> input, std::ostream *log) {
  FuzzInput in(input);
  model::Scenario scenario;
  FirmwareConfig &fw = scenario.firmware;
  fw.hobList = model::HobListKind::Absent;  // installed below, at its exact size

  const HobListImage image = decodeHobList(in);
  const bool installList = !in.flag() || image.bytes.empty();
  const unsigned entriesBefore = in.choice(3), entriesAfter = in.choice(3);
  const bool nullConfigurationTable = (in.byte() & 0x0F) == 0x0F;
  decodeVariable(in, fw, model::setupVariable(), true);
  decodeVariable(in, fw, model::pramConfVariable(), false);
  decodeVariable(in, fw, model::pramBaseVariable(), false);
  decodeVariable(in, fw, model::pramSizeVariable(), false);
  ProtocolPresence presence[2];
  for (auto &p : presence) p = static_cast<ProtocolPresence>(in.choice(3));
  fw.acpiTableProtocol = presence[0] == ProtocolPresence::Present;
  fw.acpiSupportProtocol = presence[1] == ProtocolPresence::Present;
  static const EFI_STATUS refusals[] = {EFI_OUT_OF_RESOURCES, EFI_INVALID_PARAMETER, EFI_ACCESS_DENIED,
                                        EFI_UNSUPPORTED};
  const std::uint8_t refused = in.byte();
  const struct {
    model::AcpiInterface via;
    const char *signature;
  } tables[] = {{model::AcpiInterface::TableProtocol, "LPIT"},
                {model::AcpiInterface::SupportProtocol, "BCFG"},
                {model::AcpiInterface::SupportProtocol, "CSRT"},
                {model::AcpiInterface::TableProtocol, "PRAM"}};
  for (unsigned t = 0; t < 4; t++)
    if (refused & (1u << t)) fw.refusals.push_back({tables[t].via, tables[t].signature, refusals[in.choice(4)]});

  model::Platform platform(scenario);
  // The list at its exact size, so a read past it is a heap overflow.
  std::unique_ptr<std::uint8_t[]> listStorage(new std::uint8_t[image.bytes.size() ? image.bytes.size() : 1]);
  std::memcpy(listStorage.get(), image.bytes.data(), image.bytes.size());
  if (image.handoff) {
    // EfiEndOfHobList names the end HOB's header: the list's last 8 bytes,
    // whether or not they hold an end HOB.
    const std::uint64_t end = reinterpret_cast<std::uintptr_t>(listStorage.get()) + image.bytes.size() - 8;
    std::memcpy(listStorage.get() + kHandoffEndOfList, &end, sizeof end);
  }
  static std::uint8_t otherTable[16];
  for (unsigned e = 0; e < entriesBefore; e++) platform.firmware().installConfigurationTable({e + 1, 0, 0, {}}, otherTable);
  static const EFI_GUID hobListGuid = HOB_LIST_GUID;
  const bool listInstalled =
      installList && platform.firmware().installConfigurationTable(hobListGuid, listStorage.get()) == EFI_SUCCESS;
  for (unsigned e = 0; e < entriesAfter; e++) platform.firmware().installConfigurationTable({e + 10, 0, 0, {}}, otherTable);
  if (nullConfigurationTable) platform.firmware().systemTable()->ConfigurationTable = nullptr;
  static const EFI_GUID tableGuid = EFI_ACPI_TABLE_PROTOCOL_GUID, supportGuid = EFI_ACPI_SUPPORT_PROTOCOL_GUID;
  if (presence[0] == ProtocolPresence::NullInterface) platform.firmware().installProtocol(tableGuid, nullptr);
  if (presence[1] == ProtocolPresence::NullInterface) platform.firmware().installProtocol(supportGuid, nullptr);

  if (log) {
    *log << fmt::format("HOB list: {} bytes{}{}, {}\n", image.bytes.size(), image.handoff ? ", hand-off HOB first" : "",
                        installList ? "" : " (not installed)", nullConfigurationTable ? "configuration table NULL" : "");
    *log << fmt::format("configuration entries: {} before, {} after the HOB list\n", entriesBefore, entriesAfter);
    for (const auto &[key, variable] : fw.variables)
      *log << fmt::format("variable {}: {} bytes, attributes {:#x}\n", std::string(key.name.begin(), key.name.end()),
                          variable.data.size(), variable.attributes);
    *log << fmt::format("ACPI table protocol {}, support protocol {}, {} refusals\n", static_cast<int>(presence[0]),
                        static_cast<int>(presence[1]), fw.refusals.size());
  }

  // The oracles judge the driver by the list the firmware handed it: none
  // when the configuration table does not lead to it.
  const bool handedOver = listInstalled && !nullConfigurationTable;
  return judgedRun(platform, std::span<const std::uint8_t>(listStorage.get(), handedOver ? image.bytes.size() : 0), {},
                   log)
      .finding;
}

}  // namespace fuzz
