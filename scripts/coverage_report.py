#!/usr/bin/env python3
"""Prints the driver's coverage from gcovr's JSON report, with the branches
that the exceptions file lists as untakeable counted apart and shown with
their reasons.

usage: coverage_report.py COVERAGE_JSON EXCEPTIONS_FILE

Exit code 1 when a branch or a function that is not listed was not taken."""
import json
import pathlib
import sys


def load_exceptions(path):
    exceptions = []
    for line in pathlib.Path(path).read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        file, function, text, reason = [part.strip() for part in line.split(" | ", 3)]
        exceptions.append({"file": file, "function": function, "text": text, "reason": reason, "matched": 0})
    return exceptions


def enclosing_function(functions, line):
    best = None
    for f in functions:
        if f["lineno"] <= line and (best is None or f["lineno"] > best["lineno"]):
            best = f
    return best["name"].split("(")[0].split()[-1] if best else ""


def main():
    report = json.loads(pathlib.Path(sys.argv[1]).read_text())
    exceptions = load_exceptions(sys.argv[2])
    lines = [0, 0]
    functions = [0, 0]
    branches = [0, 0]
    excepted = 0
    missing = []
    for f in report["files"]:
        source = pathlib.Path(f["file"]).read_text().splitlines()
        for function in f.get("functions", []):
            functions[1] += 1
            functions[0] += function["execution_count"] > 0
            if function["execution_count"] == 0:
                missing.append(f"function not called: {f['file']}:{function['lineno']} {function['name']}")
        for line in f["lines"]:
            if line.get("gcovr/noncode"):
                continue
            lines[1] += 1
            lines[0] += line["count"] > 0
            untaken = [b for b in line.get("branches", []) if b["count"] == 0]
            branches[1] += len(line.get("branches", []))
            branches[0] += len(line.get("branches", [])) - len(untaken)
            if not untaken:
                continue
            number = line["line_number"]
            text = source[number - 1].strip()
            function = enclosing_function(f.get("functions", []), number)
            listed = [e for e in exceptions if e["file"] == f["file"] and e["function"] == function and e["text"] == text]
            if listed:
                listed[0]["matched"] += len(untaken)
                excepted += len(untaken)
            else:
                missing.append(f"branch not taken: {f['file']}:{number} ({function}) {text}")

    def percent(covered, total):
        return 100.0 * covered / total if total else 100.0

    print(f"lines:     {percent(*lines):5.1f} % ({lines[0]} of {lines[1]})")
    print(f"functions: {percent(*functions):5.1f} % ({functions[0]} of {functions[1]})")
    print(f"branches:  {percent(*branches):5.1f} % ({branches[0]} of {branches[1]}); "
          f"{excepted} listed as untakeable; {percent(branches[0], branches[1] - excepted):.1f} % of the takeable")
    print(f"untakeable branches ({sys.argv[2]}):")
    for e in exceptions:
        state = f"{e['matched']} branch(es)" if e["matched"] else "STALE: no untaken branch there"
        print(f"  {e['file']} {e['function']}: {e['text']}\n      {state}: {e['reason']}")
    for m in missing:
        print("  " + m)
    return 1 if missing else 0


sys.exit(main())
