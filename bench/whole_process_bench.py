#!/usr/bin/env python3
"""Whole-process speed and memory of platsim on long and short runs.

For each scenario and each way of running it (text report, --json, --image),
prints the virtual time the run covered, the wall time the whole process took
beyond a boot-only run of the same kind, the ratio of the two (how many times
faster than real time), and the peak resident set size, as /usr/bin/time
measures them. Each figure is the best of --repeat runs.

Then the size of the reports of a variant-3 board whose semaphore is granted
5 ms after each request: the lines of the text report, the bytes of the JSON
report, of the trace and of the HTML page, and the time headless Chromium
takes to load and render the page.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SCENARIOS = [
    os.path.join(HERE, "scenarios", "long_variant3_never_granted.json"),
    os.path.join(ROOT, "scenarios", "variant3.json"),
]
SLOW_SEMAPHORE = os.path.join(HERE, "scenarios", "variant3_slow_semaphore.json")
MODES = {"text": [], "json": ["--json"], "image": ["--image"], "image json": ["--image", "--json"]}


def timed(command):
    """Wall seconds and peak RSS in KiB of one run of `command`, its output thrown away.

    The wall time is taken here (/usr/bin/time counts hundredths of a second);
    the peak RSS is /usr/bin/time's."""
    with tempfile.NamedTemporaryFile("r") as figures:
        begin = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", figures.name] + command, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - begin
        rss = figures.read().split()[-1]
    return wall, int(rss)


def best(command, repeat):
    runs = [timed(command) for _ in range(repeat)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def virtual_ns(platsim, scenario, extra):
    """The end of the last PMIC call in virtual time, from the JSON report."""
    out = subprocess.run([platsim, "--scenario", scenario, "--json"] + extra, check=True, capture_output=True, text=True)
    calls = json.loads(out.stdout)["pmic_calls"]
    return max((c["begin_ns"] + c["duration_ns"] for c in calls if c["available"]), default=0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--platsim", default=os.path.join(ROOT, "build", "bin", "platsim"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--no-image", action="store_true", help="skip the runs of the shipped image")
    parser.add_argument("scenarios", nargs="*", default=SCENARIOS)
    args = parser.parse_args()

    print(f"{'scenario':<34} {'mode':<11} {'virtual':>10} {'wall beyond boot':>17} {'x real time':>12} {'peak RSS':>10}")
    for scenario in args.scenarios:
        vns = None
        for mode, extra in MODES.items():
            if args.no_image and "--image" in extra:
                continue
            if vns is None:
                vns = virtual_ns(args.platsim, scenario, [])
            boot, _ = best([args.platsim] + extra, args.repeat)
            wall, rss = best([args.platsim, "--scenario", scenario] + extra, args.repeat)
            beyond = max(wall - boot, 1e-4)
            ratio = vns / 1e9 / beyond
            name = re.sub(r"\.json$", "", os.path.basename(scenario))
            print(f"{name:<34} {mode:<11} {vns / 1e6:>8.1f}ms {beyond:>16.3f}s {ratio:>12.1f} {rss / 1024:>8.1f}MB",
                  flush=True)
    report_sizes(args.platsim, SLOW_SEMAPHORE)
    return 0


def report_sizes(platsim, scenario):
    with tempfile.TemporaryDirectory() as scratch:
        html, trace = os.path.join(scratch, "report.html"), os.path.join(scratch, "run.jsonl")
        text = subprocess.run([platsim, "--scenario", scenario, "--html", html, "--trace", trace], check=True,
                              capture_output=True, text=True).stdout
        doc = subprocess.run([platsim, "--scenario", scenario, "--json"], check=True, capture_output=True).stdout
        print(f"\n{os.path.basename(scenario)}: text report {text.count(chr(10))} lines, JSON {len(doc)} bytes, "
              f"trace {os.path.getsize(trace)} bytes, HTML {os.path.getsize(html)} bytes")
        chromium = shutil.which("chromium")
        if not chromium:
            print("  (no chromium on PATH: the page's render time is not measured)")
            return
        command = [chromium, "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={scratch}/profile",
                   "--dump-dom", "file://" + html]
        seconds, _ = best(command, 3)
        print(f"  headless Chromium loads and renders the page in {seconds:.2f} s")


if __name__ == "__main__":
    sys.exit(main())
