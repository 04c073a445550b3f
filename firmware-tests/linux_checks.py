"""What Linux, booted after the driver, says it received, and the checks on it.

The initramfs's /init (linux/init) reports on the serial console in lines
"#L <tag> ...": the ACPI tables under /sys/firmware/acpi/tables (the four
platform tables as hex bytes), the kernel log lines about ACPI, the cpuidle
attributes and the firmware memory map. The checks:
  - each of LPIT, BCFG, CSRT and PRAM is exposed exactly once and is byte-equal
    to the table platsim installs for the same platform;
  - no kernel log line complains about one of the four tables;
  - the LPIT's CPU residency counter (a model-specific register) is registered
    as /sys/devices/system/cpu/cpuidle/low_power_idle_cpu_residency_us;
  - the persistent-RAM range the PRAM table publishes is reserved in Linux's
    memory map and overlaps no usable RAM.
"""

import re
import struct

from table_compare import PLATFORM_TABLES, difference

# The stub finds both files on the harness's volume. The boot needs no
# console but the serial line; `quiet` keeps it fast without hiding anything
# from the kernel log that /init reads back; `panic=-1` ends QEMU (-no-reboot)
# at once on a panic instead of at the timeout; `nokaslr` keeps the kernel's
# addresses in the logs the same from boot to boot.
KERNEL_FILE = "vmlinuz"
INITRAMFS_FILE = "initramfs.cpio"
KERNEL_COMMAND_LINE = f"console=ttyS0 quiet panic=-1 nokaslr initrd=\\{INITRAMFS_FILE}"

CPU_RESIDENCY_ATTRIBUTE = "low_power_idle_cpu_residency_us"
RESERVED_TYPE = "Reserved"
COMPLAINT = re.compile(r"warn|error|bug|fail|invalid|incorrect|checksum|mismatch|ignor|bad|corrupt|length",
                       re.IGNORECASE)
PRAM_BODY = struct.Struct("<QI")  # region base (u64) and size (u32) at table offset 36
PRAM_BODY_OFFSET = 36


def parse_linux_report(text):
    """The /init report lines as a dict; "errors" holds lines it could not read."""
    report = {"tables_listed": [], "tables": {}, "kernel_log": [], "cpuidle": {}, "memory_map": [],
              "errors": []}
    for raw in text.splitlines():
        found = raw.find("#L ")
        if found < 0:
            continue
        tag, _, rest = raw[found + 3:].strip().partition(" ")
        try:
            if tag in ("BEGIN", "END"):
                report[tag.lower()] = True
            elif tag == "KERNEL":
                report["kernel"] = rest
            elif tag == "TABLES":
                report["tables_listed"] = rest.split()
            elif tag == "TABLE":
                signature, data = rest.split()
                report["tables"][signature] = None if data == "ABSENT" else bytes.fromhex(data)
            elif tag == "KLOG":
                report["kernel_log"].append(rest)
            elif tag == "CPUIDLE":
                name, _, value = rest.partition(" ")
                report["cpuidle"][name] = value
            elif tag == "MEMMAP":
                start, end, kind = rest.split(" ", 2)
                report["memory_map"].append((int(start, 16), int(end, 16) + 1, kind))
            else:
                report["errors"].append(f"unknown Linux report line: {raw.strip()}")
        except ValueError:
            report["errors"].append(f"unreadable Linux report line: {raw.strip()}")
    return report


def check_tables(linux, model_tables, failures):
    for signature in PLATFORM_TABLES:
        listed = [name for name in linux["tables_listed"] if name.rstrip("0123456789") == signature]
        if len(listed) > 1:
            failures.append(f"Linux: {signature} exposed more than once ({', '.join(listed)})")
        ours, theirs = linux["tables"].get(signature), model_tables.get(signature)
        if ours is None:
            failures.append(f"Linux: {signature} not in /sys/firmware/acpi/tables")
        elif theirs is None:
            failures.append(f"Linux: {signature} exposed, but the model installs none")
        elif ours != theirs:
            failures.append(f"Linux: {signature} differs from the model (Linux/model): {difference(ours, theirs)}")


def check_kernel_log(linux, failures):
    for line in linux["kernel_log"]:
        named = [signature for signature in PLATFORM_TABLES if re.search(rf"\b{signature}\b", line)]
        if named and COMPLAINT.search(line):
            failures.append(f"Linux: the kernel complains about {', '.join(named)}: {line}")


def check_residency_counter(linux, failures):
    if CPU_RESIDENCY_ATTRIBUTE not in linux["cpuidle"]:
        failures.append(f"Linux: LPIT residency counter not registered (no cpuidle/{CPU_RESIDENCY_ATTRIBUTE}; "
                        f"attributes: {sorted(linux['cpuidle'])})")


def check_reserved_region(linux, failures):
    table = linux["tables"].get("PRAM")
    if table is None or len(table) < PRAM_BODY_OFFSET + PRAM_BODY.size:
        failures.append("Linux: no PRAM table to take the persistent-RAM range from")
        return
    base, size = PRAM_BODY.unpack_from(table, PRAM_BODY_OFFSET)
    end = base + size
    if size == 0:
        failures.append("Linux: the PRAM table publishes an empty persistent-RAM range")
        return
    overlapping = [(start, stop, kind) for start, stop, kind in linux["memory_map"] if start < end and base < stop]
    usable = [entry for entry in overlapping if entry[2] != RESERVED_TYPE]
    for start, stop, kind in usable:
        failures.append(f"Linux: the persistent RAM [{base:#x}, {end:#x}) overlaps {kind} [{start:#x}, {stop:#x})")
    # Coverage: the reserved entries, in order, must leave no gap in the range.
    covered = base
    for start, stop, _ in sorted(entry for entry in overlapping if entry[2] == RESERVED_TYPE):
        if start > covered:
            break
        covered = max(covered, stop)
    if covered < end and not usable:
        failures.append(f"Linux: the persistent RAM [{base:#x}, {end:#x}) is not reserved from {covered:#x} on")


def check_linux(text, model_tables, failures):
    """All checks on one Linux boot's console text; model_tables: signature -> bytes."""
    linux = parse_linux_report(text)
    failures.extend(linux["errors"])
    if not linux.get("begin") or not linux.get("end"):
        failures.append("Linux: the initramfs did not finish its report")
        return linux
    check_tables(linux, model_tables, failures)
    check_kernel_log(linux, failures)
    check_residency_counter(linux, failures)
    check_reserved_region(linux, failures)
    return linux


def check_kernel_started(linux, report, failures):
    """The harness's own lines about the kernel: corrupted as asked, loaded, started, never back."""
    corrupt = linux.get("corrupt_table")
    if corrupt is not None and "corrupted" not in report:
        failures.append(f"the harness did not corrupt {corrupt['signature']}")
    if report.get("kernel_load_status") != 0:
        failures.append(f"LoadImage of the kernel: status {report.get('kernel_load_status', 'missing')}")
    elif not report.get("kernel_start"):
        failures.append("the harness did not start the kernel")
    if "kernel_exit" in report:
        failures.append(f"the kernel's EFI stub returned {report['kernel_exit']:#x}")
