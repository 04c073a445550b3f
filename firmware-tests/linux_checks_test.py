"""The Linux checks on reports built here: each check passes a good report
and catches the fault it is there for."""

import struct
import unittest

import linux_checks

MODEL_TABLES = {"LPIT": b"LPIT" + bytes(256), "BCFG": b"BCFG" + bytes(309), "CSRT": b"CSRT" + bytes(328),
                "PRAM": b"PRAM" + bytes(32) + struct.pack("<QI", 0x8000000, 0x1000000)}
GOOD_MEMORY_MAP = ["0x100000 0x7ffffff System RAM", "0x8000000 0x8ffffff Reserved",
                   "0x9000000 0xeffffff System RAM"]


def report(tables=None, listed="APIC BCFG CSRT DSDT LPIT PRAM data dynamic", klog=(), cpuidle=None,
           memory_map=None, end=True):
    tables = MODEL_TABLES if tables is None else tables
    cpuidle = {"current_driver": "none", "low_power_idle_cpu_residency_us": "0"} if cpuidle is None else cpuidle
    lines = ["#L BEGIN", "#L KERNEL 6.1.0-test", f"#L TABLES {listed}"]
    lines += [f"#L TABLE {signature} {tables[signature].hex() if signature in tables else 'ABSENT'}"
              for signature in ("LPIT", "BCFG", "CSRT", "PRAM")]
    lines += ["#L KLOG [    0.000000] ACPI: LPIT 0x000000000F772000 000104 (v01 PELTRO O R B    00000005)",
              "#L KLOG [    0.000000] ACPI: Reserving LPIT table memory at [mem 0xf772000-0xf772103]"]
    lines += [f"#L KLOG {line}" for line in klog]
    lines += [f"#L CPUIDLE {name} {value}" for name, value in cpuidle.items()]
    lines += [f"#L MEMMAP {entry}" for entry in (GOOD_MEMORY_MAP if memory_map is None else memory_map)]
    if end:
        lines.append("#L END")
    # The console interleaves the kernel's own lines and carriage returns.
    return "\n".join(["[    2.0] random kernel line"] + [line + "\r" for line in lines])


def failures_of(text):
    failures = []
    linux_checks.check_linux(text, MODEL_TABLES, failures)
    return failures


class LinuxChecksTest(unittest.TestCase):
    def test_a_good_report_passes(self):
        self.assertEqual(failures_of(report()), [])

    def test_each_fault_is_caught_and_named(self):
        lpit_changed = {**MODEL_TABLES, "LPIT": MODEL_TABLES["LPIT"][:50] + b"\x01" + MODEL_TABLES["LPIT"][51:]}
        pram_absent = {name: data for name, data in MODEL_TABLES.items() if name != "PRAM"}
        pram_elsewhere = {**MODEL_TABLES, "PRAM": b"PRAM" + bytes(32) + struct.pack("<QI", 0x9000000, 0x1000000)}
        cases = [
            ("one byte of a table", report(tables=lpit_changed), "Linux: LPIT differs from the model"),
            ("a table missing", report(tables=pram_absent, listed="BCFG CSRT LPIT"),
             "Linux: PRAM not in /sys/firmware/acpi/tables"),
            ("a table twice", report(listed="BCFG CSRT LPIT PRAM1 PRAM2"), "Linux: PRAM exposed more than once"),
            ("a checksum complaint",
             report(klog=["ACPI BIOS Warning (bug): Incorrect checksum in table [CSRT] - 0x90, should be 0x91"]),
             "Linux: the kernel complains about CSRT"),
            ("no residency counter", report(cpuidle={"current_driver": "none"}),
             "Linux: LPIT residency counter not registered"),
            ("the region in usable RAM", report(memory_map=["0x100000 0xeffffff System RAM"]),
             "overlaps System RAM"),
            ("the region partly outside the map", report(memory_map=["0x8000000 0x87fffff Reserved"]),
             "is not reserved from 0x8800000 on"),
            ("the region moved", report(tables=pram_elsewhere), "overlaps System RAM"),
            ("an unfinished report", report(end=False), "did not finish its report"),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                failures = failures_of(text)
                self.assertTrue(any(expected in failure for failure in failures), failures)

    def test_a_region_reserved_in_adjacent_pieces_passes(self):
        pieces = ["0x100000 0x7ffffff System RAM", "0x8000000 0x83fffff Reserved", "0x8400000 0x8ffffff Reserved"]
        self.assertEqual(failures_of(report(memory_map=pieces)), [])


if __name__ == "__main__":
    unittest.main()
