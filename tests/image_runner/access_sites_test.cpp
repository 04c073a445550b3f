// Where the image's hardware accesses come from, as the trace records them:
// each access at the one instruction of a hardware primitive that makes it,
// called from the driver's code. The runner learns the instruction from the
// start of the primitive's block, with no hook on each instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "model/image_runner/image_driver.h"
#include "model/image_runner/primitive_sites.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "tests/support/image_patch.h"
#include "tests/support/image_slot.h"
#include "tests/support/shipped_image.h"

namespace {

using model::AccessKind;
using testing_support::shippedImage;
using testing_support::slotFunction;

// The instruction that makes each kind of access, by its first opcode byte:
// mov al,[m]; movzx eax,word [m]; mov eax,[m]; mov [m],e?x; in eax,dx; out dx,al.
const std::map<std::pair<AccessKind, unsigned>, std::uint8_t> kAccessOpcode = {
    {{AccessKind::MmioRead, 8}, 0x8A}, {{AccessKind::MmioRead, 16}, 0x0F}, {{AccessKind::MmioRead, 32}, 0x8B},
    {{AccessKind::MmioWrite, 32}, 0x89}, {{AccessKind::PortIn, 32}, 0xED},  {{AccessKind::PortOut, 8}, 0xEE},
};

TEST(ImageAccessSites, EachAccessIsRecordedAtItsPrimitivesAccessInstructionAndItsCaller) {
  model::Platform platform;
  model::ImageDriver driver(shippedImage(), platform);
  ASSERT_EQ(driver.boot(), EFI_SUCCESS);
  // A register read: the I2C engine's MMIO, the PM timer of its waits.
  const std::uint64_t arguments[] = {0x00};
  driver.cpu().call(slotFunction(driver, "ReadRegister"), arguments);

  std::set<std::pair<AccessKind, unsigned>> seen;
  const auto &records = platform.trace().records();
  for (std::size_t i = 0; i < records.size(); i++) {
    const auto *access = std::get_if<model::PrimitiveAccess>(&records[i].event);
    if (access == nullptr) continue;
    SCOPED_TRACE("trace record " + std::to_string(i) + ": " + driver.cpu().describeRecord(i));
    const auto rip = driver.cpu().ripOf(i);
    ASSERT_TRUE(rip);
    ASSERT_TRUE(driver.image().contains(*rip));
    const auto opcode = kAccessOpcode.find({access->kind, access->width});
    ASSERT_NE(opcode, kAccessOpcode.end());
    EXPECT_EQ(*reinterpret_cast<const std::uint8_t *>(*rip), opcode->second);
    // The caller is the driver's code, not a primitive.
    const std::string site = driver.cpu().describeRecord(i);
    const auto calledFrom = site.find(", called from 0x");
    ASSERT_NE(calledFrom, std::string::npos);
    for (const char *primitive : {"ReadMmio", "WriteMmio", "ReadPort", "WritePort", "outside the image"})
      EXPECT_EQ(site.find(primitive, calledFrom), std::string::npos);
    seen.insert({access->kind, access->width});
  }
  // The run made port reads and MMIO reads and writes: the cases above ran.
  EXPECT_TRUE(seen.count({AccessKind::PortIn, 32}));
  EXPECT_TRUE(seen.count({AccessKind::MmioRead, 32}));
  EXPECT_TRUE(seen.count({AccessKind::MmioWrite, 32}));
}

// The access is the instruction that reaches the hardware, not the first
// one that touches memory: a primitive that stores to its stack first
// (as unoptimised code spills an argument) makes its access after that.
TEST(ImageAccessSites, AStoreToTheStackBeforeTheAccessIsNoAccess) {
  const auto &original = shippedImage();
  const auto readPort = testing_support::functionInFile(original, "ReadPort32", "hardware_access_direct.cpp.obj");
  // mov [rsp], ecx; in eax, dx; ret (over the first byte of the next function)
  const auto spilling = testing_support::patched(original, readPort.first, {0x89, 0x0C, 0x24, 0xED, 0xC3});
  const model::PeImage image(spilling.bytes);
  const std::uint64_t entry = image.address() + *spilling.symbols.rvaOf("ReadPort32");
  const auto sites = model::primitiveSites(image, spilling.symbols);
  const auto site = std::find_if(sites.begin(), sites.end(), [&](const auto &s) { return s.begin == entry; });
  ASSERT_NE(site, sites.end());
  EXPECT_EQ(site->access, entry + 3);
}

}  // namespace
