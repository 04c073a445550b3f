// Every pointer the image hands to the host is checked before the host uses
// it: the arguments of firmware services (buffers for their whole length,
// names up to their terminator, out-pointers), mPmicOps and its slots, and
// the out-parameters of a PMIC call, which lie between guard bytes. A bad one
// stops the run with "image run stopped:", naming the service or slot, the
// argument, the address and the guest code behind it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/image_runner/image_driver.h"
#include "model/scenario/scenario_json.h"
#include "tests/support/image_patch.h"
#include "tests/support/shipped_image.h"

namespace {

using testing_support::shippedImage;

// The wrappers of the services (ReadVariable, ...) jump to the service, so
// the call site a refusal names is their caller's: here, the test itself.
template <typename Run>
std::string faultOf(Run run) {
  try {
    run();
  } catch (const model::GuestFault &fault) {
    return fault.what();
  }
  ADD_FAILURE() << "the run ended without a GuestFault";
  return {};
}

// A booted image and guest memory to build arguments in: the last page of
// the scratch area, whose end is the end of guest memory there.
class ServiceArgumentsFixture : public ::testing::Test {
 protected:
  model::Platform platform;
  model::ImageDriver driver{shippedImage(), platform};
  std::span<std::uint8_t> page;

  void SetUp() override {
    ASSERT_EQ(driver.boot(), EFI_SUCCESS);
    page = driver.cpu().scratch().last(4096);
  }
  std::uint64_t at(std::size_t offset) const { return reinterpret_cast<std::uint64_t>(page.data() + offset); }
  std::uint64_t name(std::size_t offset, const std::u16string &text) {
    std::memcpy(page.data() + offset, text.c_str(), 2 * (text.size() + 1));
    return at(offset);
  }
  std::uint64_t function(const char *symbol) const {
    return driver.image().address() + *shippedImage().symbols.rvaOf(symbol);
  }
  std::uint64_t imageText() const { return function("DriverEntryPoint"); }
  std::string faultOfCall(const char *symbol, std::vector<std::uint64_t> arguments) {
    return faultOf([&] { driver.cpu().call(function(symbol), arguments); });
  }
};

constexpr std::uint64_t kUnmapped = 0x00007A0000000000;

TEST_F(ServiceArgumentsFixture, AVariableBufferOutsideGuestMemoryIsRefusedForItsWholeLength) {
  const std::uint64_t setup = name(0, u"Setup");
  const std::uint64_t guid = at(64);  // any 16 bytes
  const std::uint64_t dataSize = at(128);
  const UINTN size = 616;
  std::memcpy(page.data() + 128, &size, sizeof size);
  struct Case {
    const char *what;
    std::uint64_t data;
    std::string expected;
  };
  const Case cases[] = {
      {"wild", kUnmapped, fmt::format("GetVariable given a bad Data (argument 5) {:#x}: written of 616 bytes: {:#x} lies "
                                      "in no guest memory", kUnmapped, kUnmapped)},
      {"running off the scratch area", at(4096 - 16),
       fmt::format("written of 616 bytes: its 616 bytes run out of the scratch area at {:#x}", at(4096))},
      {"in the image's code", imageText(), "which is read-only"},
  };
  const std::size_t callsBefore = platform.trace().all<model::FirmwareCall>().size();
  for (const auto &c : cases) {
    const std::string fault = faultOfCall("ReadVariable", {setup, guid, dataSize, c.data});
    EXPECT_NE(fault.find("image run stopped: "), std::string::npos) << c.what << ": " << fault;
    EXPECT_NE(fault.find(c.expected), std::string::npos) << c.what << ": " << fault;
    EXPECT_NE(fault.find("called from guest RIP 0x"), std::string::npos) << c.what << ": " << fault;
  }
  EXPECT_EQ(platform.trace().all<model::FirmwareCall>().size(), callsBefore) << "a refused call reached the firmware";
}

TEST_F(ServiceArgumentsFixture, AVariableNameIsReadUpToItsTerminatorWithinGuestMemoryAndABound) {
  const std::uint64_t guid = at(0);
  // 100 CHAR16 'A' up to the very end of the scratch area, without a terminator.
  for (std::size_t i = 4096 - 200; i < 4096; i++) page[i] = (i % 2 == 0) ? 'A' : 0;
  const std::string unterminated = faultOfCall("WriteVariable", {at(4096 - 200), guid, 1, guid});
  EXPECT_NE(unterminated.find(fmt::format("SetVariable given a bad VariableName (argument 1) {:#x}: no terminator before "
                                          "the scratch area ends at {:#x}", at(4096 - 200), at(4096))),
            std::string::npos)
      << unterminated;

  // A name longer than the bound, in the middle of the scratch area.
  auto scratch = driver.cpu().scratch();
  for (std::size_t i = 0; i < 4 * model::kVariableNameBound; i += 2) scratch[i] = 'B', scratch[i + 1] = 0;
  scratch[4 * model::kVariableNameBound] = 0, scratch[4 * model::kVariableNameBound + 1] = 0;
  const std::string tooLong = faultOfCall("WriteVariable", {reinterpret_cast<std::uint64_t>(scratch.data()), guid, 1, guid});
  EXPECT_NE(tooLong.find(fmt::format("no terminator within {} characters", model::kVariableNameBound)), std::string::npos)
      << tooLong;
}

TEST_F(ServiceArgumentsFixture, AWildOutPointerOfLocateProtocolIsRefusedBeforeTheFirmwareStoresThroughIt) {
  const std::uint64_t guid = at(0);
  struct Case {
    const char *what;
    std::uint64_t interface;
    std::string expected;
  };
  volatile std::uint64_t hostWord = 0x5A5A;
  const Case cases[] = {
      {"host memory", reinterpret_cast<std::uint64_t>(&hostWord), "lies in no guest memory"},
      {"the image's code", imageText(), "lies in the image's .text, which is read-only"},
      {"a device window", 0xFED03000, "lies in no guest memory"},
  };
  for (const auto &c : cases) {
    const std::string fault = faultOfCall("LocateFirmwareProtocol", {guid, c.interface});
    EXPECT_NE(fault.find(fmt::format("LocateProtocol given a bad Interface (argument 3) {:#x}: written of 8 bytes: ",
                                     c.interface)),
              std::string::npos)
        << c.what << ": " << fault;
    EXPECT_NE(fault.find(c.expected), std::string::npos) << c.what << ": " << fault;
    EXPECT_NE(fault.find("called from guest RIP 0x"), std::string::npos) << c.what << ": " << fault;
  }
  EXPECT_EQ(hostWord, 0x5A5Au);
}

// mPmicOps as the boot left it, overwritten.
void setPmicOps(model::ImageDriver &driver, std::uint64_t value) {
  const auto rva = *shippedImage().symbols.rvaOf("mPmicOps");
  std::memcpy(reinterpret_cast<void *>(driver.image().address() + rva), &value, sizeof value);
}

model::PmicCallRequest firstCall(const model::ScenarioDocument &document) {
  return std::get<model::PmicCallRequest>(document.pmicCalls.front());
}

TEST_F(ServiceArgumentsFixture, AWildMPmicOpsStopsTheRunBeforeTheHostReadsTheTable) {
  setPmicOps(driver, kUnmapped);
  const std::string fault = faultOf([&] { (void)driver.pmicOps(); });
  EXPECT_NE(fault.find(fmt::format("image run stopped: mPmicOps holds {:#x}, where no", kUnmapped)), std::string::npos)
      << fault;
  EXPECT_NE(fault.find("(module_globals.cpp.obj)"), std::string::npos) << fault;
}

TEST_F(ServiceArgumentsFixture, ASlotOfMPmicOpsOutsideTheImagesCodeIsNeverCalled) {
  // The image's headers: inside the image, but their words are no code.
  setPmicOps(driver, driver.image().address());
  const auto document = model::parseScenario(R"({"pmic_calls": ["GetDeviceId"]})");
  const std::string fault = faultOf([&] { driver.callPmic(firstCall(document)); });
  EXPECT_NE(fault.find("image run stopped: slot GetDeviceId (offset 0x"), std::string::npos) << fault;
  EXPECT_NE(fault.find("which is no code of the image"), std::string::npos) << fault;
}

TEST(OutParameterGuards, AFourByteStoreIntoAUint8OutParameterStopsTheRun) {
  const model::ShippedImage &original = shippedImage();
  const auto getEventsA = testing_support::functionInFile(original, "GetEventsA", "variant0.cpp.obj");
  const auto store = testing_support::find(original, getEventsA, {0x88, 0x06});  // mov byte [rsi], al
  ASSERT_TRUE(store) << "GetEventsA no longer stores its event byte with mov [rsi], al";
  const model::ShippedImage wide = testing_support::patched(original, *store, {0x89, 0x06});  // mov dword [rsi], eax

  const auto document = model::parseScenario(R"({"pmic_calls": ["GetEventsA"]})");
  model::Platform platform(document.scenario);
  model::ImageDriver driver(wide, platform);
  ASSERT_EQ(driver.boot(), EFI_SUCCESS);
  const std::string fault = faultOf([&] { driver.callPmic(firstCall(document)); });
  EXPECT_NE(fault.find("image run stopped: GetEventsA stored outside its 1-byte out-parameter events at 0x"),
            std::string::npos)
      << fault;
  EXPECT_NE(fault.find("(+1) is 0x00"), std::string::npos) << fault;
  EXPECT_NE(fault.find("GetEventsA+0x0 (variant0.cpp.obj)"), std::string::npos) << fault;
}

}  // namespace
