// The record arithmetic and the order of work of the register-setting engine,
// over accessors that record what the engine asks for.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pmic/register_setting.h"

namespace {

// A register file the engine reaches through plain accessors; a register can
// be made to fail its reads.
struct FakeRegisters {
  std::array<UINT8, 256> value{};
  std::array<bool, 256> failing{};
  std::string log;  // "r12 w12=BF ..."
};
FakeRegisters fake;

UINT8 fakeRead(UINT8 reg) {
  fake.log += "r" + std::to_string(reg) + " ";
  return fake.failing[reg] ? 0xFF : fake.value[reg];
}
EFI_STATUS fakeWrite(UINT8 reg, UINT8 v) {
  char text[16];
  std::snprintf(text, sizeof text, "w%u=%02X ", reg, v);
  fake.log += text;
  fake.value[reg] = v;
  return EFI_DEVICE_ERROR;  // the engine does not look at it
}

struct RecordCase {
  const char *name;
  REGISTER_SETTING record;
  UINT8 current;
  bool readFails;
  std::optional<UINT8> written;
};
void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

class RegisterSettingRecord : public ::testing::TestWithParam<RecordCase> {
 protected:
  void SetUp() override { fake = {}; }
};

TEST_P(RegisterSettingRecord, ReadsOnceAndWritesTheFormedByteOrNothing) {
  const RecordCase &c = GetParam();
  fake.value[0x40] = c.current;
  fake.failing[0x40] = c.readFails;
  REGISTER_SETTING record = c.record;
  record.Register = 0x340;  // only the low 8 bits name the register
  EXPECT_EQ(ApplyRegisterSettings(&record, 1, fakeRead, fakeWrite), EFI_SUCCESS);
  char expected[32];
  if (c.written) {
    std::snprintf(expected, sizeof expected, "r64 w64=%02X ", *c.written);
  } else {
    std::snprintf(expected, sizeof expected, "r64 ");
  }
  EXPECT_EQ(fake.log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RegisterSettingRecord,
    ::testing::Values(
        RecordCase{"ReplaceSetsTheFieldKeepsTheRest", {0, RegisterOpReplace, 0x1F, 0x1F, 0}, 0xA0, false, 0xBF},
        RecordCase{"AndClearsEverythingOutsideMask", {0, RegisterOpAnd, 0x0F, 0x05, 0}, 0xF3, false, 0x01},
        RecordCase{"OrSetsOnlyValueBitsInsideMask", {0, RegisterOpOr, 0x0F, 0x35, 0}, 0x80, false, 0x85},
        RecordCase{"ClearIgnoresValue", {0, RegisterOpClear, 0x08, 0x08, 0}, 0xFF, false, 0xF7},
        RecordCase{"MaskZeroWritesNothing", {0, RegisterOpReplace, 0x00, 0x55, 0}, 0x12, false, std::nullopt},
        RecordCase{"UnknownOperationWritesNothing", {0, 4, 0xFF, 0x55, 0}, 0x12, false, std::nullopt},
        RecordCase{"ReplaceOverFailedReadWritesValue", {0, RegisterOpReplace, 0xFF, 0x4C, 0}, 0x00, true, 0x4C},
        RecordCase{"ClearOverFailedReadWritesNotMask", {0, RegisterOpClear, 0x01, 0x01, 0}, 0x00, true, 0xFE},
        RecordCase{"OrOverFailedReadWritesAllOnes", {0, RegisterOpOr, 0x0F, 0x01, 0}, 0x00, true, 0xFF}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RegisterSettingTable, CountZeroTouchesNothing) {
  fake = {};
  const REGISTER_SETTING record = {0x10, RegisterOpReplace, 0xFF, 0x01, 0};
  EXPECT_EQ(ApplyRegisterSettings(&record, 0, fakeRead, fakeWrite), EFI_SUCCESS);
  EXPECT_EQ(fake.log, "");
}

// Records are applied in order, each reading afresh: the second record for a
// register sees what the first wrote; a failed write does not end the table.
TEST(RegisterSettingTable, RecordsRunInOrderAndReadAfresh) {
  fake = {};
  fake.value[0x10] = 0x80;
  const REGISTER_SETTING table[] = {
      {0x10, RegisterOpOr, 0x01, 0x01, 0},
      {0x11, RegisterOpReplace, 0x00, 0x00, 0},
      {0x10, RegisterOpOr, 0x02, 0x02, 0},
  };
  EXPECT_EQ(ApplyRegisterSettings(table, REGISTER_SETTING_COUNT(table), fakeRead, fakeWrite), EFI_SUCCESS);
  EXPECT_EQ(fake.log, "r16 w16=81 r17 r16 w16=83 ");
}

}  // namespace
