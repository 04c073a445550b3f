/*
 * Loads a PE32+ boot-service driver into host memory the way a firmware loader would, ready for an
 * emulator to run. The constructor checks the headers, reserves one block for the whole image,
 * copies headers and sections into it, applies the base relocations, saves the writable sections
 * and finally sets page permissions. That order matters, because each step builds on the bytes the
 * previous one left. Input that fails a check raises ImageError, and no mapping is left behind.
 * restoreWritableSections() later copies the saved bytes back, which undoes what a run stored
 * there.
 */
#include "model/image_runner/pe_image.h"

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace model {

namespace {

constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint16_t kSubsystemBootServiceDriver = 11;
constexpr std::uint32_t kScnMemExecute = 0x20000000;
constexpr std::uint32_t kScnMemWrite = 0x80000000;
constexpr unsigned kBaseRelocationDirectory = 5;
constexpr unsigned kRelAbsolute = 0;  // padding
constexpr unsigned kRelDir64 = 10;
constexpr std::uint16_t kFileRelocsStripped = 0x0001;
// The 4 GiB the guest sees as the platform's physical address space.
constexpr std::uint64_t kPhysicalAddressSpaceEnd = 0x100000000;

// Rounds up to whole pages: 0 stays 0, and 1 byte takes one page.
std::uint64_t pageUp(std::uint64_t n) { return (n + PeImage::kPageSize - 1) / PeImage::kPageSize * PeImage::kPageSize; }

// Little-endian fields of the file, bounds-checked.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <typename T>
  T at(std::uint64_t offset) const {
    // The offset is tested first so that the subtraction cannot wrap; adding the size to a huge
    // offset could.
    if (offset > bytes_.size() || sizeof(T) > bytes_.size() - offset)
      throw ImageError(fmt::format("image truncated: {} bytes needed at offset {:#x}", sizeof(T), offset));
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

PeImage::PeImage(std::span<const std::uint8_t> file) {
  const Reader r(file);
  if (r.at<std::uint16_t>(0) != 0x5A4D) throw ImageError("not a PE image: no MZ signature");
  // The DOS header keeps the file offset of the PE signature at 0x3C, and the fields below are
  // found relative to it.
  const std::uint32_t pe = r.at<std::uint32_t>(0x3C);
  if (r.at<std::uint32_t>(pe) != 0x00004550) throw ImageError("not a PE image: no PE signature");
  const std::uint64_t coff = pe + 4;
  if (const auto machine = r.at<std::uint16_t>(coff); machine != kMachineAmd64)
    throw ImageError(fmt::format("machine {:#06x} is not AMD64", machine));
  const std::uint16_t sectionCount = r.at<std::uint16_t>(coff + 2);
  const std::uint16_t optionalSize = r.at<std::uint16_t>(coff + 16);
  const std::uint16_t characteristics = r.at<std::uint16_t>(coff + 18);
  const std::uint64_t opt = coff + 20;
  if (const auto magic = r.at<std::uint16_t>(opt); magic != kPe32PlusMagic)
    throw ImageError(fmt::format("optional header magic {:#x} is not PE32+ (0x20b)", magic));
  entryRva_ = r.at<std::uint32_t>(opt + 16);
  preferredBase_ = r.at<std::uint64_t>(opt + 24);
  // With page alignment each section has pages of its own, which protect() needs to set
  // permissions section by section.
  if (const auto alignment = r.at<std::uint32_t>(opt + 32); alignment != kPageSize)
    throw ImageError(fmt::format("section alignment {:#x} is not one page", alignment));
  const std::uint32_t imageSize = r.at<std::uint32_t>(opt + 56);
  const std::uint32_t headersFileSize = r.at<std::uint32_t>(opt + 60);
  if (const auto subsystem = r.at<std::uint16_t>(opt + 68); subsystem != kSubsystemBootServiceDriver)
    throw ImageError(fmt::format("subsystem {} is not an EFI boot-service driver (11)", subsystem));
  // The header may list fewer directories than the format defines. Without the relocation entry
  // both values stay zero, which counts as having no relocations.
  const std::uint32_t directoryCount = r.at<std::uint32_t>(opt + 108);
  std::uint32_t relocRva = 0, relocSize = 0;
  if (directoryCount > kBaseRelocationDirectory) {
    relocRva = r.at<std::uint32_t>(opt + 112 + 8 * kBaseRelocationDirectory);
    relocSize = r.at<std::uint32_t>(opt + 112 + 8 * kBaseRelocationDirectory + 4);
  }
  if (imageSize == 0 || headersFileSize > imageSize) throw ImageError("image size in the header is implausible");
  // Stops a huge size field before any memory is reserved for it.
  if (imageSize > kSizeCap)
    throw ImageError(fmt::format("SizeOfImage {:#x} is beyond the loader's cap of {} MiB", imageSize, kSizeCap >> 20));

  size_ = pageUp(imageSize);
  headersSize_ = pageUp(headersFileSize);
  // An image without base relocations runs only at its preferred base.
  const bool relocatable = relocSize != 0 && (characteristics & kFileRelocsStripped) == 0;
  // Such an image cannot be moved, and at this base its addresses would coincide with the physical
  // addresses the guest uses for the platform.
  if (!relocatable && preferredBase_ < kPhysicalAddressSpaceEnd)
    throw ImageError(fmt::format("the image has no base relocations and its preferred base {:#x} lies in the platform's "
                                 "physical address space",
                                 preferredBase_));
  // A relocatable image goes wherever the kernel finds room. A fixed one must get its preferred
  // base, and MAP_FIXED_NOREPLACE makes the call fail instead of replacing something the host has
  // mapped there. Anonymous memory starts as zeros, which the section copies below rely on.
  void *block = relocatable ? ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                            : ::mmap(reinterpret_cast<void *>(preferredBase_), size_, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (block != MAP_FAILED && !relocatable && block != reinterpret_cast<void *>(preferredBase_)) {
    ::munmap(block, size_);  // a kernel without MAP_FIXED_NOREPLACE takes it as a hint
    // Treats a block at the wrong address like a failed mapping, so both reach the same error.
    block = MAP_FAILED;
  }
  if (block == MAP_FAILED)
    throw ImageError(relocatable ? std::string("cannot reserve memory for the image")
                                 : fmt::format("the image has no base relocations and its preferred base {:#x} is "
                                               "taken on this host",
                                               preferredBase_));
  base_ = static_cast<std::uint8_t *>(block);
  // The destructor does not run for a constructor that throws, so the handler has to unmap the
  // block itself.
  try {
    if (headersFileSize > file.size()) throw ImageError("image truncated in its headers");
    std::memcpy(base_, file.data(), headersFileSize);
    // The section table follows the optional header, whose length is read from the file and not
    // assumed.
    const std::uint64_t table = opt + optionalSize;
    for (unsigned i = 0; i < sectionCount; i++) {
      const std::uint64_t h = table + 40ull * i;
      // The ninth byte stays zero, since a name of 8 characters has no terminator in the file.
      char name[9] = {};
      for (unsigned c = 0; c < 8; c++) name[c] = static_cast<char>(r.at<std::uint8_t>(h + c));
      const auto virtualSize = r.at<std::uint32_t>(h + 8);
      const auto rva = r.at<std::uint32_t>(h + 12);
      const auto rawSize = r.at<std::uint32_t>(h + 16);
      const auto rawOffset = r.at<std::uint32_t>(h + 20);
      const auto flags = r.at<std::uint32_t>(h + 36);
      if (std::max(virtualSize, rawSize) > kSizeCap)
        throw ImageError(fmt::format("section {} of {:#x} bytes is beyond the loader's cap of {} MiB", name,
                                     std::max(virtualSize, rawSize), kSizeCap >> 20));
      // Either size may be the larger one, and the pages are reserved for whichever is.
      const std::uint64_t inMemory = pageUp(std::max(virtualSize, rawSize));
      if (!sections_.empty() && rva < sections_.back().rva)
        throw ImageError(fmt::format("section {} at RVA {:#x} comes after section {} at RVA {:#x}: out of order", name,
                                     rva, sections_.back().name, sections_.back().rva));
      // Sections are in ascending order by the check above, so comparing with the previous one is
      // enough to rule out any overlap.
      if (!sections_.empty() && rva < sections_.back().rva + sections_.back().size)
        throw ImageError(fmt::format("section {} at RVA {:#x} overlaps section {} (RVA {:#x}..{:#x})", name, rva,
                                     sections_.back().name, sections_.back().rva,
                                     sections_.back().rva + sections_.back().size));
      // Permissions apply to whole pages, so a section may share none with the headers or run past
      // the reserved block.
      if (rva % kPageSize != 0 || rva < headersSize_ || rva + inMemory > size_)
        throw ImageError(fmt::format("section {} at RVA {:#x} does not lie on its own pages in the image", name, rva));
      // With 0x200 bytes in the file and a virtual size of 0x10, only 0x10 are copied, as the rest
      // is file padding. With a virtual size of 0x3000 all 0x200 are copied and the remainder
      // reads as zero.
      const std::uint32_t copied = std::min(rawSize, virtualSize);
      if (rawOffset > file.size() || copied > file.size() - rawOffset)
        throw ImageError(fmt::format("section {} lies beyond the end of the file", name));
      std::memcpy(base_ + rva, file.data() + rawOffset, copied);  // the rest stays zero
      sections_.push_back({name, rva, static_cast<std::uint32_t>(inMemory), (flags & kScnMemWrite) != 0,
                           (flags & kScnMemExecute) != 0, rawOffset, copied});
    }
    if (entryRva_ < headersSize_ || entryRva_ >= size_) throw ImageError("entry point outside the image");
    // Must come after all sections are in place and before the two steps below: the saved copies
    // need the relocated pointers, and after protect() the read-only sections can no longer be
    // written.
    applyRelocations(relocRva, relocSize);
    for (const auto &s : sections_)
      if (s.writable) loadValues_.push_back({s, std::vector<std::uint8_t>(base_ + s.rva, base_ + s.rva + s.size)});
    protect();
  } catch (...) {
    ::munmap(base_, size_);
    throw;
  }
}

PeImage::~PeImage() { ::munmap(base_, size_); }

void PeImage::applyRelocations(std::uint32_t rva, std::uint32_t size) {
  // Unsigned arithmetic also handles a load address below the preferred one. For preferred base
  // 0x140000000 and load address 0x180000000 the delta is 0x40000000, and a stored 0x140007800
  // becomes 0x180007800.
  const std::uint64_t delta = address() - preferredBase_;
  if (size == 0) return;
  if (rva > size_ || size > size_ - rva) throw ImageError("base relocations outside the image");
  const Reader r({base_, size_});
  std::uint64_t at = rva;
  while (at + 8 <= rva + size) {
    const auto page = r.at<std::uint32_t>(at);
    const auto blockSize = r.at<std::uint32_t>(at + 4);
    // A block is at least its 8-byte header. The check also keeps the loop moving, as a block size
    // of zero would never advance it.
    if (blockSize < 8 || at + blockSize > rva + size) throw ImageError("malformed base relocation block");
    for (std::uint64_t e = at + 8; e + 2 <= at + blockSize; e += 2) {
      const auto entry = r.at<std::uint16_t>(e);
      // The top 4 bits are the type and the low 12 the offset in the page: entry 0xA123 in the
      // block for page 0x2000 is type 10 at RVA 0x2123.
      const unsigned type = entry >> 12;
      const std::uint64_t target = page + (entry & 0xFFF);
      if (type == kRelAbsolute) continue;
      if (type != kRelDir64) throw ImageError(fmt::format("base relocation of type {} at RVA {:#x} is not DIR64", type, target));
      if (target + 8 > size_) throw ImageError("base relocation outside the image");
      std::uint64_t value;
      std::memcpy(&value, base_ + target, 8);
      value += delta;
      std::memcpy(base_ + target, &value, 8);
    }
    at += blockSize;
  }
}

// Headers and read-only sections become read-only on the host as well, so
// that the emulator's mapping of them never grants more than the host has.
void PeImage::protect() {
  ::mprotect(base_, headersSize_, PROT_READ);
  // No page becomes executable on the host, not even those of code sections.
  for (const auto &s : sections_)
    if (!s.writable) ::mprotect(base_ + s.rva, s.size, PROT_READ);
}

// Only bytes that came from the file have an offset. For a section at RVA 0x1000 stored at 0x400,
// RVA 0x1010 gives 0x410, while headers, zero fill and gaps give nothing.
std::optional<std::size_t> PeImage::fileOffsetOf(std::uint32_t rva) const {
  for (const auto &s : sections_)
    if (rva >= s.rva && rva - s.rva < s.fileSize) return s.fileOffset + (rva - s.rva);
  return std::nullopt;
}

// The copies were taken after relocation, so pointers in them already fit the current base and
// need no second pass.
void PeImage::restoreWritableSections() {
  for (const auto &[section, bytes] : loadValues_) std::memcpy(base_ + section.rva, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> readImageFile(const std::string &path) {
  // Binary mode keeps the bytes as they are, since the headers refer to exact file offsets.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImageError(fmt::format("cannot read the image {}", path));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace model
