// The shipped image as the driver under test: its PE32+ bytes loaded and run
// under CPU emulation on a platform of the model, booted through its entry
// point and driven through the mPmicOps table it selected, with the
// out-parameters of each call in guest memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/driver_under_test.h"
#include "model/image_runner/guest_cpu.h"
#include "model/image_runner/link_map.h"
#include "model/image_runner/pe_image.h"

namespace model {

// The image file and the map its linker wrote beside it (FILE.map).
struct ShippedImage {
  std::vector<std::uint8_t> bytes;
  LinkMap symbols;

  static ShippedImage load(const std::string &imagePath);
};

class ImageDriver final : public DriverUnderTest {
 public:
  // Loads its own copy of the image; `shipped` and `platform` must outlive it.
  ImageDriver(const ShippedImage &shipped, Platform &platform);

  EFI_STATUS boot() override;
  [[nodiscard]] const PMIC_OPS *pmicOps() const override;
  PmicOutcome callPmic(const PmicCallRequest &call) override;

  [[nodiscard]] const GuestCpu &cpu() const { return cpu_; }
  GuestCpu &cpu() { return cpu_; }
  [[nodiscard]] const PeImage &image() const { return image_; }

 private:
  Platform &platform_;
  PeImage image_;
  GuestCpu cpu_;
  std::uint64_t pmicOpsAddress_;
};

}  // namespace model
