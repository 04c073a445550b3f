// The firmware image the firmware preset built, with its map, loaded once
// per test program.
#pragma once
#include "model/image_runner/image_driver.h"

namespace testing_support {

inline const model::ShippedImage &shippedImage() {
  static const model::ShippedImage image = model::ShippedImage::load(FIRMWARE_IMAGE);
  return image;
}

}  // namespace testing_support
