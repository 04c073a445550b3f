// The symbols of an image, read from the map file its linker wrote beside
// it: where the driver's globals lie (mPmicOps), and which function a guest
// address falls in, for reports.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct LinkSymbol {
  std::uint32_t rva;
  std::string name;    // decorated as the linker lists it
  std::string object;  // the object file it came from
};

class LinkMap {
 public:
  // Parses the text of an lld-link /map file; ImageError when it names no
  // load address or no symbol.
  static LinkMap parse(const std::string &text);
  static LinkMap load(const std::string &path);

  // ImageError unless the map belongs to an image of this preferred base
  // and every symbol lies inside its `imageSize` bytes.
  void checkFits(std::uint64_t preferredBase, std::uint64_t imageSize) const;

  // The first symbol whose undecorated name is `name` (static functions of
  // different objects may share one).
  [[nodiscard]] std::optional<std::uint32_t> rvaOf(const std::string &name) const;
  // The RVAs [begin, end) of every symbol named `name`, each up to the next symbol.
  [[nodiscard]] std::vector<std::pair<std::uint32_t, std::uint32_t>> extentsOf(const std::string &name) const;
  [[nodiscard]] const std::vector<LinkSymbol> &symbols() const { return symbols_; }  // by RVA
  // The symbol at or below `rva`, if any.
  [[nodiscard]] const LinkSymbol *nearest(std::uint32_t rva) const;
  // "Name+0x1c (object.cpp.obj)", or "RVA 0x1234" when no symbol lies below.
  [[nodiscard]] std::string describe(std::uint32_t rva) const;

 private:
  std::uint64_t preferredBase_ = 0;
  std::vector<LinkSymbol> symbols_;  // by RVA
};

// The plain name of a decorated symbol: "?mPmicOps@@3PEBUPMIC_OPS@@EB" is "mPmicOps".
std::string undecoratedName(const std::string &decorated);

}  // namespace model
