// Size of a PE32+ image as firmware stores it: the file, each section (in the
// file and in memory), the alignments, the base relocations it carries, and
// the file compressed with xz as a firmware volume would hold it.
#include <fmt/core.h>
#include <lzma.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One section header reduced to what the report and the address lookup need. main fills it by
// position, so the order of the fields must match the order of its reads.
struct Section {
  std::string name;
  std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
};

// Reads a field through memcpy because file offsets need not be aligned for T. The bytes are taken
// in host order, so the little-endian fields come out right only on a little-endian host.
template <typename T>
T at(const Bytes &image, std::size_t offset) {
  if (offset + sizeof(T) > image.size()) throw std::runtime_error("truncated image");
  T value;
  std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

// The file offset of an address inside one of the sections.
std::size_t fileOffset(const std::vector<Section> &sections, std::uint32_t rva) {
  // The lower bound is tested first so that the unsigned subtraction cannot wrap. The limit is
  // rawSize because memory beyond it has no bytes in the file. With virtualAddress 0x1000 and
  // rawOffset 0x400, address 0x1010 gives 0x410.
  for (const auto &s : sections)
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) return s.rawOffset + (rva - s.virtualAddress);
  throw std::runtime_error(fmt::format("address 0x{:X} is in no section", rva));
}

// Entries of each kind in the base relocation blocks: index 10 is DIR64,
// index 0 the padding entries that align a block.
std::vector<unsigned> relocationKinds(const Bytes &image, const std::vector<Section> &sections, std::uint32_t rva,
                                      std::uint32_t size) {
  std::vector<unsigned> kinds(16);
  // An image without relocations may carry address 0 here, which the section lookup could reject.
  if (size == 0) return kinds;
  const std::size_t begin = fileOffset(sections, rva);
  for (std::size_t block = begin; block + 8 <= begin + size;) {
    const auto blockSize = at<std::uint32_t>(image, block + 4);
    // The size counts the 8-byte block header, and a size of 0 would keep the outer loop on the
    // same block forever.
    if (blockSize < 8) throw std::runtime_error("malformed base relocation block");
    // Each entry is 16 bits with its kind in the top four, so 0xA123 counts under 10. A block of
    // 12 bytes holds two entries.
    for (std::size_t entry = block + 8; entry + 2 <= block + blockSize; entry += 2)
      kinds[at<std::uint16_t>(image, entry) >> 12]++;
    block += blockSize;
  }
  return kinds;
}

std::size_t xzSize(const Bytes &data) {
  // The bound covers incompressible data, so a single encoding call is enough.
  std::vector<std::uint8_t> out(lzma_stream_buffer_bound(data.size()));
  std::size_t written = 0;
  if (lzma_easy_buffer_encode(9 | LZMA_PRESET_EXTREME, LZMA_CHECK_CRC32, nullptr, data.data(), data.size(),
                              out.data(), &written, out.size()) != LZMA_OK)
    throw std::runtime_error("xz compression failed");
  return written;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 2) {
    fmt::print(stderr, "usage: image_size [IMAGE]   (default build/bin/PlatformTablesDxe.efi)\n");
    return 2;
  }
  const std::string file = argc > 1 ? argv[1] : "build/bin/PlatformTablesDxe.efi";
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the image");
    const Bytes image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto pe = at<std::uint32_t>(image, 0x3C);
    // The offsets used below, such as 112 for the data directories, hold only for the PE32+
    // layout, so the magic is checked first.
    if (at<std::uint32_t>(image, pe) != 0x00004550 || at<std::uint16_t>(image, pe + 24) != 0x20B)
      throw std::runtime_error("not a PE32+ image");
    const auto sectionCount = at<std::uint16_t>(image, pe + 6);
    const std::size_t optional = pe + 24;
    // The section table follows the optional header, whose stored size is used because it varies
    // with the number of data directories.
    const std::size_t headers = optional + at<std::uint16_t>(image, pe + 20);
    std::vector<Section> sections;
    for (unsigned i = 0; i < sectionCount; i++) {
      const std::size_t h = headers + 40 * i;
      // The ninth byte stays zero and ends a name that fills all eight.
      char name[9] = {};
      std::memcpy(name, image.data() + h, 8);
      sections.push_back({name, at<std::uint32_t>(image, h + 8), at<std::uint32_t>(image, h + 12),
                          at<std::uint32_t>(image, h + 16), at<std::uint32_t>(image, h + 20)});
    }

    fmt::print("{}: {} bytes, xz -9e {} bytes\n", file, image.size(), xzSize(image));
    fmt::print("section alignment {}, file alignment {}, headers {} bytes, image in memory {} bytes\n",
               at<std::uint32_t>(image, optional + 32), at<std::uint32_t>(image, optional + 36),
               at<std::uint32_t>(image, optional + 60), at<std::uint32_t>(image, optional + 56));
    fmt::print("\n{:<8} {:>10} {:>10}\n", "section", "in file", "in memory");
    for (const auto &s : sections) fmt::print("{:<8} {:>10} {:>10}\n", s.name, s.rawSize, s.virtualSize);
    // Data directory 5: the base relocation table.
    const auto kinds = relocationKinds(image, sections, at<std::uint32_t>(image, optional + 112 + 5 * 8),
                                       at<std::uint32_t>(image, optional + 112 + 5 * 8 + 4));
    fmt::print("\nbase relocations: {} DIR64, {} padding, {} of other kinds\n", kinds[10], kinds[0],
               [&] {
                 unsigned other = 0;
                 // Starts at 1 to leave out padding, and counts DIR64 as zero since both are
                 // printed separately.
                 for (unsigned k = 1; k < 16; k++) other += k == 10 ? 0 : kinds[k];
                 return other;
               }());
  } catch (const std::exception &e) {
    fmt::print(stderr, "image_size: {}\n", e.what());
    return 1;
  }
}
