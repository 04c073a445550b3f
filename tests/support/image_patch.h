// The shipped image changed by hand, as a test plants a fault in it: the
// file offsets of a function's code, a byte pattern found there, a copy with
// bytes overwritten, and the copy written out beside the original map.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "model/image_runner/image_driver.h"

namespace testing_support {

// The file offsets [begin, end) of the function `name` of `object` ("variant0.cpp.obj").
inline std::pair<std::size_t, std::size_t> functionInFile(const model::ShippedImage &shipped, const std::string &name,
                                                          const std::string &object) {
  const model::PeImage loaded(shipped.bytes);
  for (const auto &[begin, end] : shipped.symbols.extentsOf(name)) {
    if (shipped.symbols.nearest(begin)->object != object) continue;
    const auto offset = loaded.fileOffsetOf(begin);
    if (offset) return {*offset, *offset + (end - begin)};
  }
  ADD_FAILURE() << name << " of " << object << " is not in the image";
  return {0, 0};
}

// The file offset of the first occurrence of `pattern` in [range.first, range.second).
inline std::optional<std::size_t> find(const model::ShippedImage &shipped, std::pair<std::size_t, std::size_t> range,
                                       const std::vector<std::uint8_t> &pattern) {
  const auto begin = shipped.bytes.begin() + static_cast<std::ptrdiff_t>(range.first);
  const auto end = shipped.bytes.begin() + static_cast<std::ptrdiff_t>(range.second);
  const auto at = std::search(begin, end, pattern.begin(), pattern.end());
  if (at == end) return std::nullopt;
  return static_cast<std::size_t>(at - shipped.bytes.begin());
}

inline model::ShippedImage patched(const model::ShippedImage &shipped, std::size_t offset,
                                   const std::vector<std::uint8_t> &bytes) {
  model::ShippedImage copy{shipped.bytes, shipped.symbols};
  std::copy(bytes.begin(), bytes.end(), copy.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return copy;
}

// Writes the image to `path` and the map of the image at `originalPath` beside it.
inline std::string writeImage(const model::ShippedImage &image, const std::filesystem::path &path,
                              const std::string &originalPath) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.bytes.data()),
                                              static_cast<std::streamsize>(image.bytes.size()));
  std::filesystem::copy_file(originalPath + ".map", path.string() + ".map",
                             std::filesystem::copy_options::overwrite_existing);
  return path.string();
}

}  // namespace testing_support
