// The variable oracle judges every SetVariable of the boot against the rules
// (attributes, the "Setup" rewrite, "PRAM_Conf", the stored region), and the
// HOB oracle demands the first HOB of each name that the walk reaches. Each
// case takes the trace of a sound boot and plants one defect in it, or in
// the table the driver published.
#include <gtest/gtest.h>

#include <functional>

#include "acpi/platform_variables.h"
#include "acpi/table_templates.h"
#include "model/robustness/oracles.h"
#include "startup/platform_info.h"
#include "tests/support/platform_test_support.h"

namespace {

using testing_support::Bytes;
using testing_support::persistent;
using Records = std::vector<model::TraceRecord>;

// "PRAM_Conf" '3' over a setup byte '1': "Setup" is rewritten and both region
// variables are written.
model::Scenario overriddenScenario() {
  model::Scenario s;
  // The selector here must differ from the one in PRAM_Conf. The first VariableOracle test asserts
  // that the boot wrote Setup, and several of its defects edit that write through findCall's
  // result without a null check.
  s.firmware.variables[model::setupVariable()] = persistent(testing_support::setupWithSelector('1'));
  s.firmware.variables[model::pramConfVariable()] = persistent({'3', 0, 0, 0, 0, 0, 0, 0});
  return s;
}

// The last call of that service and subject.
model::FirmwareCall *findCall(Records &records, const std::string &service, const std::string &subject) {
  // The loop has no early exit, so a later match replaces an earlier one, and null means there was
  // no such call. The pointer leads into the vector itself: edits through it change the trace, and
  // anything that grows the vector may leave it dangling.
  model::FirmwareCall *found = nullptr;
  for (auto &record : records)
    if (auto *call = std::get_if<model::FirmwareCall>(&record.event))
      if (call->service == service && call->subject == subject) found = call;
  return found;
}

// Unlike findCall, which picks out one call, this drops every call of the given service and
// subject. The remaining records keep their order.
void erase(Records &records, const std::string &service, const std::string &subject) {
  std::erase_if(records, [&](const model::TraceRecord &r) {
    const auto *call = std::get_if<model::FirmwareCall>(&r.event);
    // Records that hold another kind of event give a null pointer here and are kept.
    return call && call->service == service && call->subject == subject;
  });
}

// The platform boots once, and its trace must first pass the oracles as it stands. Each of the
// nine defects is then planted in a copy and judged against the same platform, status and HOB
// list, so the planted edit is the only thing that can turn the verdict.
TEST(VariableOracle, JudgesEverySetVariableOfTheBoot) {
  model::Platform platform(overriddenScenario());
  const EFI_STATUS status = platform.boot();
  const Records sound = platform.trace().records();
  // The cast only satisfies findCall's non-const parameter. The trace is a const object, so
  // nothing may be written through the pointer that comes back.
  ASSERT_TRUE(findCall(const_cast<Records &>(sound), "SetVariable", "Setup"));
  ASSERT_FALSE(model::checkBoot(platform, status, platform.hobList(), sound));

  struct Case {
    const char *defect;
    std::function<void(Records &)> plant;
  } cases[] = {
      {"Setup rewritten with attributes 7",
       [](Records &r) { findCall(r, "SetVariable", "Setup")->attributes = 7; }},
      {"Setup written back after a short read",
       [](Records &r) { findCall(r, "GetVariable", "Setup")->data.resize(600); }},
      {"Setup written back with another byte changed",
       [](Records &r) { findCall(r, "SetVariable", "Setup")->data[3] ^= 1; }},
      {"Setup written with another selector than the override's",
       [](Records &r) { findCall(r, "SetVariable", "Setup")->data[PRAM_SIZE_SELECTOR_OFFSET] = '2'; }},
      {"PRAM_Conf written",
       [](Records &r) {
         // The call is copied before the append, because emplace_back may move the vector's
         // storage and leave findCall's pointer dangling.
         model::FirmwareCall write = *findCall(r, "SetVariable", "PramSize");
         write.subject = "PRAM_Conf";
         r.emplace_back(0, write);
       }},
      {"PramSize written with another size",
       [](Records &r) { findCall(r, "SetVariable", "PramSize")->data[3] ^= 1; }},
      {"PramSize written with attributes 1",
       [](Records &r) { findCall(r, "SetVariable", "PramSize")->attributes = 1; }},
      {"PramSize not written after PramBaseAddress", [](Records &r) { erase(r, "SetVariable", "PramSize"); }},
      {"PramBaseAddress deleted",
       [](Records &r) {
         auto *write = findCall(r, "SetVariable", "PramBaseAddress");
         // A SetVariable with a data size of zero deletes the variable under UEFI, so the size and
         // the data are emptied together to make the record a deletion.
         write->size = 0;
         write->data.clear();
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.defect);
    // A fresh copy for each case keeps one defect from hiding or causing the finding of the next.
    Records planted = sound;
    c.plant(planted);
    const auto violation = model::checkBoot(platform, status, platform.hobList(), planted);
    ASSERT_TRUE(violation);
    // A case does not say which of the two oracles has to speak, but a finding from any other
    // oracle means the defect was noticed for the wrong reason.
    EXPECT_TRUE(violation->oracle == "Setup rewrite" || violation->oracle == "variable write") << violation->oracle;
  }
}

TEST(VariableOracle, DemandsNoRegionWriteWhenTheStoredPairMatches) {
  model::Scenario s;
  // The base is taken from a default PramHob and not written out, so the stored value follows the
  // model if its default changes.
  s.firmware.variables[model::pramBaseVariable()] = persistent(testing_support::le64(model::PramHob{}.base));
  // Stored little-endian, 0x1000000 becomes the four bytes 00 00 00 01, the same data that the
  // surplus write below carries.
  s.firmware.variables[model::pramSizeVariable()] = persistent(testing_support::le32(0x1000000));
  model::Platform platform(s);
  const EFI_STATUS status = platform.boot();
  Records records = platform.trace().records();
  // The surplus write is only a fair test if the boot made none itself, so that is established
  // first.
  ASSERT_FALSE(findCall(records, "SetVariable", "PramSize"));
  ASSERT_FALSE(model::checkBoot(platform, status, platform.hobList(), records));
  // A write of the same pair all the same.
  model::FirmwareCall write{"SetVariable", "PramSize", 4, EFI_SUCCESS, model::formatGuid(EFI_GUID PRAM_HOB_GUID), 3,
                            testing_support::le32(0x1000000)};
  records.emplace_back(0, write);
  const auto violation = model::checkBoot(platform, status, platform.hobList(), records);
  ASSERT_TRUE(violation);
  EXPECT_EQ(violation->oracle, "variable write");
}

// A list of its own: platform information, then two PRAM HOBs with
// different bases, then the end HOB.
std::vector<std::uint8_t> twoPramHobs(std::uint64_t first, std::uint64_t second) {
  const EFI_GUID info = PLATFORM_INFO_HOB_GUID, pram = PRAM_HOB_GUID;
  // Each GUID HOB starts with an 8-byte header and a 16-byte GUID, which gives the 24. The first
  // HOB is therefore 200 bytes long, and the whole list is 200 + 2 * 32 + 8 = 272 bytes.
  const std::size_t infoLength = 24 + 176;  // PLATFORM_INFO's 170 bytes, padded to 8
  Bytes list(infoLength + 2 * 32 + 8);
  // Writes the type at offset 0, the length at 2 and the GUID at 8, byte by byte in memory order.
  // The payload from offset 24 on is left to the caller.
  auto guidHob = [&](std::size_t at, const EFI_GUID &name, std::size_t length) {
    list.le(at, EFI_HOB_TYPE_GUID_EXTENSION, 2).le(at + 2, length, 2);
    for (std::size_t i = 0; i < sizeof name; i++) list.le(at + 8 + i, reinterpret_cast<const std::uint8_t *>(&name)[i], 1);
  };
  guidHob(0, info, infoLength);
  list.le(24 + __builtin_offsetof(PLATFORM_INFO, BoardId), 8, 1);
  guidHob(infoLength, pram, 32);
  // The first base lands at 200 + 24 = 224. The second HOB starts at 232, so its base lands at
  // 256, and the end HOB follows at 264.
  list.le(infoLength + 24, first, 8);
  guidHob(infoLength + 32, pram, 32);
  list.le(infoLength + 56, second, 8);
  list.le(infoLength + 64, EFI_HOB_TYPE_END_OF_HOB_LIST, 2).le(infoLength + 66, 8, 2);
  return list.get();
}

TEST(HobOracle, DemandsTheFirstPramHobTheWalkReachesAlsoForASizeOfZero) {
  constexpr std::uint64_t kFirst = 0x10000000, kSecond = 0x20000000;
  // The same base is demanded for both selectors, so the verdict on the walk must not depend on
  // what Setup holds.
  for (const std::uint8_t selector : {'2', 'x'}) {
    SCOPED_TRACE(selector);
    model::Scenario s;
    s.firmware.hobList = model::HobListKind::Raw;
    s.firmware.rawHobList = twoPramHobs(kFirst, kSecond);
    s.firmware.variables[model::setupVariable()] = persistent(testing_support::setupWithSelector(selector));
    model::Platform platform(s);
    const EFI_STATUS status = platform.boot();
    const Records records = platform.trace().records();
    // The table is a global, and the pass before left kSecond in it. This check also shows that
    // the new boot filled it afresh.
    ASSERT_EQ(mPramTemplate.RegionBase, kFirst);
    ASSERT_FALSE(model::checkBoot(platform, status, platform.hobList(), records));
    // Published from the second PRAM HOB, which also holds a base.
    mPramTemplate.RegionBase = kSecond;
    // Status, HOB list and trace are the ones that just passed, so the finding can only come from
    // the changed base in the table.
    const auto violation = model::checkBoot(platform, status, platform.hobList(), records);
    ASSERT_TRUE(violation);
    EXPECT_EQ(violation->oracle, "HOB walk");
  }
}

}  // namespace
