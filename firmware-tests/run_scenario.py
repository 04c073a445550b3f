#!/usr/bin/env python3
"""Boots the driver image in OVMF under QEMU for one scenario and checks it.

For every boot of the scenario file it stages a FAT directory (the harness as
\\EFI\\BOOT\\BOOTX64.EFI, the driver image, the harness's scenario.cfg), boots
QEMU with a writable copy of OVMF's variable store (kept across the boots of
one scenario, so a later boot sees what an earlier one stored), parses the
harness's report from the serial console and checks:
  - the boot's own expectations from the scenario file;
  - that the firmware holds exactly the tables, variables, SetVariable count
    and status that platsim computes for the same platform on the host model;
  - that every installed table's checksum is right and iasl decodes the LPIT
    and the CSRT without a complaint;
  - for a boot that goes on into Linux, what Linux received (linux_checks.py).

Scenario file:
  {"description": ..., "platform": <platsim scenario>,
   "boots": [{"description": ..., "expect": {...}}, ...]}
The first boot sets the platform's variables up in the store; later boots
leave the store as the boot before left it. Expectation keys:
  "status"           the driver's status
  "tables"           the signatures installed, each exactly once
  "pram"             {"base", "size"} of the installed PRAM
  "set_variables"    names of the driver's SetVariable calls, in order
  "variables_after"  {name: null (absent) | {"hex": ..} | {"as_before": {offset: byte}}}
                     "as_before": the value before this boot with those bytes changed
  "same_tables_as_before"  true: the tables equal those of the boot before
A boot with "linux": {} goes on into Linux: the harness first reserves the
persistent-RAM range the model publishes (at the PRAM HOB's base, which must
lie in guest RAM), runs the driver and reports, then starts the kernel with
the initramfs. "linux": {"corrupt_table": {"signature": "BCFG", "offset": 100}}
inverts that byte of the installed table after the report: a control that
must fail. A control scenario says so at its top level, "control":
{"fails_with": <regular expression>}, which CTest reads: the test passes when
the runner's output matches it.

--platsim-scenario FILE boots a platsim scenario file as the platform of one
boot with no expectations of its own (the comparison with platsim still
holds). What acts only after the boot is left out, with a note: "machine"
(the boot reaches no hardware, and QEMU's machine has none of the model's
devices) and "pmic_calls". What would change the boot but cannot be staged in
OVMF is refused with the reason.
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path

import linux_checks
from harness_report import parse_report
from json_text import without_comments
from table_compare import PLATFORM_TABLES, difference

OVMF_CODE = Path("/usr/share/OVMF/OVMF_CODE_4M.fd")
OVMF_VARS = Path("/usr/share/OVMF/OVMF_VARS_4M.fd")
BOOT_TIMEOUT_SECONDS = 90  # an idle machine boots in about 4 s; leave room for a loaded one

IASL_DECODED = ("LPIT", "CSRT")
IASL_COMPLAINTS = re.compile(r"incorrect checksum|warning|error|invalid|unknown", re.IGNORECASE)
IASL_FINE = re.compile(r"^\s*(compilation|\d+ errors?, \d+ warnings?)", re.IGNORECASE)

SETUP_GUID = "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"
PRAM_CONF_GUID = "ECB54CD9-E5AE-4FDC-A971-E877756068F7"
PRAM_HOB_GUID = "454DB25C-E506-4F90-A6DF-69E0223E3F2B"
KNOWN_VARIABLE_GUIDS = {
    "Setup": SETUP_GUID,
    "PRAM_Conf": PRAM_CONF_GUID,
    "PramBaseAddress": PRAM_HOB_GUID,
    "PramSize": PRAM_HOB_GUID,
}
DEFAULT_ATTRIBUTES = 3  # non-volatile, boot-service access

# The embedded default platform that platsim starts from; a scenario states
# what differs. Kept in step with platsim by the model comparison: a default
# that drifted would show as differing tables or variables.
SETUP_SIZE = 616
SETUP_PRAM_SELECTOR_OFFSET = 602
DEFAULT_PLATFORM_INFO = {"board_id": 8, "pmic_type": 0}
DEFAULT_PRAM_BASE = 0x7F000000
DEFAULT_SETUP = bytes(SETUP_PRAM_SELECTOR_OFFSET) + b"2" + bytes(SETUP_SIZE - SETUP_PRAM_SELECTOR_OFFSET - 1)
# Other platform firmware that the model platform also carries; the driver's
# start-up does not read them, so their contents are plain.
PLATFORM_POLICY_BYTE = 0

PLATFORM_KEYS = {"description", "hob_list", "platform_info", "pram_hob", "variables", "protocols"}
# Of a platsim scenario: what acts only after the boot, left out of a boot in
# OVMF; and what would change the boot but cannot be staged there.
AFTER_THE_BOOT = {
    "machine": "the boot reaches no hardware, and QEMU's machine has none of the model's devices",
    "pmic_calls": "the harness runs the boot alone, no PMIC call follows it",
}
NOT_STAGEABLE = {
    "variable_faults": "OVMF's variable services cannot be made to fail",
    "table_refusals": "OVMF's ACPI table protocol cannot be made to refuse a table",
}
ANSI_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[@-Z\\-_])")


class ScenarioError(Exception):
    """The scenario file asks for something this runner cannot set up."""


def number(value):
    return int(value, 0) if isinstance(value, str) else int(value)


def guid_text(value):
    return value.strip("{}").upper()


# ---------------------------------------------------------------- scenario ---

def variable_bytes(name, spec):
    if ("hex" in spec) == ("size" in spec):
        raise ScenarioError(f"variable {name}: give exactly one of 'hex' and 'size'")
    if "hex" in spec:
        return bytes.fromhex(spec["hex"])
    data = bytearray([number(spec.get("fill", 0))] * number(spec["size"]))
    for offset, value in spec.get("bytes", {}).items():
        data[int(offset)] = number(value)
    return bytes(data)


def initial_variables(platform):
    """name -> (guid, attributes, data) or None (absent), defaults merged in."""
    variables = {"Setup": (SETUP_GUID, DEFAULT_ATTRIBUTES, DEFAULT_SETUP),
                 "PRAM_Conf": None, "PramBaseAddress": None, "PramSize": None}
    for name, spec in (platform.get("variables") or {}).items():
        if spec is None:
            variables[name] = None
            continue
        unknown = set(spec) - {"hex", "size", "fill", "bytes", "guid", "attributes"}
        if unknown:
            raise ScenarioError(f"variable {name}: unknown fields {sorted(unknown)}")
        guid = spec.get("guid", KNOWN_VARIABLE_GUIDS.get(name))
        if guid is None:
            raise ScenarioError(f"variable {name}: no GUID")
        variables[name] = (guid_text(guid), number(spec.get("attributes", DEFAULT_ATTRIBUTES)),
                           variable_bytes(name, spec))
    return variables


def variable_guid(name, platform):
    spec = (platform.get("variables") or {}).get(name) or {}
    return guid_text(spec.get("guid", KNOWN_VARIABLE_GUIDS.get(name, "")))


def firmware_scenario(platsim_scenario, name):
    """A platsim scenario as a firmware scenario of one boot, and the notes on what was left out."""
    platform = dict(platsim_scenario)
    for key, reason in NOT_STAGEABLE.items():
        if key in platform:
            raise ScenarioError(f"{key}: {reason}")
    protocols = platform.get("protocols") or {}
    if "nvs_area" in protocols and (protocols["nvs_area"] or {}).get("fields", {}) != {}:
        raise ScenarioError("protocols.nvs_area: the harness installs an NVS area without fields")
    if "nvs_area" in protocols and protocols["nvs_area"] is None:
        raise ScenarioError("protocols.nvs_area: the harness always installs an NVS area")
    policy = protocols.get("platform_policy", {})
    if policy is None or number(policy.get("byte16", PLATFORM_POLICY_BYTE)) != PLATFORM_POLICY_BYTE:
        raise ScenarioError(f"protocols.platform_policy: the harness installs one with byte 16 = {PLATFORM_POLICY_BYTE}")
    notes = [f"not staged: {key} ({reason})" for key, reason in AFTER_THE_BOOT.items() if key in platform]
    for key in AFTER_THE_BOOT:
        platform.pop(key, None)
    description = platform.get("description", name)
    return {"description": description, "platform": platform,
            "boots": [{"description": f"the boot of {name}"}]}, notes


def harness_config(platform, first_boot, linux=None):
    """The harness's scenario.cfg for one boot (format in harness/scenario_config.h).
    linux: None, or the boot's "linux" entry with "reserve": (base, size) added."""
    unknown = set(platform) - PLATFORM_KEYS
    if unknown:
        raise ScenarioError(f"unknown platform fields {sorted(unknown)}")
    lines = []
    hob_list = platform.get("hob_list", "present")
    if hob_list not in ("present", "absent"):
        raise ScenarioError("a raw HOB list is not set up in firmware")
    lines.append(f"hob_list {hob_list}")
    info = platform.get("platform_info", DEFAULT_PLATFORM_INFO)
    if info is not None:
        info = {**DEFAULT_PLATFORM_INFO, **info}
        lines.append(f"platform_info {number(info['board_id']):x} {number(info['pmic_type']):x}")
    pram_hob = platform.get("pram_hob", {"base": DEFAULT_PRAM_BASE})
    if pram_hob is not None:
        lines.append(f"pram_hob {number(pram_hob.get('base', DEFAULT_PRAM_BASE)):x}")
    for name, value in initial_variables(platform).items():
        if not first_boot:
            lines.append(f"keep {name} {variable_guid(name, platform)}")
        elif value is None:
            lines.append(f"delete {name} {variable_guid(name, platform)}")
        else:
            guid, attributes, data = value
            lines.append(f"variable {name} {guid} {attributes:x} {data.hex() or '-'}")
    protocols = platform.get("protocols") or {}
    if not protocols.get("acpi_table", True):
        raise ScenarioError("OVMF always carries the ACPI table protocol")
    if protocols.get("acpi_support", True):
        lines.append("acpi_support")
    lines.append("nvs_area")
    lines.append(f"platform_policy {PLATFORM_POLICY_BYTE:x}")
    if linux is not None:
        lines.extend(linux_config_lines(linux))
    return "\n".join(lines) + "\n"


def linux_config_lines(linux):
    unknown = set(linux) - {"corrupt_table", "reserve"}
    if unknown:
        raise ScenarioError(f"linux: unknown fields {sorted(unknown)}")
    base, size = linux["reserve"]
    lines = [f"reserve_memory {base:x} {size:x}"]
    corrupt = linux.get("corrupt_table")
    if corrupt is not None:
        lines.append(f"corrupt_table {corrupt['signature']} {number(corrupt['offset']):x}")
    lines.append(f"linux \\{linux_checks.KERNEL_FILE} {linux_checks.KERNEL_COMMAND_LINE}")
    return lines


def platform_for_boot(platform, store):
    """The platform as platsim should see it for a boot that starts from `store`
    (name -> (guid, attributes, data) or None), the store an earlier boot left."""
    carried = dict(platform)
    carried["variables"] = {
        name: None if value is None else {"guid": value[0], "attributes": value[1], "hex": value[2].hex()}
        for name, value in store.items()}
    return carried


# ------------------------------------------------------------------- boot ---

def stage(work_dir, harness, driver, config, vars_copy, linux_files=None):
    esp = work_dir / "esp"
    if esp.exists():
        shutil.rmtree(esp)
    (esp / "EFI" / "BOOT").mkdir(parents=True)
    shutil.copyfile(harness, esp / "EFI" / "BOOT" / "BOOTX64.EFI")
    shutil.copyfile(driver, esp / "PlatformTablesDxe.efi")
    (esp / "scenario.cfg").write_text(config)
    if linux_files is not None:
        kernel, initramfs = linux_files
        shutil.copyfile(kernel, esp / linux_checks.KERNEL_FILE)
        shutil.copyfile(initramfs, esp / linux_checks.INITRAMFS_FILE)
    if not vars_copy.exists():
        shutil.copyfile(OVMF_VARS, vars_copy)
    return esp


def qemu_command(esp, vars_copy):
    return ["qemu-system-x86_64", "-machine", "q35,accel=tcg", "-m", "256", "-nographic", "-no-reboot",
            "-net", "none",
            "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={OVMF_CODE}",
            "-drive", f"if=pflash,format=raw,unit=1,file={vars_copy}",
            "-drive", f"file=fat:rw:{esp},format=raw",
            "-serial", "mon:stdio"]


def timed_qemu_command(esp, vars_copy):
    """QEMU under `timeout`: a harness that never powers the machine off cannot hang the run."""
    return ["timeout", "--kill-after=5", str(BOOT_TIMEOUT_SECONDS)] + qemu_command(esp, vars_copy)


def boot(esp, vars_copy, log_path):
    """Runs QEMU to the harness's shutdown; returns (exit code, console text, seconds)."""
    command = timed_qemu_command(esp, vars_copy)
    started = time.monotonic()
    with open(log_path, "wb") as log:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                env={**os.environ, "TMPDIR": str(esp.parent)})
    seconds = time.monotonic() - started
    text = ANSI_ESCAPE.sub("", log_path.read_bytes().decode("latin-1")).replace("\r", "")
    return result.returncode, text, seconds


# ----------------------------------------------------------------- checks ---

def store_after(report):
    return {name: None if value is None else (value["guid"], value["attributes"], bytes(value["data"]))
            for name, value in report["variables"].items()}


def check_expectations(expect, report, previous, store_before, failures):
    if "status" in expect and report.get("start_status") != number(expect["status"]):
        failures.append(f"driver status {report.get('start_status', 'missing'):#x}, "
                        f"expected {number(expect['status']):#x}")
    if "tables" in expect and sorted(report["tables"]) != sorted(expect["tables"]):
        failures.append(f"tables {sorted(report['tables'])}, expected {sorted(expect['tables'])}")
    if "pram" in expect:
        pram = report["tables"].get("PRAM")
        if pram is None or len(pram["data"]) < 48:
            failures.append("no PRAM table to check")
        else:
            base, size = struct.unpack_from("<QI", pram["data"], 36)
            wanted = (number(expect["pram"]["base"]), number(expect["pram"]["size"]))
            if (base, size) != wanted:
                failures.append(f"PRAM base {base:#x} size {size:#x}, expected {wanted[0]:#x} {wanted[1]:#x}")
    if "set_variables" in expect:
        names = [call["name"] for call in report["set_variables"]]
        if names != expect["set_variables"] or report.get("set_variable_count") != len(expect["set_variables"]):
            failures.append(f"SetVariable calls {names} ({report.get('set_variable_count')}), "
                            f"expected {expect['set_variables']}")
    if expect.get("same_tables_as_before"):
        if previous is None:
            failures.append("no boot before this one to compare tables with")
        elif {k: bytes(v["data"]) for k, v in report["tables"].items()} != \
                {k: bytes(v["data"]) for k, v in previous["tables"].items()}:
            failures.append("the tables differ from the boot before")
    for name, wanted in expect.get("variables_after", {}).items():
        if name not in report["variables"]:
            failures.append(f"variable {name} not reported")
            continue
        actual = report["variables"][name]
        if wanted is None:
            if actual is not None:
                failures.append(f"variable {name} present after the boot, expected absent")
            continue
        if actual is None:
            failures.append(f"variable {name} absent after the boot")
            continue
        if "as_before" in wanted:
            if store_before.get(name) is None:
                failures.append(f"variable {name}: no value before the boot to compare with")
                continue
            expected_data = bytearray(store_before[name][2])
            for offset, value in wanted["as_before"].items():
                expected_data[int(offset)] = number(value)
        else:
            expected_data = bytes.fromhex(wanted["hex"])
        if bytes(actual["data"]) != bytes(expected_data):
            failures.append(f"variable {name}: {difference(bytes(actual['data']), bytes(expected_data))} "
                            f"(found/expected)")
        if actual["attributes"] != DEFAULT_ATTRIBUTES:
            failures.append(f"variable {name} has attributes {actual['attributes']:#x}")


def check_firmware_interface(report, failures):
    """What holds for every boot: a complete report, well-formed calls, valid checksums."""
    failures.extend(report["errors"])
    if not report.get("end"):
        failures.append("the harness did not finish its report")
    if report.get("load_status") != 0:
        failures.append(f"LoadImage status {report.get('load_status', 'missing')}")
    for signature in report["duplicate_tables"]:
        failures.append(f"{signature} installed more than once")
    for call in report["support_calls"]:
        if call["checksum"] != 1 or call["version"] != 0x0E or call["status"] != 0:
            failures.append(f"SetAcpiTable({call['signature']}) with checksum {call['checksum']} "
                            f"version {call['version']:#x} answered {call['status']:#x}")
    for call in report["set_variables"]:
        if call["attributes"] != DEFAULT_ATTRIBUTES or call["status"] != 0:
            failures.append(f"SetVariable({call['name']}) attributes {call['attributes']:#x} "
                            f"answered {call['status']:#x}")
    for signature, table in report["tables"].items():
        if sum(table["data"]) % 256 != 0:
            failures.append(f"{signature} checksum wrong in the firmware's copy")


def run_platsim(platsim, platform, boot_dir, failures):
    """platsim's report for the platform, with its tables as files; None if it failed."""
    scenario_path = boot_dir / "platform.json"
    scenario_path.write_text(json.dumps(platform, indent=2))
    tables_dir = boot_dir / "model-tables"
    tables_dir.mkdir()
    command = [str(platsim), "--scenario", str(scenario_path), "--tables", str(tables_dir), "--json"]
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        failures.append(f"platsim did not run: {error}")
        return None
    if result.returncode != 0:
        failures.append(f"platsim failed ({result.returncode}): {result.stderr.strip()}")
        return None
    model = json.loads(result.stdout)
    model["table_files"] = {path.stem: path.read_bytes() for path in tables_dir.glob("*.dat")}
    return model


def compare_with_model(report, model, failures):
    firmware_tables = {signature: bytes(table["data"]) for signature, table in report["tables"].items()}
    model_tables = {signature: data for signature, data in model["table_files"].items()
                    if signature in PLATFORM_TABLES}
    if sorted(firmware_tables) != sorted(model_tables):
        failures.append(f"firmware holds {sorted(firmware_tables)}, the model installs {sorted(model_tables)}")
    for signature in sorted(set(firmware_tables) & set(model_tables)):
        ours, theirs = firmware_tables[signature], model_tables[signature]
        if ours != theirs:
            failures.append(f"{signature} differs from the model (firmware/model): {difference(ours, theirs)}")
    if report.get("start_status") != model.get("status"):
        failures.append(f"driver status {report.get('start_status')} in firmware, {model.get('status')} in the model")
    if report.get("set_variable_count") != model.get("set_variable_calls"):
        failures.append(f"{report.get('set_variable_count')} SetVariable calls in firmware, "
                        f"{model.get('set_variable_calls')} in the model")
    model_variables = {(entry["name"], guid_text(entry["guid"])): entry for entry in model.get("variables_after", [])}
    for name, actual in report["variables"].items():
        entries = [entry for (entry_name, _), entry in model_variables.items() if entry_name == name]
        theirs = entries[0] if entries else None
        if actual is None or theirs is None:
            if (actual is None) != (theirs is None):
                failures.append(f"variable {name} {'absent' if actual is None else 'present'} in firmware, "
                                f"{'absent' if theirs is None else 'present'} in the model")
            continue
        theirs_data = bytes.fromhex(theirs["hex"])
        if bytes(actual["data"]) != theirs_data:
            failures.append(f"variable {name} differs from the model (firmware/model): "
                            f"{difference(bytes(actual['data']), theirs_data)}")
        if actual["attributes"] != theirs["attributes"] or guid_text(actual["guid"]) != guid_text(theirs["guid"]):
            failures.append(f"variable {name}: GUID or attributes differ from the model")


def check_with_iasl(report, boot_dir, failures):
    iasl_dir = boot_dir / "iasl"
    iasl_dir.mkdir()
    for signature in IASL_DECODED:
        table = report["tables"].get(signature)
        if table is None:
            continue
        path = iasl_dir / f"{signature}.dat"
        path.write_bytes(bytes(table["data"]))
        result = subprocess.run(["iasl", "-d", path.name], cwd=iasl_dir, capture_output=True, text=True,
                                timeout=60)
        dsl = iasl_dir / f"{signature}.dsl"
        text = result.stdout + result.stderr + (dsl.read_text(errors="replace") if dsl.exists() else "")
        complaints = [line.strip() for line in text.splitlines()
                      if IASL_COMPLAINTS.search(line) and not IASL_FINE.search(line)]
        if result.returncode != 0 or not dsl.exists():
            failures.append(f"iasl -d {signature} failed ({result.returncode})")
        if complaints:
            failures.append(f"iasl -d {signature}: {complaints[:4]}")


# ------------------------------------------------------------------- main ---

def published_pram_range(model):
    """(base, size) of the PRAM table platsim installs: the range the platform reserves."""
    table = (model or {}).get("table_files", {}).get("PRAM")
    if table is None:
        raise ScenarioError("the model publishes no PRAM table, so there is no persistent RAM to reserve")
    return linux_checks.PRAM_BODY.unpack_from(table, linux_checks.PRAM_BODY_OFFSET)


def boot_config(platform, spec, first_boot, model):
    linux = spec.get("linux")
    if linux is not None:
        linux = {**linux, "reserve": published_pram_range(model)}
    return harness_config(platform, first_boot, linux)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    scenarios = parser.add_mutually_exclusive_group(required=True)
    scenarios.add_argument("--scenario", type=Path, help="a firmware scenario (firmware-tests/scenarios/)")
    scenarios.add_argument("--platsim-scenario", type=Path,
                           help="a platsim scenario file, booted once with what of it maps to the harness")
    parser.add_argument("--harness", type=Path, required=True)
    parser.add_argument("--driver", type=Path, required=True)
    parser.add_argument("--platsim", type=Path, required=True)
    parser.add_argument("--work-dir", type=Path, required=True)
    parser.add_argument("--kernel", type=Path, help="the Linux kernel for boots that go on into Linux")
    parser.add_argument("--initramfs", type=Path, help="the initramfs built from linux/init")
    parser.add_argument("--stage-only", action="store_true",
                        help="stage the first boot's FAT directory and variable store, print the QEMU command")
    args = parser.parse_args()

    if args.platsim_scenario is not None:
        args.scenario = args.platsim_scenario
        try:
            scenario, notes = firmware_scenario(json.loads(without_comments(args.scenario.read_text())),
                                                args.scenario.name)
        except ScenarioError as error:
            sys.exit(f"{args.scenario.name} cannot be booted in OVMF: {error}")
        for note in notes:
            print(f"{args.scenario.name}: {note}")
    else:
        scenario = json.loads(args.scenario.read_text())
    platform = scenario["platform"]
    for required in (args.harness, args.driver):
        if not required.is_file():
            sys.exit(f"missing {required}: build the firmware preset first")
    linux_files = None
    if any("linux" in spec for spec in scenario["boots"]):
        linux_files = (args.kernel, args.initramfs)
        if not all(path is not None and path.is_file() for path in linux_files):
            sys.exit(f"{args.scenario.name} boots Linux: give --kernel and --initramfs "
                     f"(scripts/ensure-deps.sh installs the kernel; the host build makes the initramfs)")
    if args.work_dir.exists():
        shutil.rmtree(args.work_dir)
    args.work_dir.mkdir(parents=True)
    vars_copy = args.work_dir / "OVMF_VARS.fd"

    store = initial_variables(platform)
    previous = None
    all_failures = []
    for index, spec in enumerate(scenario["boots"], start=1):
        boot_dir = args.work_dir / f"boot{index}"
        boot_dir.mkdir()
        failures = []
        # The first boot gives platsim the scenario as it stands, defaults and all;
        # a later one starts the model from the store the boot before left.
        model_platform = platform if previous is None else platform_for_boot(platform, store)
        model = run_platsim(args.platsim, model_platform, boot_dir, failures)
        try:
            config = boot_config(platform, spec, previous is None, model)
        except ScenarioError as error:
            sys.exit(f"{args.scenario.name}, boot {index}: {error} {' '.join(failures)}")
        linux = spec.get("linux")
        esp = stage(args.work_dir, args.harness, args.driver, config, vars_copy,
                    linux_files if linux is not None else None)
        if args.stage_only:
            print(" ".join(timed_qemu_command(esp, vars_copy)) + " </dev/null")
            return 0
        exit_code, text, seconds = boot(esp, vars_copy, boot_dir / "console.log")
        print(f"boot {index} ({spec.get('description', '')}): QEMU exit {exit_code} after {seconds:.2f} s")
        if exit_code != 0:
            failures.append(f"QEMU exit code {exit_code}" + (" (timed out)" if exit_code in (124, 137) else ""))
        report = parse_report(text)
        check_firmware_interface(report, failures)
        check_expectations(spec.get("expect", {}), report, previous, store, failures)
        if model is not None:
            compare_with_model(report, model, failures)
        check_with_iasl(report, boot_dir, failures)
        if linux is not None:
            linux_checks.check_kernel_started(linux, report, failures)
            model_tables = (model or {}).get("table_files", {})
            linux_checks.check_linux(text, {name: model_tables[name] for name in PLATFORM_TABLES
                                            if name in model_tables}, failures)
        for failure in failures:
            print(f"  FAIL: {failure}")
        all_failures.extend(failures)
        store = {**store, **store_after(report)}
        previous = report
    if all_failures:
        print(f"{args.scenario.name}: {len(all_failures)} failures; artefacts in {args.work_dir}")
        return 1
    print(f"{args.scenario.name}: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
