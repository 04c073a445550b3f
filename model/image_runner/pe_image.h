// A PE32+ boot-service driver loaded for execution on the host: headers
// checked, sections placed page-aligned in one block (the zero-filled tail of
// each section included), base relocations applied for the block's own
// address. A guest address in the image is then the host address of the same
// byte, so the image can be mapped into a CPU emulator at that address.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace model {

class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ImageSection {
  std::string name;
  std::uint32_t rva;
  std::uint32_t size;  // in memory, rounded up to whole pages
  bool writable;
  bool executable;
  std::uint32_t fileOffset;  // of its bytes in the file
  std::uint32_t fileSize;    // bytes the file holds for it
};

class PeImage {
 public:
  static constexpr std::uint64_t kPageSize = 4096;
  // The largest image, and section, the loader takes: the driver is some
  // 20 KiB, and a header claiming gigabytes would cost that much host memory.
  static constexpr std::uint64_t kSizeCap = 16 << 20;

  // Refuses anything but an AMD64 PE32+ EFI boot-service driver whose
  // relocations are all DIR64 (or padding), with an ImageError saying why;
  // so too sections out of order or overlapping, and an image or a section
  // beyond kSizeCap. An image without base relocations is loaded at its
  // preferred base, or refused when that is taken or lies below 4 GiB.
  explicit PeImage(std::span<const std::uint8_t> file);
  ~PeImage();
  PeImage(const PeImage &) = delete;
  PeImage &operator=(const PeImage &) = delete;

  [[nodiscard]] std::uint8_t *base() const { return base_; }
  [[nodiscard]] std::uint64_t address() const { return reinterpret_cast<std::uint64_t>(base_); }
  [[nodiscard]] std::uint64_t size() const { return size_; }
  [[nodiscard]] std::uint64_t preferredBase() const { return preferredBase_; }
  [[nodiscard]] std::uint64_t entryPoint() const { return address() + entryRva_; }
  [[nodiscard]] std::uint64_t headersSize() const { return headersSize_; }  // whole pages
  [[nodiscard]] const std::vector<ImageSection> &sections() const { return sections_; }
  [[nodiscard]] bool contains(std::uint64_t address) const { return address - this->address() < size_; }

  // Where the byte at `rva` lies in the image file; nothing when the file
  // holds no byte for it (headers excepted).
  [[nodiscard]] std::optional<std::size_t> fileOffsetOf(std::uint32_t rva) const;

  // Puts every writable section back to its load value: module globals as
  // the image file has them, relocated.
  void restoreWritableSections();

 private:
  void applyRelocations(std::uint32_t rva, std::uint32_t size);
  void protect();

  std::uint8_t *base_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t preferredBase_ = 0;
  std::uint32_t entryRva_ = 0;
  std::uint64_t headersSize_ = 0;
  std::vector<ImageSection> sections_;
  std::vector<std::pair<ImageSection, std::vector<std::uint8_t>>> loadValues_;  // of the writable sections
};

// Reads a whole file; ImageError when it cannot.
std::vector<std::uint8_t> readImageFile(const std::string &path);

}  // namespace model
