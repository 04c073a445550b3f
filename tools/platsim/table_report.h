// Readable decodings of the installed ACPI tables: field by field in the
// manner of a disassembler for the LPIT and the CSRT, named fields for the
// PRAM, a hex dump for the BCFG and any other table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platsim {

std::string describeTable(const std::vector<std::uint8_t> &table);
std::string hexDump(const std::vector<std::uint8_t> &bytes, std::size_t indent = 4);

}  // namespace platsim
