/*
 * Checks the pointer arguments of a firmware call against guest memory, using contracts keyed by
 * the service's host address. serviceContracts fills a map in two passes, first the implemented
 * services with a check of what they touch, then the remaining table entries with a check that
 * accepts anything, and keeps what the platform hands out. A check runs on the ServiceArguments of
 * one call: its helpers return quietly when a pointer is acceptable and throw BadServiceArgument
 * at the first that is not. A check that takes a size from guest memory must validate the pointer
 * to that size first.
 */
#include "model/image_runner/service_contracts.h"

#include <cstring>

#include <fmt/format.h>

#include "model/firmware/acpi_protocols.h"
#include "model/platform.h"

namespace model {

// The message counts arguments from 1, so index 0 is reported as argument 1, while values_ is read
// by the zero-based index.
void ServiceArguments::refuse(unsigned index, const char *name, const std::string &why) const {
  throw BadServiceArgument(
      fmt::format("{} given a bad {} (argument {}) {:#x}: {}", service_, name, index + 1, values_[index], why));
}

// True means a permitted NULL, so the caller skips its memory check; a forbidden NULL leaves
// through refuse. False says only that the pointer is not zero, not that it is valid.
bool ServiceArguments::absent(unsigned index, const char *name, Null null) const {
  if (values_[index] != 0) return false;
  if (null == Null::Refused) refuse(index, name, "NULL, which the service would dereference");
  return true;
}

// A size of 0 passes whatever the pointer, since no byte would be touched: CopyMem with a length
// of 0 accepts NULL for both buffers even under Null::Refused.
void ServiceArguments::buffer(unsigned index, const char *name, std::uint64_t size, GuestUse use, Null null) const {
  if (size == 0 || absent(index, name, null)) return;
  if (auto problem = memory_.problemWith(values_[index], size, use))
    refuse(index, name, fmt::format("{} of {} bytes: {}", use == GuestUse::Write ? "written" : "read", size, *problem));
}

void ServiceArguments::guid(unsigned index, const char *name, Null null) const {
  buffer(index, name, 16, GuestUse::Read, null);
}

// The length is not known beforehand, so string16 gets kVariableNameBound as its limit, and
// whatever problem it reports becomes the reason for the refusal.
void ServiceArguments::name16(unsigned index, const char *name, Null null) const {
  if (absent(index, name, null)) return;
  if (auto s = memory_.string16(values_[index], kVariableNameBound); s.problem) refuse(index, name, *s.problem);
}

// Dereferences the guest value as a host pointer, so it relies on both addresses being the same.
// Nothing is checked here: the caller must have passed this argument through buffer first. memcpy
// makes an unaligned pointer harmless.
std::uint64_t ServiceArguments::pointee64(unsigned index) const {
  std::uint64_t v;
  std::memcpy(&v, reinterpret_cast<const void *>(values_[index]), sizeof v);
  return v;
}

// `offset` is in bytes, and the four bytes there must lie in a range already checked. The caller
// must also rule out NULL, which buffer lets through under Null::Allowed.
std::uint32_t ServiceArguments::pointee32(unsigned index, std::uint64_t offset) const {
  std::uint32_t v;
  std::memcpy(&v, reinterpret_cast<const void *>(values_[index] + offset), sizeof v);
  return v;
}

namespace {

using Null = ServiceArguments::Null;
constexpr auto R = GuestUse::Read;
constexpr auto W = GuestUse::Write;

template <typename Function>
std::uint64_t address(Function f) {
  return reinterpret_cast<std::uint64_t>(f);
}

// The services the model implements, with what each dereferences. NULL is
// allowed where the model answers it with a status instead of using it.
void addImplemented(std::map<std::uint64_t, ServiceContract> &out, const EFI_BOOT_SERVICES &bs,
                    const EFI_RUNTIME_SERVICES &rt) {
  out[address(bs.RaiseTPL)] = {"RaiseTPL", [](const ServiceArguments &) {}};
  out[address(bs.RestoreTPL)] = {"RestoreTPL", [](const ServiceArguments &) {}};
  out[address(bs.LocateProtocol)] = {"LocateProtocol", [](const ServiceArguments &a) {
                                       a.guid(0, "Protocol", Null::Allowed);
                                       a.buffer(2, "Interface", sizeof(VOID *), W, Null::Allowed);
                                     }};
  out[address(bs.InstallConfigurationTable)] = {"InstallConfigurationTable",
                                                [](const ServiceArguments &a) { a.guid(0, "Guid", Null::Allowed); }};
  out[address(bs.CopyMem)] = {"CopyMem", [](const ServiceArguments &a) {
                                a.buffer(0, "Destination", a.value(2), W, Null::Refused);
                                a.buffer(1, "Source", a.value(2), R, Null::Refused);
                              }};
  out[address(bs.SetMem)] = {"SetMem", [](const ServiceArguments &a) {
                               a.buffer(0, "Buffer", a.value(1), W, Null::Refused);
                             }};
  out[address(rt.GetVariable)] = {"GetVariable", [](const ServiceArguments &a) {
                                    a.name16(0, "VariableName", Null::Allowed);
                                    a.guid(1, "VendorGuid", Null::Allowed);
                                    a.buffer(2, "Attributes", sizeof(UINT32), W, Null::Allowed);
                                    // This must come before the Data check, which reads the size
                                    // through the same pointer. NULL is refused because pointee64
                                    // would dereference it.
                                    a.buffer(3, "DataSize", sizeof(UINTN), W, Null::Refused);
                                    // The caller's stated capacity is the size checked: with 64
                                    // stored at DataSize, 64 bytes must be writable, and with 0
                                    // any Data pointer passes.
                                    a.buffer(4, "Data", a.pointee64(3), W, Null::Allowed);
                                  }};
  out[address(rt.SetVariable)] = {"SetVariable", [](const ServiceArguments &a) {
                                    a.name16(0, "VariableName", Null::Allowed);
                                    a.guid(1, "VendorGuid", Null::Allowed);
                                    // The size comes by value here, unlike in GetVariable, so no
                                    // guest memory has to be read to learn it.
                                    a.buffer(4, "Data", a.value(3), R, Null::Allowed);
                                  }};
  out[address(rt.ResetSystem)] = {"ResetSystem", [](const ServiceArguments &a) {
                                    a.buffer(3, "ResetData", a.value(2), R, Null::Allowed);
                                  }};

  const EFI_ACPI_TABLE_PROTOCOL table = makeAcpiTableProtocol();
  // Index 0 of a protocol method is the protocol pointer itself, so the table is index 1 and its
  // size index 2. A size of 0 still has 4 bytes checked.
  out[address(table.InstallAcpiTable)] = {"InstallAcpiTable", [](const ServiceArguments &a) {
                                            // The signature is read whatever the size.
                                            a.buffer(1, "AcpiTableBuffer", std::max<std::uint64_t>(a.value(2), 4), R,
                                                     Null::Refused);
                                            a.buffer(3, "TableKey", sizeof(UINTN), W, Null::Refused);
                                          }};
  out[address(table.UninstallAcpiTable)] = {"UninstallAcpiTable", [](const ServiceArguments &) {}};
  const EFI_ACPI_SUPPORT_PROTOCOL support = makeAcpiSupportProtocol();
  out[address(support.GetAcpiTable)] = {"GetAcpiTable", [](const ServiceArguments &) {}};  // refused unread
  out[address(support.SetAcpiTable)] = {"SetAcpiTable", [](const ServiceArguments &a) {
                                          a.buffer(4, "Handle", sizeof(UINTN), W, Null::Allowed);
                                          a.buffer(1, "Table", sizeof(EFI_ACPI_DESCRIPTION_HEADER), R, Null::Allowed);
                                          // The length is a field of the table, so the fixed
                                          // header is checked before it is read. A table with
                                          // Length 0x200 has its 36-byte header checked first,
                                          // then all 512 bytes. A permitted NULL passes the header
                                          // check and must not reach pointee32.
                                          if (a.value(1) != 0)
                                            a.buffer(1, "Table", a.pointee32(1, __builtin_offsetof(EFI_ACPI_DESCRIPTION_HEADER, Length)),
                                                     R, Null::Allowed);
                                        }};
  out[address(support.PublishTables)] = {"PublishTables", [](const ServiceArguments &) {}};
}

// Every other entry of a service table: the model's stand-in records the
// call and returns EFI_UNSUPPORTED without reading any argument.
template <typename Table>
void addUnsupported(std::map<std::uint64_t, ServiceContract> &out, const Table &table, const char *tableName) {
  // Treats the table as an array of 8-byte words, which holds because each field after the header
  // is a pointer.
  const auto *words = reinterpret_cast<const std::uint64_t *>(&table);
  // The 24-byte header is skipped, so the first word looked at is i = 3, named with the suffix
  // +0x18. Addresses already in the map are left alone: an implemented service keeps its own
  // check, and entries sharing one function keep the first name.
  for (std::size_t i = sizeof(EFI_TABLE_HEADER) / 8; i < sizeof(Table) / 8; i++)
    if (words[i] != 0 && !out.contains(words[i]))
      out[words[i]] = {fmt::format("{}+{:#x}", tableName, 8 * i), [](const ServiceArguments &) {}};
}

}  // namespace

std::map<std::uint64_t, ServiceContract> serviceContracts(Platform &platform) {
  const EFI_SYSTEM_TABLE &st = *platform.firmware().systemTable();
  std::map<std::uint64_t, ServiceContract> out;
  addImplemented(out, *st.BootServices, *st.RuntimeServices);
  addUnsupported(out, *st.BootServices, "BootServices");
  addUnsupported(out, *st.RuntimeServices, "RuntimeServices");
  // Only what the platform handed out may be called.
  std::map<std::uint64_t, ServiceContract> handedOut;
  // An entry point with no contract is passed over, and a contract whose function is not handed
  // out is dropped, such as InstallAcpiTable when the scenario has no ACPI table protocol.
  for (const void *entry : platform.firmwareEntryPoints())
    if (auto it = out.find(address(entry)); it != out.end()) handedOut.insert(*it);
  return handedOut;
}

}  // namespace model
