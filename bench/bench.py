#!/usr/bin/env python3
"""How fast and how lean a print is, against a bare cairo program and the
usual command-line tools; prints the tables and whether the targets are met,
writes the figures as JSON and draws them as a PNG.

Two levels are compared:
- Print level: printer.Print(pixels, w, h, "discard.device", 0) timed in the
  host's Lua state (printer_bench --session), against the bare cairo path in
  the same process, and against img2pdf and ImageMagick `convert`, whole
  processes turning a PNG of the picture into a PDF file.
- User level: examples/print-picture.lua PNG discard.device 0 in kestovar,
  a whole process, against `convert PNG out.pdf`; and the phases of
  print-picture (load, premultiply, Print, write) timed one by one.
- JPEG in: the opaque picture as a JPEG (quality 90), print-picture against
  convert and img2pdf, with the documents' sizes.

The parts: pair_statistics (medians of ratios), processes (running and
timing), png_rechunk, tools (img2pdf, convert), picture_run (everything
measured at one size), targets, tables, plot; this file reads the options
and runs them.

This machine's speed drifts by tens of percent within minutes, so only runs
that follow each other closely are compared: every figure that is judged is
the median of ratios of pairs, the two runs of a pair one after the other,
in turn which goes first; while a median's 95% interval is wider than the
precision asked for, more pairs are run, up to a limit.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import zlib

from picture_kinds import KINDS
from picture_run import measure_picture, size_for
from plot import draw_plot
from processes import BenchError
from tables import print_tables, print_targets, summary_markdown
from targets import check_targets
from tools import find_convert, find_img2pdf, first_line

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def linked_library(path, name):
    """Where the dynamic loader finds `name` (e.g. "libcairo") for `path`."""
    listing = subprocess.run(["ldd", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True).stdout
    for line in listing.splitlines():
        words = line.split()
        if words and words[0].startswith(name + ".") and "=>" in words and len(words) > 2:
            return words[2]
    return None


def deflate_record(program):
    """Which cairo the measuring program runs with, and what compresses."""
    cairo = linked_library(program, "libcairo") or "unknown"
    over_libdeflate = cairo != "unknown" and linked_library(cairo, "libdeflate") is not None
    deflate = ("libdeflate level 6 (linux/cairo/libdeflate_layer)" if over_libdeflate
               else f"zlib {zlib.ZLIB_RUNTIME_VERSION}, cairo's default level")
    return {"cairo_library": cairo, "deflate": deflate}


def machine_record():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as file:
            cpu = next(line.split(":", 1)[1].strip() for line in file
                       if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    cairo = first_line(["pkg-config", "--modversion", "cairo"]) or "unknown"
    return {"cpu": cpu, "cores": os.cpu_count(), "cairo": cairo, "load_at_start": os.getloadavg()[0]}


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    add = parser.add_argument
    add("--build", default=os.path.join(TOP, "build-release"),
        help="the build folder with printer_bench, printer.ksp and kestovar")
    add("--sizes", default="0.25,1,4,12,24", help="picture sizes in megapixels")
    add("--pictures", default="opaque,alpha", help="opaque and/or alpha")
    add("--pairs", type=int, default=11, help="Print/bare pairs a size up to 12 MP")
    add("--pairs-above-12mp", type=int, default=5)
    add("--pairs-limit-factor", type=int, default=3,
        help="up to N times as many pairs while a median is unsettled (1: never more)")
    add("--precision", type=float, default=0.02,
        help="Print / bare's median is settled when its 95%% interval is within +-this")
    add("--rgb24-pairs", type=int, default=5, help="bare RGB24/ARGB32 pairs, opaque 1-12 MP")
    add("--user-pairs", type=int, default=5, help="print-picture/convert pairs up to 12 MP")
    add("--user-pairs-above-12mp", type=int, default=3)
    add("--user-precision", type=float, default=0.05,
        help="convert / print-picture is settled within +-this share of its median")
    add("--split-runs", type=int, default=3, help="print-picture phase runs a size")
    add("--fresh-pairs", type=int, default=2, help="fresh-process pairs, for peak memory")
    add("--tool-runs", type=int, default=5, help="runs of each tool a size up to 12 MP")
    add("--tool-runs-above-12mp", type=int, default=2)
    add("--tool-seconds", type=float, default=30,
        help="no further run of a tool at a size past this; none where one would take 2x")
    add("--no-tools", action="store_true", help="neither img2pdf nor convert")
    add("--out", help="the folder for results.json and results.png; default: a new folder"
        " under the temporary folder, so that a run leaves the tree alone")
    add("--json", help="where the figures go (default OUT/results.json)")
    add("--plot", help="where the plot goes (default OUT/results.png)")
    add("--no-plot", action="store_true")
    add("--policy-dir", default=os.path.join(HERE, "imagemagick"))
    add("--command", default="bench/bench.py", help="how the run was started, for the record")
    options = parser.parse_args(argv)
    options.sizes = [float(s) for s in options.sizes.split(",")]
    options.pictures = options.pictures.split(",")
    if any(k not in KINDS for k in options.pictures) or options.pairs < 5 \
            or options.pairs_above_12mp < 5 or options.pairs_limit_factor < 1:
        parser.error("pictures are opaque or alpha; at least 5 pairs; a limit factor >= 1")
    if options.out is None and (options.json is None or
                                (options.plot is None and not options.no_plot)):
        options.out = tempfile.mkdtemp(prefix="printer-bench-results.")
    if options.out is not None:
        os.makedirs(options.out, exist_ok=True)
    options.json = options.json or os.path.join(options.out, "results.json")
    if options.plot is None and not options.no_plot:
        options.plot = os.path.join(options.out, "results.png")
    options.program = os.path.join(options.build, "printer_bench")
    options.plugin = os.path.join(options.build, "printer.ksp")
    options.kestovar = os.path.join(options.build, "kestovar")
    return options


def main(argv):
    options = parse_arguments(argv)
    start = time.perf_counter()
    run = {"machine": dict(machine_record(), **deflate_record(options.program)), "settings": {
        k: v for k, v in vars(options).items() if isinstance(v, (int, float, str, list))}}
    results = []
    with tempfile.TemporaryDirectory(prefix="printer-bench.") as work:
        tools, notes = [], []
        if not options.no_tools:
            probe = os.path.join(work, "probe.png")
            subprocess.run([options.program, "--write-png", "alpha", "64", "48", probe],
                           check=True)
            for tool, note in (find_img2pdf(), find_convert(options.policy_dir, probe, work)):
                notes.append(note)
                if tool is not None:
                    tools.append(tool)
        run["machine"]["tool_notes"] = notes
        print(f"bench: figures go to {options.json}"
              + ("" if options.no_plot else f", the plot to {options.plot}"), file=sys.stderr)
        for note in notes:
            print(f"bench: {note}", file=sys.stderr)
        try:
            for index, megapixels in enumerate(options.sizes):
                smaller = size_for(options.sizes[index - 1]) if index > 0 else None
                for kind in options.pictures:
                    results.append(measure_picture(options, tools, results, kind, megapixels,
                                                   smaller, work))
        except BenchError as error:
            print(f"\nbench: {error}", file=sys.stderr)
            return 1
    run["machine"]["load_at_end"] = os.getloadavg()[0]
    run["wall_seconds"] = time.perf_counter() - start
    run["results"] = results
    run["targets"] = check_targets(results)
    print_tables(run, sys.stdout)
    print_targets(run["targets"], sys.stdout)
    print(f"\n{len(results)} pictures measured in {run['wall_seconds']:.0f} s")
    print("\nsummary, in Markdown:\n" + summary_markdown(run))
    with open(options.json, "w") as file:
        json.dump(run, file, indent=1)
    print(f"figures written to {options.json}")
    if not options.no_plot:
        draw_plot(run, options.plot)
        print(f"plot drawn in {options.plot}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
