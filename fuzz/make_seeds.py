#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora and dictionaries.

usage: make_seeds.py SOURCE_DIR OUT_DIR

OUT_DIR/<target>/ receives the seeds, OUT_DIR/<target>.dict the dictionary.
The seeds are made from scenarios/ (the platforms and PMIC calls they
describe, encoded in each target's input layout) and from the firmware
hand-offs the tests use; the scenario target takes the files themselves.
The layouts are the ones the harness bodies decode (fuzz/*_target.cpp).
"""
import json
import pathlib
import re
import struct
import sys

SOURCE = pathlib.Path(sys.argv[1])
OUT = pathlib.Path(sys.argv[2])

KIND_PLATFORM_INFO, KIND_PRAM, KIND_OTHER_GUID, KIND_OTHER_TYPE = range(4)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def load_scenario(path):
    """A scenario file without its // comments."""
    out, in_string, escaped, text = [], False, False, path.read_text()
    i = 0
    while i < len(text):
        c = text[i]
        if in_string:
            in_string = c != '"' or escaped
            escaped = c == "\\" and not escaped
        elif c == '"':
            in_string = True
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
            continue
        out.append(c)
        i += 1
    return json.loads("".join(out))


def integer(value, default=0):
    if value is None:
        return default
    return int(value, 0) if isinstance(value, str) else int(value)


# ---- boot: the firmware hand-off ----

def boot_input(handoff=False, records=None, install=True, setup=(True, 616, 0x32), pram_conf=None,
               pram_base=None, pram_size=None, setup_read_fault=None, protocols=(0, 0), refused=0):
    if records is None:
        records = [(KIND_PLATFORM_INFO, bytes([0, 0, 8] + [0] * 167)), (KIND_PRAM, struct.pack("<Q", 0x7F000000))]
    out = bytearray([1 if handoff else 0])
    if handoff:
        out.append(1)  # with the end HOB
    out.append(len(records))
    for kind, data in records:
        out.append(kind)
        length = 24 + ((len(data) + 7) & ~7)
        out += u16(length) + bytes([len(data)]) + data
    out += bytes([0 if install else 1, 0, 0, 0])
    present, size, selector = setup
    mode = (1 | 0x10 if size == 616 else 1) if present else 0
    if setup_read_fault is not None:
        mode |= 2
    out.append(mode)
    if present:
        if size != 616:
            out += u16(size)
        out += bytes([0]) + bytes(min(size, 8))
        if size > 602:
            out.append(selector)
    if setup_read_fault is not None:
        out.append(setup_read_fault)
    for variable in (pram_conf, pram_base, pram_size):
        if variable is None:
            out.append(0)
        else:
            out.append(1)
            out += u16(len(variable)) + bytes([0]) + variable[:8]
    out += bytes(protocols) + bytes([refused])
    for bit in range(4):
        if refused & (1 << bit):
            out.append(0)
    return bytes(out)


def boot_seeds():
    return {
        "default": boot_input(),
        "handoff_first": boot_input(handoff=True),
        "no_hob_list": boot_input(install=False),
        "setup_read_fails": boot_input(setup_read_fault=1),
        "setup_absent": boot_input(setup=(False, 0, 0)),
        "setup_too_large": boot_input(setup=(True, 700, 0x32)),
        "pram_conf_override": boot_input(pram_conf=b"3"),
        # The override's write-back after a read that returns fewer than 616 bytes.
        "setup_short_pram_conf_override": boot_input(setup=(True, 600, 0), pram_conf=b"3"),
        "pram_stored": boot_input(pram_base=struct.pack("<Q", 0x7F000000), pram_size=u32(0x1000000)),
        "pram_refused": boot_input(refused=0x08),
        "support_protocol_absent": boot_input(protocols=(0, 1)),
        "table_protocol_null": boot_input(protocols=(2, 0)),
        "no_platform_info": boot_input(records=[(KIND_PRAM, struct.pack("<Q", 0x7F000000))]),
    }


# ---- pmic: the board and the calls ----

def pmic_slots():
    """The slots of PMIC_OPS in order, each with its parameter kinds."""
    header = (SOURCE / "driver/pmic/pmic_ops.h").read_text()
    slots = []
    for name, params in re.findall(r"\(\*(\w+)\)\(([^)]*)\)", header):
        kinds = []
        for p in [p.strip() for p in params.split(",")]:
            if p in ("", "VOID"):
                continue
            if "REGISTER_SETTING" in p:
                kinds.append("table")
            elif kinds and kinds[-1] == "table":
                kinds.append("count")
            else:
                kinds.append("value")
        slots.append((name, kinds))
    return slots


def call_arguments(call, kinds, names):
    out = bytearray()
    for kind, name in zip(kinds, names):
        if kind == "value":
            out += u32(integer(call.get(name)) if isinstance(call, dict) else 0)
        elif kind == "table":
            table = call.get(name, []) if isinstance(call, dict) else []
            out.append(len(table[:5]))
            for record in table[:5]:
                operation = {"replace": 0, "and": 1, "or": 2, "clear": 3}.get(record.get("operation"), 0)
                out += bytes([integer(record.get("register")) & 0xFF, operation,
                              integer(record.get("mask")) & 0xFF, integer(record.get("value")) & 0xFF])
    return bytes(out)


def parameter_names():
    """Parameter names per slot, from the header's declarations."""
    header = (SOURCE / "driver/pmic/pmic_ops.h").read_text()
    names = {}
    for name, params in re.findall(r"\(\*(\w+)\)\(([^)]*)\)", header):
        names[name] = [re.sub(r"(?<!^)([A-Z])", r"_\1", p.split()[-1].lstrip("*")).lower()
                       for p in params.split(",") if p.strip() not in ("", "VOID")]
    return names


def window_length_field(us):
    """The target's encoding of the length of the power unit's window on bus
    6: up to 255 us as it is; from 0x7800 29.5 ms plus 8 us steps up to
    45.9 ms. A length between the two ranges takes the nearer end."""
    if us <= 255 + (29500 - 255) // 2:
        return min(us, 255)
    return 0x7800 | min(0x7FF, max(0, us - 29500) // 8)


def semaphore_fields(unit):
    """The grant field (low byte: the grant latency in us; high byte: the
    window's start in 256 us) and the window field (bit 0: a window). The
    target grants every request within 255 us: a semaphore never granted,
    or granted late at every request, becomes a window of the power unit
    from the start, at most 45.9 ms long, that the first requests wait out."""
    latency = unit.get("grant_latency_ns", 20000)
    usage = unit.get("bus_usage", [])
    latency_us = None if latency is None else integer(latency) // 1000
    window = None
    if latency_us is None or latency_us > 255:
        window = (0, 45900 if latency_us is None else latency_us)
        latency_us = 0
    elif usage:
        start_us = integer(usage[0].get("start_ns")) // 1000
        window = (start_us, integer(usage[0]["end_ns"]) // 1000 - start_us)
    grant = latency_us | (min(255, window[0] // 256) << 8 if window else 0)
    busy = (window_length_field(window[1]) << 1 | 1) if window else 0
    return u16(grant) + u16(busy)


def pmic_input(scenario, slots, names):
    info = scenario.get("platform_info", {})
    machine = scenario.get("machine", {})
    unit = machine.get("power_unit", {})
    out = bytearray([integer(info.get("pmic_type")) % 6, integer(info.get("board_id"), 8),
                     integer(machine.get("revision"), 8)])
    needed = (integer(unit.get("registers", {}).get("0x104")) & 0x100) != 0
    out.append(1 if needed else 0)
    out += semaphore_fields(unit)
    out += bytes(7)        # controllers as the default platform has them
    out += bytes([0])      # no controller stalls
    out += bytes([1, 0])   # an NVS area that names no base
    out += bytes([0, 0])   # the platform policy, byte 0
    # The calls alone: the target has no steps between them.
    calls = [c for c in scenario.get("pmic_calls", []) if isinstance(c, str) or "op" in c][:11]
    index = {name: i for i, (name, _) in enumerate(slots)}
    out.append(len(calls))
    for call in calls:
        op = call if isinstance(call, str) else call["op"]
        slot = index[op]
        out.append(slot)
        out += call_arguments(call, slots[slot][1], names[op])
    return bytes(out)


# Boards and calls that reach the failure paths, with the answers of the
# devices after them: 0x00 acknowledges, 0xC0 does not (fuzz/pmic_target.cpp).
ACK, NACK = 0x00, 0xC0
FAILURE_PATH_SEEDS = {
    # The register-number write of a read not acknowledged at its address, on
    # a board that needs the semaphore and gets it: the semaphore must still
    # be given back.
    "variant0_semaphore_register_nack": (
        {"platform_info": {"pmic_type": 0},
         "machine": {"power_unit": {"registers": {"0x104": "0x100"}}},
         "pmic_calls": [{"op": "ReadRegister", "register": "0x1E"}, {"op": "ReadRegister", "register": "0x1E"}]},
        [NACK]),
    # Event reads whose device never acknowledges: the TPL they raised must
    # come back down on the failed-read path.
    "variant1_event_reads_nack": (
        {"platform_info": {"pmic_type": 1},
         "pmic_calls": ["PeekEvents", "TakeEvents", "GetEventsA", "GetEventsB"]},
        [NACK] * 32),
    "variant2_event_reads_nack": (
        {"platform_info": {"pmic_type": 2},
         "pmic_calls": ["PeekEvents", "TakeEvents", "GetEventsA", "GetEventsB"]},
        [NACK] * 32),
}


# ---- dictionaries ----

def scenario_tokens():
    tokens = set()
    for source in (SOURCE / "model").glob("scenario*.cpp"):
        tokens.update(re.findall(r'"([a-z_0-9]{3,})"', source.read_text()))
    for path in (SOURCE / "scenarios").glob("*.json"):
        tokens.update(re.findall(r'"([A-Za-z_0-9]{3,})"', path.read_text()))
    return sorted(tokens)


def write_dict(path, entries):
    lines = []
    for entry in entries:
        data = entry.encode() if isinstance(entry, str) else entry
        lines.append('"' + "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\' else "\\x%02x" % b
                                   for b in data) + '"')
    path.write_text("\n".join(lines) + "\n")


def guid_bytes(macro, text):
    m = re.search(macro + r"\s*\\\s*\{\s*([^}]*)\{([^}]*)\}", text)
    a, b, c = [int(x, 0) for x in m.group(1).split(",")[:3]]
    return struct.pack("<IHH", a, b, c) + bytes(int(x, 0) for x in m.group(2).split(","))


def main():
    for target in ("boot", "pmic", "scenario"):
        (OUT / target).mkdir(parents=True, exist_ok=True)
    for name, data in boot_seeds().items():
        (OUT / "boot" / name).write_bytes(data)
    slots, names = pmic_slots(), parameter_names()
    for path in sorted((SOURCE / "scenarios").glob("*.json")):
        (OUT / "pmic" / path.stem).write_bytes(pmic_input(load_scenario(path), slots, names))
        (OUT / "scenario" / path.name).write_bytes(path.read_bytes())
    for name, (scenario, answers) in FAILURE_PATH_SEEDS.items():
        (OUT / "pmic" / name).write_bytes(pmic_input(scenario, slots, names) + bytes(answers))
    (OUT / "scenario" / "empty.json").write_text("{}")

    headers = (SOURCE / "driver/startup/platform_info.h").read_text() + \
        (SOURCE / "driver/acpi/platform_variables.h").read_text() + (SOURCE / "driver/uefi/hob.h").read_text()
    guids = [guid_bytes(m, headers) for m in ("PLATFORM_INFO_HOB_GUID", "PRAM_HOB_GUID", "HOB_LIST_GUID")]
    write_dict(OUT / "boot.dict", guids + [b"\x04\x00", b"\xff\xff", b"\x01\x00", b"0", b"1", b"2", b"3",
                                           b"\x68\x02"])
    write_dict(OUT / "pmic.dict", [bytes([i]) for i in range(len(slots))] + [b"\xc0", b"\xff"])
    write_dict(OUT / "scenario.dict", scenario_tokens() + ["null", "true", "false", "0x", "{", "}", "[", "]"])


main()
