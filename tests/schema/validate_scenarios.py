#!/usr/bin/env python3
"""Checks platsim's JSON Schema of scenario files with Debian's jsonschema.

Every file of scenarios/ and tests/scenario/image_paths/ (and the platform of
every firmware scenario) must validate; and on hand-made cases, a document the schema accepts must be one
the loader accepts too, and a few the loader rejects for their names must be
rejected by the schema as well.

usage: validate_scenarios.py PLATSIM SOURCE_DIR
"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

import jsonschema

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "firmware-tests"))
from json_text import without_comments  # noqa: E402  (the runner's reading of comments)


# Documents the schema accepts: the loader must accept each.
ACCEPTED = [
    {},
    {"platform_info": {"pmic_type": 2}, "pmic_calls": ["InitPlatform", {"op": "GetEventsA", "events": "0x10"},
                                                       {"device": "variant2_pmic", "registers": {"0x00": "0x20"}},
                                                       {"wait_ns": 1000, "label": "idle"}, "IsVbusPresent"]},
    {"machine": {"i2c": {"6": {"condition": "hidden", "clock_hz": 100000000}},
                 "power_unit": {"grant_latency_ns": None, "bus_usage": [{"start_ns": 0, "end_ns": 10}]},
                 "devices": [{"kind": "register_file", "bus": 3, "address": "0x50", "registers": {"0x01": 2}}]}},
    {"variables": {"Setup": {"size": 616, "bytes": {"602": "0x31"}}, "PRAM_Conf": None},
     "variable_faults": {"Setup": {"read_status": "EFI_DEVICE_ERROR"}},
     "table_refusals": [{"via": "acpi_support", "signature": "BCFG", "status": 9}],
     "protocols": {"nvs_area": {"fields": {"0x10": 1}}, "platform_policy": None}},
    {"pmic_calls": [{"op": "ApplyRegisterTable", "table": [{"register": "0x26", "operation": "or", "value": 1}]},
                    {"platform": {"revision": 8, "costs": {"port_ns": 500}}, "label": "later stepping"}]},
]

# Documents with a wrong name (or form): both must reject each.
REJECTED = [
    {"platfrom_info": {}},
    {"machine": {"i2c": {"6": {"stuck_activ": True}}}},
    {"machine": {"i2c": {"7": {}}}},
    {"machine": {"devices": [{"kind": "variant9_pmic"}]}},
    {"machine": {"devices": [{"kind": "charger", "primary": {}}]}},
    {"pmic_calls": ["InitPlatfrom"]},
    {"pmic_calls": ["WriteRegister"]},
    {"pmic_calls": [{"op": "WriteRegister", "register": 1, "valu": 2}]},
    {"pmic_calls": [{"device": "charger", "bus": 2, "kind": "charger"}]},
    {"pmic_calls": [{"variables": {}}]},
    {"variable_faults": {"Setup": {"read_status": "EFI_BROKEN"}}},
    {"hob_list": "missing"},
]


def loader_accepts(platsim, document, scratch):
    path = Path(scratch) / "case.json"
    path.write_text(json.dumps(document))
    result = subprocess.run([platsim, str(path)], capture_output=True, text=True, timeout=120)
    if result.returncode not in (0, 2):
        raise RuntimeError(f"platsim failed ({result.returncode}) on {document}: {result.stderr}")
    return result.returncode == 0, result.stderr.strip()


def main():
    platsim, source = sys.argv[1], Path(sys.argv[2])
    schema = json.loads(subprocess.run([platsim, "--schema"], capture_output=True, text=True, check=True).stdout)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    failures = []

    files = sorted((source / "scenarios").glob("*.json"))
    files += sorted((source / "tests" / "scenario" / "image_paths").glob("*.json"))
    for path in files + sorted((source / "firmware-tests" / "scenarios").glob("*.json")):
        document = json.loads(without_comments(path.read_text()))
        if path.parent.name == "scenarios" and path.parent.parent.name == "firmware-tests":
            document = document["platform"]
        for error in validator.iter_errors(document):
            failures.append(f"{path.relative_to(source)}: {'/'.join(map(str, error.path))}: {error.message[:200]}")
    if not files:
        failures.append("no scenario files found")

    with tempfile.TemporaryDirectory() as scratch:
        for document in ACCEPTED:
            if not validator.is_valid(document):
                failures.append(f"the schema rejects a good case: {document}")
            accepted, reason = loader_accepts(platsim, document, scratch)
            if not accepted:
                failures.append(f"the schema accepts what the loader rejects: {document}: {reason}")
        for document in REJECTED:
            if validator.is_valid(document):
                failures.append(f"the schema accepts a wrong name: {document}")
            if loader_accepts(platsim, document, scratch)[0]:
                failures.append(f"the loader accepts a case meant to be wrong: {document}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(files)} scenario files, {len(ACCEPTED)} accepted and {len(REJECTED)} rejected cases checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
