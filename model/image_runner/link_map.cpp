/*
 * Turns the text of a linker map into a list of symbols sorted by RVA and answers lookups on it by
 * name and by address. load() reads the file and parse() builds the list. Lookups by address
 * search the sorted list, while lookups by name go through all of it, comparing undecorated names.
 */
#include "model/image_runner/link_map.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "model/image_runner/pe_image.h"

namespace model {

std::string undecoratedName(const std::string &decorated) {
  if (decorated.empty() || decorated[0] != '?') return decorated;
  // Everything from the first '@' on is dropped, scope and parameter types included, so overloads
  // end up with the same name.
  const auto end = decorated.find('@');
  return decorated.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

LinkMap LinkMap::parse(const std::string &text) {
  // " Preferred load address is 0000000140000000"
  static const std::regex loadAddress(R"(Preferred load address is ([0-9A-Fa-f]+))");
  // " 0003:00000800       ?mPmicOps@@3PEBUPMIC_OPS@@EB 0000000140007800     module_globals.cpp.obj"
  static const std::regex symbolLine(R"(^\s*[0-9A-Fa-f]{4}:[0-9A-Fa-f]{8}\s+(\S+)\s+([0-9A-Fa-f]{16})\s+(?:f\s+)?(\S+)\s*$)");
  std::smatch m;
  if (!std::regex_search(text, m, loadAddress)) throw ImageError("map file names no preferred load address");
  const std::uint64_t preferred = std::stoull(m[1].str(), nullptr, 16);
  LinkMap map;
  map.preferredBase_ = preferred;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Headings and other lines of the map do not have this shape and are passed over.
    if (!std::regex_match(line, m, symbolLine)) continue;
    const std::uint64_t address = std::stoull(m[2].str(), nullptr, 16);
    // The subtraction below would wrap for an address under the load base.
    if (address < preferred) continue;  // absolute symbols
    map.symbols_.push_back({static_cast<std::uint32_t>(address - preferred), m[1].str(), m[3].str()});
  }
  if (map.symbols_.empty()) throw ImageError("map file lists no symbols");
  // Stable, so symbols at one RVA keep the order of the map. nearest() and ImageCoverage both
  // settle on the last of them and therefore agree on the name.
  std::stable_sort(map.symbols_.begin(), map.symbols_.end(),
                   [](const LinkSymbol &a, const LinkSymbol &b) { return a.rva < b.rva; });
  return map;
}

void LinkMap::checkFits(std::uint64_t preferredBase, std::uint64_t imageSize) const {
  if (preferredBase != preferredBase_)
    throw ImageError(fmt::format("the map is for an image preferring base {:#x}, the image prefers {:#x}", preferredBase_,
                                 preferredBase));
  for (const auto &s : symbols_)
    if (s.rva >= imageSize)
      throw ImageError(fmt::format("map symbol {} at RVA {:#x} lies outside the image ({:#x} bytes)",
                                   undecoratedName(s.name), s.rva, imageSize));
}

LinkMap LinkMap::load(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw ImageError(fmt::format("cannot read the map file {}", path));
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str());
}

std::optional<std::uint32_t> LinkMap::rvaOf(const std::string &name) const {
  for (const auto &s : symbols_)
    if (undecoratedName(s.name) == name) return s.rva;
  return std::nullopt;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> LinkMap::extentsOf(const std::string &name) const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::size_t i = 0; i < symbols_.size(); i++) {
    if (undecoratedName(symbols_[i].name) != name) continue;
    // Skips aliases at the same RVA, which would make the extent empty: with symbols at 0x1000,
    // 0x1000 and 0x1040, either of the first two gets 0x1000..0x1040. The last symbol has no
    // successor and gets one byte.
    std::size_t next = i + 1;
    while (next < symbols_.size() && symbols_[next].rva == symbols_[i].rva) next++;
    out.emplace_back(symbols_[i].rva, next < symbols_.size() ? symbols_[next].rva : symbols_[i].rva + 1);
  }
  return out;
}

const LinkSymbol *LinkMap::nearest(std::uint32_t rva) const {
  // Finds the first symbol above rva; the one before it is the answer. With symbols at 0x1000 and
  // 0x1040, 0x103F gives the first and 0x1040 the second.
  auto it = std::upper_bound(symbols_.begin(), symbols_.end(), rva,
                             [](std::uint32_t r, const LinkSymbol &s) { return r < s.rva; });
  return it == symbols_.begin() ? nullptr : &*std::prev(it);
}

std::string LinkMap::describe(std::uint32_t rva) const {
  const LinkSymbol *s = nearest(rva);
  if (s == nullptr) return fmt::format("RVA {:#x}", rva);
  return fmt::format("{}+{:#x} ({})", undecoratedName(s->name), rva - s->rva, s->object);
}

}  // namespace model
