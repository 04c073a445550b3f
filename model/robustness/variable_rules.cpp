/*
 * Works out from a boot's GetVariable calls and its HOB list which variable writes the driver
 * owed, then walks the calls in trace order and judges each SetVariable. The first reads of
 * "Setup" and "PRAM_Conf" settle the selector, the selector and the HOB settle the region, and the
 * region set against the stored pair settles the expected writes. The walk stops at the first
 * violation, yet the region in `expected` is complete before it starts. A write counts as made
 * whatever status the firmware returned for it.
 */
#include "model/robustness/variable_rules.h"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "acpi/platform_variables.h"
#include "model/firmware/guid.h"
#include "model/robustness/hob_walk.h"
#include "uefi/hob.h"

namespace model {

namespace {

// EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS
constexpr std::uint32_t kWriteAttributes = 3;

// One write the boot owes; the walk compares the name, the GUID and the exact bytes.
struct Write {
  std::string name;
  std::string guid;
  std::vector<std::uint8_t> data;
};

// The pointers lead into the records of `boot`, so they hold only as long as that span's storage
// does.
std::vector<const FirmwareCall *> variableCalls(std::span<const TraceRecord> boot) {
  std::vector<const FirmwareCall *> calls;
  for (const auto &record : boot)
    if (const auto *call = std::get_if<FirmwareCall>(&record.event))
      if (call->service == "GetVariable" || call->service == "SetVariable") calls.push_back(call);
  return calls;
}

// A failed read is returned as well, so callers look at the status themselves.
const FirmwareCall *firstRead(const std::vector<const FirmwareCall *> &calls, std::string_view name) {
  for (const auto *call : calls)
    if (call->service == "GetVariable" && call->subject == name) return call;
  return nullptr;
}

// A stored value as the driver compares it: zero-extended from the bytes read.
std::optional<std::uint64_t> storedValue(const FirmwareCall *read) {
  // An empty result equals no number, so a missing or failed read makes the pair count as
  // different and its writes due.
  if (read == nullptr || EFI_ERROR(read->status)) return std::nullopt;
  std::uint64_t value = 0;
  // At most eight bytes are copied: on a little-endian machine the bytes 00 00 40 00 give
  // 0x400000, and a longer value is cut to its first eight.
  if (!read->data.empty()) std::memcpy(&value, read->data.data(), std::min(read->data.size(), sizeof value));
  return value;
}

// The selector is a character, not a number: '2' gives 16 MiB, while the byte 2 gives 0 like any
// other unlisted value.
std::uint32_t sizeForSelector(std::uint8_t selector) {
  switch (selector) {
    case '1': return 0x400000;
    case '2': return 0x1000000;
    case '3': return 0x4000000;
    default: return 0;
  }
}

template <typename T>
std::vector<std::uint8_t> bytesOf(T value) {
  // The width comes from T, so the later comparison also demands eight bytes for the base and four
  // for the size.
  std::vector<std::uint8_t> out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

std::optional<Violation> judgeSetupWrite(const FirmwareCall &write, const FirmwareCall *previous,
                                         std::optional<std::uint8_t> override) {
  // `previous` is the variable call directly before this write, a read or a write, so any other
  // variable call in between fails the check.
  if (previous == nullptr || previous->service != "GetVariable" || previous->subject != "Setup" ||
      previous->status != EFI_SUCCESS || previous->data.size() != SETUP_DATA_SIZE)
    return Violation{"Setup rewrite", "\"Setup\" written without a complete read right before it"};
  if (write.data.size() != SETUP_DATA_SIZE)
    return Violation{"Setup rewrite", fmt::format("\"Setup\" written with {} bytes", write.data.size())};
  for (std::size_t i = 0; i < SETUP_DATA_SIZE; i++)
    if (i != PRAM_SIZE_SELECTOR_OFFSET && write.data[i] != previous->data[i])
      return Violation{"Setup rewrite", fmt::format("\"Setup\" byte {} changed", i)};
  // An override exists only where "PRAM_Conf" differs from the setup byte, so rewriting "Setup"
  // with its old selector fails here too.
  if (!override || write.data[PRAM_SIZE_SELECTOR_OFFSET] != *override)
    return Violation{"Setup rewrite", "\"Setup\" selector written without an override of that value"};
  return std::nullopt;
}

}  // namespace

std::optional<Violation> checkVariableWrites(std::span<const TraceRecord> boot, std::span<const std::uint8_t> hobList,
                                             ExpectedPram &expected) {
  static const EFI_GUID pramHob = PRAM_HOB_GUID;
  static const std::string setupGuid = formatGuid(EFI_GUID SETUP_VARIABLE_GUID);
  static const std::string pramGuid = formatGuid(pramHob);
  const auto calls = variableCalls(boot);

  // The selector: the setup byte as the body read it (0 when the read
  // failed or stopped short of it), unless "PRAM_Conf" reads with another
  // first byte.
  const FirmwareCall *setupRead = firstRead(calls, "Setup");
  const std::uint8_t setupSelector =
      setupRead && setupRead->status == EFI_SUCCESS && setupRead->data.size() > PRAM_SIZE_SELECTOR_OFFSET
          ? setupRead->data[PRAM_SIZE_SELECTOR_OFFSET]
          : 0;
  const FirmwareCall *confRead = firstRead(calls, "PRAM_Conf");
  std::optional<std::uint8_t> override;
  if (confRead && confRead->status == EFI_SUCCESS && !confRead->data.empty() && confRead->data[0] != setupSelector)
    override = confRead->data[0];
  const std::uint8_t selector = override.value_or(setupSelector);

  // The region and the variable writes it calls for.
  std::vector<Write> pramWrites;
  expected = {};
  // The hook reads "PRAM_Conf" first thing; a boot that never offered the
  // PRAM (no table protocol to offer it to) settles no region at all.
  const bool hookRan = confRead != nullptr;
  // Only the character '0' switches the region off. A failed "Setup" read without an override
  // leaves the byte 0, which still takes the HOB's base, with size 0.
  const auto hob = !hookRan || selector == '0' ? std::nullopt : firstGuidHobHolding(hobList, pramHob, sizeof(UINT64));
  if (hob) {
    std::memcpy(&expected.base, hobList.data() + hob->offset + sizeof(EFI_HOB_GUID_TYPE), sizeof expected.base);
    expected.size = sizeForSelector(selector);
    const auto storedBase = storedValue(firstRead(calls, "PramBaseAddress"));
    const auto storedSize = storedValue(firstRead(calls, "PramSize"));
    // One differing value makes both writes due, base first.
    if (storedBase != expected.base || storedSize != expected.size)
      pramWrites = {{"PramBaseAddress", pramGuid, bytesOf<UINT64>(expected.base)},
                    {"PramSize", pramGuid, bytesOf<UINT32>(expected.size)}};
  }

  // Counts the expected writes already matched and so indexes the next one, which holds them to
  // their order.
  std::size_t pramWritten = 0;
  bool setupWritten = false;
  const FirmwareCall *previous = nullptr;
  for (const auto *call : calls) {
    if (call->service == "SetVariable") {
      if (call->attributes != kWriteAttributes)
        return Violation{"variable write", fmt::format("\"{}\" written with attributes {:#x}", call->subject,
                                                       call->attributes)};
      if (call->size == 0) return Violation{"variable write", fmt::format("\"{}\" deleted", call->subject)};
      if (call->subject == "Setup") {
        if (call->guid != setupGuid) return Violation{"Setup rewrite", "\"Setup\" written under another GUID"};
        if (setupWritten) return Violation{"Setup rewrite", "\"Setup\" written twice"};
        if (auto v = judgeSetupWrite(*call, previous, override)) return v;
        setupWritten = true;
      } else if (call->subject == "PramBaseAddress" || call->subject == "PramSize") {
        if (pramWritten >= pramWrites.size())
          return Violation{"variable write", fmt::format("\"{}\" written where the stored region matches or none is "
                                                         "in use",
                                                         call->subject)};
        const Write &want = pramWrites[pramWritten++];
        if (call->subject != want.name || call->guid != want.guid || call->data != want.data)
          return Violation{"variable write", fmt::format("\"{}\" written out of order, under another GUID or with "
                                                         "other bytes than the region in use",
                                                         call->subject)};
      } else {
        return Violation{"variable write", fmt::format("\"{}\" written", call->subject)};
      }
    }
    previous = call;
  }
  // The walk never takes the count past the list, so unequal means short, and the index names the
  // first write missing.
  if (pramWritten != pramWrites.size())
    return Violation{"variable write", fmt::format("\"{}\" not written though the stored region differs",
                                                   pramWrites[pramWritten].name)};
  return std::nullopt;
}

}  // namespace model
