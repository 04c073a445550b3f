"""The harness's report on the serial console, read back.

Every line the harness writes starts with "#H " (format in
harness/harness_main.cpp and the README): counts and statuses, the driver's
SetVariable and SetAcpiTable calls, each installed table and each variable
followed by its DATA lines.
"""

COUNT_TAGS = {"LOAD_STATUS": "load_status", "START_STATUS": "start_status",
              "SET_VARIABLE_CALLS": "set_variable_count", "SUPPORT_CALLS": "support_call_count",
              "KERNEL_LOAD_STATUS": "kernel_load_status", "KERNEL_EXIT": "kernel_exit"}

def parse_report_line(report, fields, target):
    """Adds one report line to the report; returns the bytearray that DATA lines
    after it extend, or None."""
    tag, rest = fields[0], fields[1:]
    if tag == "DATA":
        if target is None or int(rest[0], 16) != len(target):
            report["errors"].append(f"misplaced DATA line: {' '.join(fields)}")
        else:
            target.extend(bytes.fromhex(rest[1]))
        return target
    target = None
    if tag in COUNT_TAGS:
        report[COUNT_TAGS[tag]] = int(rest[0], 16)
    elif tag == "SET_VARIABLE":
        report["set_variables"].append({"name": rest[0], "guid": rest[1], "attributes": int(rest[2], 16),
                                        "size": int(rest[3], 16), "status": int(rest[4], 16)})
    elif tag == "SUPPORT_CALL":
        report["support_calls"].append({"signature": rest[0],
                                        "checksum": int(rest[1], 16), "version": int(rest[2], 16),
                                        "status": int(rest[3], 16)})
    elif tag == "TABLE":
        signature = rest[0]
        if signature in report["tables"]:
            report["duplicate_tables"].append(signature)
        target = bytearray()
        report["tables"][signature] = {"length": int(rest[1], 16), "data": target}
    elif tag == "VARIABLE":
        name, guid = rest[0], rest[1]
        if rest[2] == "ABSENT":
            report["variables"][name] = None
        elif rest[2] == "ERROR":
            report["errors"].append(f"variable {name} unreadable: status {rest[3]}")
        else:
            target = bytearray()
            report["variables"][name] = {"guid": guid, "attributes": int(rest[2], 16),
                                         "size": int(rest[3], 16), "data": target}
    elif tag in ("SETUP_ERROR", "TABLE_ERROR"):
        report["errors"].append(" ".join(fields))
    elif tag == "CORRUPTED":
        report["corrupted"] = " ".join(rest)
    elif tag in ("BEGIN", "END", "KERNEL_START"):
        report[tag.lower()] = True
    else:
        report["errors"].append(f"unknown report line: {' '.join(fields)}")
    return target


def parse_report(text):
    """The harness's report lines (see harness/harness_main.cpp) as a dict."""
    report = {"set_variables": [], "support_calls": [], "tables": {}, "variables": {},
              "errors": [], "duplicate_tables": []}
    target = None  # the bytearray that DATA lines extend
    for raw in text.splitlines():
        found = raw.find("#H ")
        if found < 0:
            continue
        fields = raw[found + 3:].split()
        if not fields:
            continue
        try:
            target = parse_report_line(report, fields, target)
        except (IndexError, ValueError):
            report["errors"].append(f"unreadable report line: {raw.strip()}")
            target = None
    for signature, table in report["tables"].items():
        if len(table["data"]) != table["length"]:
            report["errors"].append(f"{signature}: {len(table['data'])} bytes reported of {table['length']}")
    for name, variable in report["variables"].items():
        if variable is not None and len(variable["data"]) != variable["size"]:
            report["errors"].append(f"variable {name}: {len(variable['data'])} bytes reported of {variable['size']}")
    return report
