// The loader refuses, each with its own message, what it cannot run
// faithfully: a file that is no AMD64 boot-service driver, relocations other
// than DIR64, sections out of order or overlapping, an image or a section
// beyond the size cap, an image without relocations where its preferred base
// cannot be had, and a map whose symbols do not fit the image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "model/image_runner/image_driver.h"
#include "tests/support/shipped_image.h"

namespace {

using testing_support::shippedImage;

// Header fields of the shipped image, by file offset.
struct Headers {
  std::uint32_t pe;
  std::size_t optional;
  std::size_t sectionTable;
  // The fields are copied with memcpy, as their offsets in the byte vector need not be aligned.
  // Nothing is checked against the size of `bytes`, so only a complete, well-formed image may be
  // passed.
  explicit Headers(const std::vector<std::uint8_t> &bytes) {
    std::memcpy(&pe, bytes.data() + 0x3C, 4);
    std::uint16_t optionalSize;
    // SizeOfOptionalHeader lies 16 bytes into the COFF header, which follows the 4-byte signature:
    // 4 + 16 = 20. The whole COFF header is 20 bytes, so the optional header starts at pe + 24.
    std::memcpy(&optionalSize, bytes.data() + pe + 20, 2);
    optional = pe + 24;
    sectionTable = optional + optionalSize;
  }
  // Section headers are 40 bytes each and counted from 0: section(1, kRva) is sectionTable + 40 +
  // 12.
  [[nodiscard]] std::size_t section(unsigned i, std::size_t field) const { return sectionTable + 40 * i + field; }
  static constexpr std::size_t kVirtualSize = 8, kRva = 12;
  [[nodiscard]] std::size_t imageBase() const { return optional + 24; }
  [[nodiscard]] std::size_t sizeOfImage() const { return optional + 56; }
  // In PE32+ the data directories start 112 bytes into the optional header, 8 bytes each as RVA
  // then size. Entry 5 is the base relocation directory, so its size lies at optional + 156.
  [[nodiscard]] std::size_t relocationDirectorySize() const { return optional + 112 + 8 * 5 + 4; }
};

// The type of `value` decides how many bytes are overwritten, so callers spell out the field's
// width, as in std::uint32_t{0}. `bytes` is taken by value, which leaves the caller's image
// unchanged and lets calls nest. The offset is not checked.
template <typename T>
std::vector<std::uint8_t> with(std::vector<std::uint8_t> bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
  return bytes;
}

// An accepted image is released again before this returns. "(accepted)" contains none of the
// expected messages, so a search for one then fails and prints it.
std::string refusalOf(const std::vector<std::uint8_t> &bytes) {
  try {
    model::PeImage image(bytes);
  } catch (const model::ImageError &e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(ImageRunnerLoader, RefusesWhatIsNoAmd64BootServiceDriver) {
  const auto &bytes = shippedImage().bytes;
  const std::uint32_t pe = bytes[0x3C] | bytes[0x3D] << 8;
  struct Case {
    const char *what;
    std::size_t offset;
    std::uint8_t value;
    const char *message;
  };
  // Each case changes one byte of a little-endian field. 0x4C turns machine 0x8664 into 0x864C,
  // 0x01 at pe + 25 turns magic 0x020B into 0x010B (PE32), and subsystem 10 is an EFI application.
  const Case cases[] = {
      {"MZ", 0, 0, "no MZ signature"},
      {"machine", pe + 4, 0x4C, "is not AMD64"},
      {"magic", pe + 25, 0x01, "is not PE32+"},
      {"subsystem", pe + 24 + 68, 10, "is not an EFI boot-service driver"},
  };
  for (const auto &c : cases) {
    auto changed = bytes;
    changed[c.offset] = c.value;
    try {
      model::PeImage image(changed);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const model::ImageError &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_THROW(model::PeImage(std::span(bytes).first(0x100)), model::ImageError);
}

TEST(ImageRunnerLoader, RefusesABaseRelocationOtherThanDir64) {
  const auto &bytes = shippedImage().bytes;
  const model::PeImage loaded(bytes);
  const auto reloc = std::find_if(loaded.sections().begin(), loaded.sections().end(),
                                  [](const model::ImageSection &s) { return s.name == ".reloc"; });
  ASSERT_NE(reloc, loaded.sections().end());
  auto changed = bytes;
  // The first entry of the first block, after its page RVA and block size:
  // type 3 (HIGHLOW) in its top four bits.
  auto &typeByte = changed[reloc->fileOffset + 8 + 1];
  // Entries are 16-bit little-endian, so the second byte holds the type above the top four bits of
  // the page offset. Those bits are kept: 0xA1 becomes 0x31.
  typeByte = static_cast<std::uint8_t>(0x30 | (typeByte & 0x0F));
  try {
    model::PeImage image(changed);
    ADD_FAILURE() << "accepted";
  } catch (const model::ImageError &e) {
    EXPECT_NE(std::string(e.what()).find("base relocation of type 3"), std::string::npos) << e.what();
  }
}

TEST(ImageRunnerLoader, RefusesSectionsItCannotPlaceAndSizesBeyondItsCap) {
  const auto &bytes = shippedImage().bytes;
  const Headers h(bytes);
  std::uint32_t textRva, rdataRva;
  std::memcpy(&textRva, bytes.data() + h.section(0, Headers::kRva), 4);
  std::memcpy(&rdataRva, bytes.data() + h.section(1, Headers::kRva), 4);
  struct Case {
    const char *what;
    std::vector<std::uint8_t> file;
    const char *message;
  };
  // The overlap needs a .text longer than 0x1000 bytes. The out-of-order case swaps the RVAs of
  // the first two sections, and its message ties it to the shipped image's layout.
  const Case cases[] = {
      {"overlapping", with(bytes, h.section(1, Headers::kRva), textRva + 0x1000), "overlaps section .text"},
      {"out of order", with(with(bytes, h.section(0, Headers::kRva), rdataRva), h.section(1, Headers::kRva), textRva),
       "comes after section .text at RVA 0x4000: out of order"},
      {"huge SizeOfImage", with(bytes, h.sizeOfImage(), std::uint32_t{0xFFFFFFFF}),
       "SizeOfImage 0xffffffff is beyond the loader's cap of 16 MiB"},
      {"a 3.75 GiB section", with(bytes, h.section(2, Headers::kVirtualSize), std::uint32_t{0xF0000000}),
       "section .data of 0xf0000000 bytes is beyond the loader's cap of 16 MiB"},
  };
  for (const auto &c : cases) EXPECT_NE(refusalOf(c.file).find(c.message), std::string::npos) << c.what << ": " << refusalOf(c.file);
}

TEST(ImageRunnerLoader, AnImageWithoutRelocationsRunsAtItsPreferredBaseOrNotAtAll) {
  const auto &bytes = shippedImage().bytes;
  const Headers h(bytes);
  // Only the directory's size is cleared; the .reloc section and its bytes stay in the file.
  const auto stripped = with(bytes, h.relocationDirectorySize(), std::uint32_t{0});
  EXPECT_NE(refusalOf(with(stripped, h.imageBase(), std::uint64_t{0x10000}))
                .find("has no base relocations and its preferred base 0x10000 lies in the platform's physical address space"),
            std::string::npos);

  const std::string taken = "has no base relocations and its preferred base 0x140000000 is taken on this host";
  // Declared outside the try block so that the loaded image keeps its address range while a second
  // load is attempted.
  std::optional<model::PeImage> first;
  try {
    first.emplace(stripped);
  } catch (const model::ImageError &e) {
    // Where the host holds that range (AddressSanitizer's shadow memory does).
    EXPECT_NE(std::string(e.what()).find(taken), std::string::npos) << e.what();
    // On such a host the rest cannot be tried, so the test ends here as passed.
    return;
  }
  EXPECT_EQ(first->address(), first->preferredBase());
  EXPECT_NE(refusalOf(stripped).find(taken), std::string::npos) << refusalOf(stripped);
  // Frees the preferred base, which the driver below needs for its own load.
  first.reset();

  // At its preferred base it runs as the relocated image does.
  model::Platform platform;
  model::ImageDriver driver(model::ShippedImage{stripped, shippedImage().symbols}, platform);
  EXPECT_EQ(driver.boot(), EFI_SUCCESS);
  EXPECT_NE(driver.pmicOps(), nullptr);
}

TEST(ImageRunnerLoader, RefusesAMapWhoseSymbolsDoNotFitTheImage) {
  std::stringstream text;
  text << std::ifstream(std::string(FIRMWARE_IMAGE) + ".map").rdbuf();
  // The address 0x140100000 less the base 0x140000000 gives the RVA 0x100000 that the message
  // names.
  const std::string outside =
      text.str() + " 0003:000fa000       mBeyondTheImage            0000000140100000     module_globals.cpp.obj\n";
  model::Platform platform;
  try {
    model::ImageDriver driver(model::ShippedImage{shippedImage().bytes, model::LinkMap::parse(outside)}, platform);
    ADD_FAILURE() << "accepted";
  } catch (const model::ImageError &e) {
    EXPECT_NE(std::string(e.what()).find("map symbol mBeyondTheImage at RVA 0x100000 lies outside the image"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
