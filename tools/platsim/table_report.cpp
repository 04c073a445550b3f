/*
 * Turns the raw bytes of an ACPI table into indented text. describeTable prints the common 36-byte
 * header first, then picks a body decoder by the signature, with a hex dump for signatures it has
 * no decoder for. The decoders append to one output string and take their values through a Reader,
 * which checks each byte against the table's size, so a truncated table still yields a report.
 * Offsets are counted from the start of the table, except in the hex dump, which counts from the
 * start of the bytes it is given.
 */
#include "tools/platsim/table_report.h"

#include <cstring>

#include <fmt/format.h>

namespace platsim {

namespace {

// Keeps a reference to the bytes and no copy, so the vector must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t> &bytes) : bytes_(bytes) {}
  // Little-endian value of `width` bytes, at most 8 to fit the result. Bytes past the end of the
  // table count as zero, so a cut-off field shows its low bytes only: 38 01 read with width 4
  // gives 138h.
  std::uint64_t le(std::size_t offset, std::size_t width) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width && offset + i < bytes_.size(); i++)
      v |= std::uint64_t{bytes_[offset + i]} << (8 * i);
    return v;
  }
  // Bytes outside printable ASCII become dots, which keeps control characters out of the report.
  // Past the end of the table the string is cut short, not padded.
  std::string ascii(std::size_t offset, std::size_t width) const {
    std::string s;
    for (std::size_t i = 0; i < width && offset + i < bytes_.size(); i++) {
      const char c = static_cast<char>(bytes_[offset + i]);
      s.push_back(c >= 0x20 && c < 0x7F ? c : '.');
    }
    return s;
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  const std::vector<std::uint8_t> &bytes_;
};

// One line per field: "[offset width] name : value".
void field(std::string &out, std::size_t offset, std::size_t width, std::string_view name, const std::string &value) {
  out += fmt::format("  [{:03X}h {:04} {:>3}] {:<34}: {}\n", offset, offset, width, name, value);
}
// Two digits per byte, zero-padded, so the printed width shows the field's size: 138h in 4 bytes
// prints as 00000138.
std::string hex(std::uint64_t v, std::size_t width) { return fmt::format("{:0{}X}", v, width * 2); }

void header(std::string &out, const Reader &r) {
  field(out, 0, 4, "Signature", "\"" + r.ascii(0, 4) + "\"");
  field(out, 4, 4, "Table Length", hex(r.le(4, 4), 4));
  field(out, 8, 1, "Revision", hex(r.le(8, 1), 1));
  field(out, 9, 1, "Checksum", hex(r.le(9, 1), 1));
  field(out, 10, 6, "Oem ID", "\"" + r.ascii(10, 6) + "\"");
  field(out, 16, 8, "Oem Table ID", "\"" + r.ascii(16, 8) + "\"");
  field(out, 24, 4, "Oem Revision", hex(r.le(24, 4), 4));
  field(out, 28, 4, "Asl Compiler ID", "\"" + r.ascii(28, 4) + "\"");
  field(out, 32, 4, "Asl Compiler Revision", hex(r.le(32, 4), 4));
}

// The structure takes 12 bytes, four of one byte each and an 8-byte address, so a caller's next
// field lies at `at` + 12.
void genericAddress(std::string &out, const Reader &r, std::size_t at, std::string_view name) {
  out += fmt::format("  {}:\n", name);
  field(out, at, 1, "  Space ID", hex(r.le(at, 1), 1));
  field(out, at + 1, 1, "  Bit Width", hex(r.le(at + 1, 1), 1));
  field(out, at + 2, 1, "  Bit Offset", hex(r.le(at + 2, 1), 1));
  field(out, at + 3, 1, "  Encoded Access Width", hex(r.le(at + 3, 1), 1));
  field(out, at + 4, 8, "  Address", hex(r.le(at + 4, 8), 8));
}

void lpit(std::string &out, const Reader &r) {
  // Descriptors follow the header at a fixed stride of 56 bytes, and a remainder shorter than that
  // is not printed. A table of 148 bytes has two, at 36 and 92.
  for (std::size_t at = 36; at + 56 <= r.size(); at += 56) {
    out += fmt::format("\n  Native C-state descriptor at {:#x}\n", at);
    field(out, at, 4, "Subtable Type", hex(r.le(at, 4), 4));
    field(out, at + 4, 4, "Length", hex(r.le(at + 4, 4), 4));
    field(out, at + 8, 2, "Unique ID", hex(r.le(at + 8, 2), 2));
    field(out, at + 10, 2, "Reserved", hex(r.le(at + 10, 2), 2));
    field(out, at + 12, 4, "Flags", hex(r.le(at + 12, 4), 4));
    genericAddress(out, r, at + 16, "Entry Trigger");
    field(out, at + 28, 4, "Residency", hex(r.le(at + 28, 4), 4));
    field(out, at + 32, 4, "Latency", hex(r.le(at + 32, 4), 4));
    genericAddress(out, r, at + 36, "Residency Counter");
    field(out, at + 48, 8, "Counter Frequency", hex(r.le(at + 48, 8), 8));
  }
}

void csrt(std::string &out, const Reader &r) {
  std::size_t group = 36;
  // Groups are chained by their own length field. With one of 76 bytes at 36 and 28 bytes of
  // shared info, the info starts at 60, 12-byte descriptors lie at 88 and 100, and the next group
  // is looked for at 112.
  while (group + 24 <= r.size()) {
    const std::size_t length = r.le(group, 4);
    // A length below the 24 bytes of the group's fixed part cannot be stepped over; a zero would
    // leave `group` in place and loop forever.
    if (length < 24) break;
    out += fmt::format("\n  Resource group at {:#x}\n", group);
    field(out, group, 4, "Length", hex(length, 4));
    field(out, group + 4, 4, "Vendor ID", "\"" + r.ascii(group + 4, 4) + "\"");
    field(out, group + 8, 4, "Subvendor ID", hex(r.le(group + 8, 4), 4));
    field(out, group + 12, 2, "Device ID", hex(r.le(group + 12, 2), 2));
    field(out, group + 14, 2, "Subdevice ID", hex(r.le(group + 14, 2), 2));
    field(out, group + 16, 2, "Revision", hex(r.le(group + 16, 2), 2));
    field(out, group + 18, 2, "Reserved", hex(r.le(group + 18, 2), 2));
    const std::size_t shared = r.le(group + 20, 4);
    field(out, group + 20, 4, "Shared Info Length", hex(shared, 4));
    const std::size_t s = group + 24;
    // Only a shared info of exactly 28 bytes is decoded by this layout. One of another size is
    // passed over, and the descriptors after it are still listed.
    if (shared == 28) {
      field(out, s, 2, "Major Version", hex(r.le(s, 2), 2));
      field(out, s + 2, 2, "Minor Version", hex(r.le(s + 2, 2), 2));
      field(out, s + 4, 4, "MMIO Base Address Lower", hex(r.le(s + 4, 4), 4));
      field(out, s + 8, 4, "MMIO Base Address Higher", hex(r.le(s + 8, 4), 4));
      field(out, s + 12, 4, "GSI Interrupt", hex(r.le(s + 12, 4), 4));
      field(out, s + 16, 1, "Interrupt Polarity", hex(r.le(s + 16, 1), 1));
      field(out, s + 17, 1, "Interrupt Mode", hex(r.le(s + 17, 1), 1));
      field(out, s + 18, 1, "Num Channels", hex(r.le(s + 18, 1), 1));
      field(out, s + 19, 1, "DMA Address Width", hex(r.le(s + 19, 1), 1));
      field(out, s + 20, 2, "Base Request Line", hex(r.le(s + 20, 2), 2));
      field(out, s + 22, 2, "Num Handshake Signals", hex(r.le(s + 22, 2), 2));
      field(out, s + 24, 4, "Max Block Size", hex(r.le(s + 24, 4), 4));
    }
    // Bounded by the group and by the table, since the group's length is read from the data and
    // may reach past the last byte.
    for (std::size_t d = s + shared; d + 12 <= group + length && d + 12 <= r.size(); d += 12) {
      out += fmt::format("    Resource descriptor: type {} subtype {} UID \"{}\" (length {})\n", r.le(d + 4, 2),
                         r.le(d + 6, 2), r.ascii(d + 8, 4), r.le(d, 4));
    }
    group += length;
  }
}

void pram(std::string &out, const Reader &r) {
  field(out, 36, 8, "Region Base Address", hex(r.le(36, 8), 8));
  field(out, 44, 4, "Region Size", hex(r.le(44, 4), 4));
}

}  // namespace

std::string hexDump(const std::vector<std::uint8_t> &bytes, std::size_t indent) {
  std::string out;
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    // The empty string padded to `indent` makes the margin. The last row holds whatever is left
    // and is not filled up.
    out += fmt::format("{:{}}{:04X}:", "", indent, row);
    for (std::size_t i = row; i < row + 16 && i < bytes.size(); i++) out += fmt::format(" {:02X}", bytes[i]);
    out += "\n";
  }
  return out;
}

std::string describeTable(const std::vector<std::uint8_t> &table) {
  Reader r(table);
  std::string out;
  header(out, r);
  // The dump in the last branch starts after the header, so its row 0000 is table offset 36. A
  // table of 36 bytes or fewer gets no body at all.
  const std::string signature = r.ascii(0, 4);
  if (signature == "LPIT") lpit(out, r);
  else if (signature == "CSRT") csrt(out, r);
  else if (signature == "PRAM") pram(out, r);
  else if (table.size() > 36) out += "  Body:\n" + hexDump({table.begin() + 36, table.end()});
  return out;
}

}  // namespace platsim
