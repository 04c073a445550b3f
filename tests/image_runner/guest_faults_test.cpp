// What the image runner does when the image misbehaves: each of a wild
// access, a CPU exception and a call to a host address that is no firmware
// service ends the run with a GuestFault that names the guest RIP, its
// symbol and the access, and the host process carries on untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "model/image_runner/image_driver.h"
#include "model/scenario/scenario_pmic_calls.h"
#include "tests/support/image_slot.h"
#include "tests/support/shipped_image.h"

namespace {

using model::GuestFault;

using testing_support::shippedImage;
using testing_support::slotFunction;

// The message of the GuestFault that `run` throws; fails the test when none is thrown.
template <typename Run>
std::string faultOf(Run run) {
  try {
    run();
  } catch (const GuestFault &fault) {
    return fault.what();
  }
  ADD_FAILURE() << "the run ended without a GuestFault";
  return {};
}

class WildStore : public ::testing::Test {
 protected:
  model::Platform platform;
  model::ImageDriver driver{shippedImage(), platform};
  void SetUp() override { ASSERT_EQ(driver.boot(), EFI_SUCCESS); }
  // GetEventsA stores the event byte through its out-parameter, which is
  // made to point at `address`.
  std::string faultOfGetEventsAInto(std::uint64_t address) {
    const std::uint64_t arguments[] = {address};
    return faultOf([&] { driver.cpu().call(slotFunction(driver, "GetEventsA"), arguments); });
  }
};

TEST_F(WildStore, ThroughAHostPointerFaultsAndLeavesHostMemoryAlone) {
  volatile std::uint8_t hostByte = 0x5A;
  const auto address = reinterpret_cast<std::uint64_t>(&hostByte);
  const std::string fault = faultOfGetEventsAInto(address);
  EXPECT_NE(fault.find(fmt::format("a 1-byte write to unmapped memory at {:#x}", address)), std::string::npos) << fault;
  EXPECT_NE(fault.find(": GetEventsA+0x"), std::string::npos) << fault;
  EXPECT_NE(fault.find("(variant0.cpp.obj)"), std::string::npos) << fault;
  EXPECT_EQ(hostByte, 0x5A);
}

TEST_F(WildStore, IntoADeviceWindowFromOutsideThePrimitivesNeverReachesTheDevice) {
  constexpr std::uint64_t kPmTimerBlock = 0xFED03000;
  const std::size_t recordsBefore = platform.trace().records().size();
  const std::string fault = faultOfGetEventsAInto(kPmTimerBlock);
  EXPECT_NE(fault.find("a wild 1-byte write of 0x"), std::string::npos) << fault;
  EXPECT_NE(fault.find(fmt::format("at {:#x}: no hardware primitive made it", kPmTimerBlock)), std::string::npos) << fault;
  EXPECT_NE(fault.find(": GetEventsA+0x"), std::string::npos) << fault;
  for (std::size_t i = recordsBefore; i < platform.trace().records().size(); i++) {
    const auto *access = std::get_if<model::PrimitiveAccess>(&platform.trace().records()[i].event);
    EXPECT_FALSE(access && access->address == kPmTimerBlock) << "the store reached the address map";
  }
}

TEST(ImageRunnerFaults, AnInvalidInstructionStopsTheRunAtItsAddress) {
  const model::ShippedImage &original = shippedImage();
  const model::PeImage loaded(original.bytes);
  const auto entry = loaded.fileOffsetOf(static_cast<std::uint32_t>(loaded.entryPoint() - loaded.address()));
  ASSERT_TRUE(entry);
  model::ShippedImage broken{original.bytes, original.symbols};
  broken.bytes[*entry] = 0x0F;  // UD2
  broken.bytes[*entry + 1] = 0x0B;
  model::Platform platform;
  model::ImageDriver driver(broken, platform);
  const std::string fault = faultOf([&] { driver.boot(); });
  EXPECT_NE(fault.find("#UD invalid opcode"), std::string::npos) << fault;
  EXPECT_NE(fault.find(": DriverEntryPoint+0x0 "), std::string::npos) << fault;
}

// Writable guest memory holds data only: a jump into it stops at its first
// byte, whichever block it lies in.
TEST(ImageRunnerFaults, CodeInWritableGuestMemoryNeverRuns) {
  model::Platform platform;
  model::ImageDriver driver(shippedImage(), platform);
  ASSERT_EQ(driver.boot(), EFI_SUCCESS);
  const std::pair<const char *, std::uint64_t> blocks[] = {
      {"the scratch area", reinterpret_cast<std::uint64_t>(driver.cpu().scratch().data()) + 64},
      {"the firmware arena", reinterpret_cast<std::uint64_t>(platform.arena().base()) + 64},
      {"the image's .data", driver.image().address() + *shippedImage().symbols.rvaOf("mPmicBusSemaphoreNeeded")},
  };
  for (const auto &[name, address] : blocks) {
    SCOPED_TRACE(name);
    const std::uint8_t ret = 0xC3;
    std::memcpy(reinterpret_cast<void *>(address), &ret, 1);
    const std::string fault = faultOf([&, address = address] { driver.cpu().call(address, {}); });
    EXPECT_NE(fault.find(fmt::format("instruction fetch from non-executable memory at {:#x}", address)), std::string::npos)
        << fault;
  }
}

bool hostFunctionRan = false;
EFI_STATUS EFIAPI notAFirmwareService(const EFI_GUID *, VOID *, VOID **) {
  hostFunctionRan = true;
  return EFI_SUCCESS;
}

TEST(ImageRunnerFaults, ACallToAHostAddressThatIsNoServiceIsRefused) {
  model::Platform platform;
  model::ImageDriver driver(shippedImage(), platform);
  // Set after the runner took the services it may call.
  platform.firmware().systemTable()->BootServices->LocateProtocol = notAFirmwareService;
  const std::string fault = faultOf([&] { driver.boot(); });
  EXPECT_NE(fault.find(fmt::format("a call to {:#x}, which is no firmware service",
                                   reinterpret_cast<std::uint64_t>(&notAFirmwareService))),
            std::string::npos)
      << fault;
  EXPECT_NE(fault.find("called from guest RIP 0x"), std::string::npos) << fault;
  EXPECT_FALSE(hostFunctionRan);
}

}  // namespace
