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

This machine's speed drifts by tens of percent within minutes, so only runs
that follow each other closely are compared: every figure that is judged is
the median of ratios of pairs, the two runs of a pair one after the other,
in turn which goes first; while a median's 95% interval is wider than the
precision asked for, more pairs are run, up to a limit.
"""

import argparse
import ctypes
import json
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
KINDS = ("opaque", "alpha")
KIND_TEXT = {
    "opaque": "smooth ramps with +-8 noise a channel",
    "alpha": "smooth ramps with +-8 noise a channel, smooth premultiplied alpha",
}
DOCUMENT_FIXED_ROOM = 16 * 1024  # printing/page_rendering.h
# The three ways PNGs are found written: IDAT chunks of libpng's and stb's
# size (the benchmark's own PNG, written by libpng through cairo), of
# Pillow's, and the whole image data in one chunk.
PNG_KINDS = (("8k", 8192, "8 KiB IDAT"), ("64k", 65536, "64 KiB IDAT"), ("one", None, "one IDAT"))


class BenchError(Exception):
    pass


# ---------------------------------------------------------------- statistics


def spread(values):
    """median, min, max and count; spread_percent = (max - min) / median."""
    if not values:
        return None
    median = statistics.median(values)
    return {
        "median": median,
        "min": min(values),
        "max": max(values),
        "count": len(values),
        "spread_percent": 100.0 * (max(values) - min(values)) / median if median else 0.0,
    }


def median_interval(values):
    """A 95% interval of the median from the order statistics (the binomial
    at p = 1/2 by its normal approximation): the k-th value from each end."""
    ordered = sorted(values)
    n = len(ordered)
    k = max(1, int((n - 1.96 * math.sqrt(n)) / 2.0))
    return ordered[k - 1], ordered[n - k]


def ratio_record(pairs):
    low, high = median_interval(pairs)
    record = spread(pairs)
    record.update({"pairs": pairs, "median_95": [low, high]})
    return record


def settled(ratios, precision, relative=False):
    low, high = median_interval(ratios)
    width = precision * (statistics.median(ratios) if relative else 1.0)
    return high - low <= 2.0 * width


# ---------------------------------------------------------------- processes


def parse_line(line, what):
    values = {}
    for word in line.split():
        name, equals, number = word.partition("=")
        if equals:
            try:
                values[name] = float(number)
            except ValueError:
                pass
    if "seconds" not in values:
        raise BenchError(f"{what}: no figures in {line.strip()!r}")
    return values


class Session:
    """printer_bench --session: a process that keeps the plugin and the
    picture and measures, one request a line, whatever it is asked for."""

    def __init__(self, options, kind, size):
        width, height = size
        argv = [options.program, "--session", kind, str(width), str(height), options.plugin]
        self.what = f"{kind} {width}x{height} session"
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        if self.process.stdout.readline().strip() != "ready":
            self.close()
            raise BenchError(f"{self.what} did not get ready")

    def ask(self, request):
        try:
            self.process.stdin.write(request + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            raise BenchError(f"{self.what} ended before {request!r}") from None
        return parse_line(self.process.stdout.readline(), f"{self.what}, {request}")

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_measure(options, argv, what):
    """One printer_bench measurement in a fresh process."""
    done = subprocess.run([options.program] + argv, stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise BenchError(f"{what} exited with {done.returncode}")
    return parse_line(done.stdout, what)


def run_timed(argv, env=None, preexec_fn=None, stderr_file=None):
    """A whole process: wall seconds from start to reaped, peak resident
    bytes, exit code."""
    with open(stderr_file or os.devnull, "w") as errors:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=errors, env=env,
                                   preexec_fn=preexec_fn)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_maxrss * 1024, process.returncode


def in_turn(pair, run_a, run_b):
    """a and b one after the other, a first in even pairs, so that a drift
    of the machine falls on both alike."""
    if pair % 2 == 0:
        a = run_a()
        return a, run_b()
    b = run_b()
    return run_a(), b


def progress(text):
    if sys.stderr.isatty():
        sys.stderr.write("\r  " + text.ljust(60))
        sys.stderr.flush()


# ---------------------------------------------------------------- tools and PNGs


def png_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise BenchError("not a PNG")
    at = 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        yield data[at + 4:at + 8], data[at + 8:at + 8 + length]
        at += 12 + length


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def rechunk_png(source, target, chunk_bytes):
    """The same PNG, the same compressed data, in IDAT chunks of
    `chunk_bytes` (None: one chunk)."""
    with open(source, "rb") as file:
        chunks = list(png_chunks(file.read()))
    image_data = b"".join(body for kind, body in chunks if kind == b"IDAT")
    step = chunk_bytes or len(image_data)
    parts = [b"\x89PNG\r\n\x1a\n"]
    written = False
    for kind, body in chunks:
        if kind != b"IDAT":
            parts.append(png_chunk(kind, body))
        elif not written:
            written = True
            for at in range(0, len(image_data), step):
                parts.append(png_chunk(b"IDAT", image_data[at:at + step]))
    with open(target, "wb") as file:
        file.write(b"".join(parts))


def first_line(argv, env=None):
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              env=env)
    except OSError:
        return ""
    return (done.stdout.splitlines() or [""])[0]


def is_elf(path):
    try:
        with open(path, "rb") as file:
            return file.read(4) == b"\x7fELF"
    except OSError:
        return False


def bind_mount_child(ours, target):
    """For preexec_fn: the child sees `ours` in place of `target`, in a mount
    namespace of its own with private propagation, so that the system's
    file stays as it is. Needs root."""
    libc = ctypes.CDLL(None, use_errno=True)
    clone_newns, ms_rec, ms_private, ms_bind = 0x20000, 0x4000, 0x40000, 0x1000

    def prepare():
        if (libc.unshare(clone_newns) != 0
                or libc.mount(None, b"/", None, ms_rec | ms_private, None) != 0
                or libc.mount(ours.encode(), target.encode(), None, ms_bind, None) != 0):
            os._exit(125)

    return prepare


class Tool:
    def __init__(self, name, path, version, command, env=None, preexec_fn=None, note=""):
        self.name, self.path, self.version = name, path, version
        self.command, self.env, self.preexec_fn, self.note = command, env, preexec_fn, note

    def run(self, png, pdf, errors):
        seconds, peak, code = run_timed(self.command(png, pdf), self.env, self.preexec_fn, errors)
        size = os.path.getsize(pdf) if os.path.exists(pdf) else 0
        if code != 0 or size == 0:
            with open(errors) as file:
                raise BenchError(f"{self.name} exited with {code}: {file.read(300)}")
        os.remove(pdf)
        return {"seconds": seconds, "peak_bytes": peak, "output_bytes": size}


def makes_pdf(tool, png, work):
    try:
        tool.run(png, os.path.join(work, "probe.pdf"), os.path.join(work, "probe.err"))
        return True
    except BenchError:
        return False


def find_img2pdf():
    path = shutil.which("img2pdf")
    if path is None:
        return None, "img2pdf is not installed"
    version = (first_line([path, "--version"]).split() + ["", ""])[1]
    tool = Tool("img2pdf", path, version, lambda png, pdf: [path, png, "-o", pdf])
    return tool, f"img2pdf {version} ({path})"


def find_convert(policy_dir, probe, work):
    """ImageMagick's convert (the program itself, not a script standing in
    for it), with this benchmark's policy, which allows PDF output."""
    candidates = [os.path.join(d, "convert") for d in os.environ.get("PATH", "").split(":") if d]
    path = next((c for c in candidates + ["/usr/bin/convert"]
                 if os.access(c, os.X_OK) and is_elf(c)), None)
    if path is None:
        return None, "ImageMagick is not installed"
    words = first_line([path, "-version"]).split() + ["", "", "", ""]
    version = f"{words[2]} {words[3]}"
    env = dict(os.environ, MAGICK_CONFIGURE_PATH=policy_dir)
    tool = Tool("convert", path, version, lambda png, pdf: [path, png, pdf], env)
    note = f"convert: ImageMagick {version} ({path}), policy from {policy_dir}"
    if makes_pdf(tool, probe, work):
        return tool, note
    ours = os.path.join(policy_dir, "policy.xml")
    listing = subprocess.run([path, "-list", "policy"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, env=env).stdout
    for line in listing.splitlines():
        system_file = line[len("Path: "):] if line.startswith("Path: ") else ""
        if not system_file.startswith("/") or system_file == ours:
            continue
        tool.preexec_fn = bind_mount_child(ours, system_file)
        if makes_pdf(tool, probe, work):
            tool.note = (f"the system's {system_file} refuses PDF, so the command sees ours in"
                         " its place (in a mount namespace of its own; the system's file is"
                         " unchanged)")
            return tool, note + "; " + tool.note
    return None, ("ImageMagick refuses PDF output under the system's policy, and the benchmark "
                  "could not give the command its own (that needs root)")


# ---------------------------------------------------------------- one picture


def size_for(megapixels):
    step = round(math.sqrt(megapixels * 1e6 / 12.0))
    return 4 * step, 3 * step


def pairs_for(options, megapixels):
    return options.pairs_above_12mp if megapixels > 12 else options.pairs


def measure_pairs(options, session, record):
    """Print and bare cairo in turn, more pairs while the median ratio is
    not known to +-precision."""
    pairs = pairs_for(options, record["megapixels"])
    most = pairs * options.pairs_limit_factor
    ratios, prints, bares = [], [], []
    for pair in range(most):
        if pair >= pairs and settled(ratios, options.precision):
            break
        progress(f"{record['kind']} {record['megapixels']:g} MP: pair {pair + 1}")
        plugin, bare = in_turn(pair, lambda: session.ask("plugin"), lambda: session.ask("bare"))
        ratios.append(plugin["seconds"] / bare["seconds"])
        prints.append(plugin)
        bares.append(bare)
    record["print"] = columns(prints)
    record["bare"] = columns(bares)
    record["print_over_bare"] = ratio_record(ratios)


def measure_rgb24_gain(options, session, record):
    """For an opaque picture: the bare path as RGB24 against ARGB32."""
    ratios = []
    for pair in range(options.rgb24_pairs):
        progress(f"{record['kind']} {record['megapixels']:g} MP: RGB24 pair {pair + 1}")
        rgb, argb = in_turn(pair, lambda: session.ask("bare"), lambda: session.ask("bare-argb32"))
        ratios.append(rgb["seconds"] / argb["seconds"])
    record["rgb24_over_argb32"] = ratio_record(ratios)


def columns(measurements):
    names = sorted({name for m in measurements for name in m})
    return {name: [m.get(name, 0.0) for m in measurements] for name in names}


def predicted_seconds(results, kind, tool, pixels):
    """One run of `tool` at `pixels`, from its medians at the two sizes
    before, growing as the pixel count to the power seen between them (at
    least linearly); 0 when nothing is known."""
    known = [(r["width"] * r["height"], statistics.median(r["tools"][tool]["seconds"]))
             for r in results
             if r["kind"] == kind and r.get("tools", {}).get(tool, {}).get("seconds")]
    if not known:
        return 0.0
    last_pixels, last_seconds = known[-1]
    power = 1.0
    if len(known) >= 2:
        before_pixels, before_seconds = known[-2]
        power = max(1.0, math.log(last_seconds / before_seconds)
                    / math.log(last_pixels / before_pixels))
    return last_seconds * (pixels / last_pixels) ** power


def tool_runs(tools, pngs):
    """(the record's name, the tool, the PNG it reads) for each tool run."""
    for tool in tools:
        if tool.name == "img2pdf":
            for key, _, _ in PNG_KINDS:
                yield f"img2pdf {key}", tool, pngs[key]
        else:
            yield tool.name, tool, pngs["8k"]


def measure_tools(options, tools, pngs, session, results, record, work):
    """Each tool run next to a Print in the session, before it and after it
    in turn; tool / Print is the figure."""
    pixels = record["width"] * record["height"]
    runs = options.tool_runs_above_12mp if record["megapixels"] > 12 else options.tool_runs
    record["tools"] = {}
    plan = []
    for name, tool, png in tool_runs(tools, pngs):
        entry = {"seconds": [], "over_print": [], "peak_bytes": [], "output_bytes": []}
        guess = predicted_seconds(results, record["kind"], name, pixels)
        if guess > 2 * options.tool_seconds:
            entry["skipped"] = f"not run: one run would take about {guess:.0f} s"
        else:
            plan.append((name, tool, png, entry))
        record["tools"][name] = entry
    for run in range(runs):
        for name, tool, png, entry in plan:
            spent = sum(entry["seconds"])
            if run > 0 and spent + spent / run > options.tool_seconds:
                continue  # another run would pass the time a tool has at one size
            progress(f"{record['kind']} {record['megapixels']:g} MP: {name} run {run + 1}")
            pdf, errors = os.path.join(work, "tool.pdf"), os.path.join(work, "tool.err")
            printed, measured = in_turn(run, lambda: session.ask("plugin"),
                                        lambda: tool.run(png, pdf, errors))
            for key in ("seconds", "peak_bytes", "output_bytes"):
                entry[key].append(measured[key])
            entry["over_print"].append(measured["seconds"] / printed["seconds"])


def measure_growth(options, session, smaller, record):
    """Print at this size against Print at the size before, in turn, over
    the pixel ratio."""
    small_w, small_h = smaller
    pixel_ratio = record["width"] * record["height"] / (small_w * small_h)
    ratios = []
    with Session(options, record["kind"], smaller) as small:
        for pair in range(pairs_for(options, record["megapixels"])):
            progress(f"{record['kind']} {record['megapixels']:g} MP: growth pair {pair + 1}")
            large, little = in_turn(pair, lambda: session.ask("plugin"),
                                    lambda: small.ask("plugin"))
            ratios.append(large["seconds"] / little["seconds"] / pixel_ratio)
    record["growth"] = ratio_record(ratios)
    record["growth"]["from"] = [small_w, small_h]


def measure_fresh(options, record):
    """Print and bare cairo each in a fresh process, for peak memory, which
    a process that printed before would blur."""
    size = [record["kind"], str(record["width"]), str(record["height"])]
    prints, bares = [], []
    for pair in range(options.fresh_pairs):
        progress(f"{record['kind']} {record['megapixels']:g} MP: fresh pair {pair + 1}")
        plugin, bare = in_turn(
            pair,
            lambda: run_measure(options, ["--measure", "plugin"] + size + [options.plugin],
                                "the fresh Print"),
            lambda: run_measure(options, ["--measure", "bare"] + size + [options.plugin],
                                "the fresh bare cairo"))
        prints.append(plugin)
        bares.append(bare)
    record["fresh_process"] = {"print": columns(prints), "bare": columns(bares)}


def measure_user_level(options, convert, png, record, work):
    """print-picture (whole process) and convert in turn; then print-picture's
    phases in fresh processes."""
    script = os.path.join(TOP, "examples", "print-picture.lua")
    argv = [options.kestovar, "--plugin", options.plugin, script, png, "discard.device", "0"]
    errors = os.path.join(work, "user.err")

    def print_picture():
        seconds, peak, code = run_timed(argv, stderr_file=errors)
        if code != 0:
            with open(errors) as file:
                raise BenchError(f"print-picture exited with {code}: {file.read(300)}")
        return {"seconds": seconds, "peak_bytes": peak}

    pairs = options.user_pairs_above_12mp if record["megapixels"] > 12 else options.user_pairs
    most = pairs * options.pairs_limit_factor
    ours, theirs, ratios = [], [], []
    for pair in range(most):
        if convert is None and pair >= pairs:
            break
        if pair >= pairs and settled(ratios, options.user_precision, relative=True):
            break
        progress(f"{record['kind']} {record['megapixels']:g} MP: user pair {pair + 1}")
        if convert is None:
            ours.append(print_picture())
            continue
        pdf = os.path.join(work, "convert.pdf")
        mine, other = in_turn(pair, print_picture, lambda: convert.run(png, pdf, errors))
        ours.append(mine)
        theirs.append(other)
        ratios.append(other["seconds"] / mine["seconds"])
    user = {"print_picture": columns(ours)}
    if convert is not None:
        user["convert"] = columns(theirs)
        user["convert_over_print_picture"] = ratio_record(ratios)
    runs = []
    for run in range(options.split_runs):
        progress(f"{record['kind']} {record['megapixels']:g} MP: print-picture phases {run + 1}")
        runs.append(run_measure(options, ["--user-split", png, options.plugin],
                                "print-picture's phases"))
    split = {name: statistics.median(values) for name, values in columns(runs).items()}
    split["decode_seconds"] = split["load_seconds"] - split["premultiply_seconds"]
    split["runs"] = len(runs)
    user["split"] = split
    record["user"] = user


def write_pngs(options, record, work):
    pngs = {}
    source = os.path.join(work, "picture-8k.png")
    run_measure_png = [options.program, "--write-png", record["kind"], str(record["width"]),
                       str(record["height"]), source]
    if subprocess.run(run_measure_png).returncode != 0:
        raise BenchError("the PNG could not be written")
    for key, chunk_bytes, _ in PNG_KINDS:
        path = os.path.join(work, f"picture-{key}.png")
        if path != source:
            rechunk_png(source, path, chunk_bytes)
        pngs[key] = path
    record["png_bytes"] = os.path.getsize(source)
    return pngs


def measure_picture(options, tools, results, kind, megapixels, smaller, work):
    width, height = size_for(megapixels)
    record = {"kind": kind, "megapixels": megapixels, "width": width, "height": height}
    pngs = write_pngs(options, record, work)
    with Session(options, kind, (width, height)) as session:
        measure_pairs(options, session, record)
        if kind == "opaque" and 1 <= megapixels <= 12:
            measure_rgb24_gain(options, session, record)
        measure_tools(options, tools, pngs, session, results, record, work)
        if smaller is not None and 2.1 * smaller[0] * smaller[1] >= width * height:
            measure_growth(options, session, smaller, record)
    measure_fresh(options, record)
    convert = next((t for t in tools if t.name == "convert"), None)
    measure_user_level(options, convert, pngs["8k"], record, work)
    for path in pngs.values():
        os.remove(path)
    return record


# ---------------------------------------------------------------- targets


def find(results, kind, megapixels):
    return next((r for r in results if r["kind"] == kind and r["megapixels"] == megapixels), None)


def target(name, checks):
    """checks: (met, detail) for each case; no case, not checked."""
    return {"name": name, "checked": bool(checks), "met": bool(checks) and all(m for m, _ in checks),
            "detail": "; ".join(d for _, d in checks)}


def interval_text(record, unit=""):
    low, high = record["median_95"]
    return (f"{record['median']:.3f}{unit} (95% {low:.3f}-{high:.3f}, range {record['min']:.3f}-"
            f"{record['max']:.3f}, {record['count']} pairs)")


def check_targets(results):
    def at_12(kind):
        return find(results, kind, 12)

    faster_user, faster_print, linear_time, linear_memory = [], [], [], []
    for kind in KINDS:
        small, large = at_12(kind), find(results, kind, 24)
        ratio = small and small.get("user", {}).get("convert_over_print_picture")
        if ratio:
            faster_user.append((ratio["median"] >= 1.6,
                                f"{kind} 12 MP {interval_text(ratio, 'x')}"))
        runs = small and small.get("tools", {}).get("convert", {}).get("over_print")
        if runs:
            s = spread(runs)
            faster_print.append((s["median"] >= 1.6, f"{kind} 12 MP {s['median']:.2f}x (range "
                                 f"{s['min']:.2f}-{s['max']:.2f}, {s['count']} runs)"))
        if small and large and "growth" in large and large["growth"]["from"] == [
                small["width"], small["height"]]:
            g = large["growth"]
            linear_time.append((abs(g["median"] - 1) <= 0.10, f"{kind} {interval_text(g)}"))
        if small and large:
            pixel_ratio = large["width"] * large["height"] / (small["width"] * small["height"])
            growth = (statistics.median(large["fresh_process"]["print"]["peak_bytes"])
                      / statistics.median(small["fresh_process"]["print"]["peak_bytes"])
                      / pixel_ratio)
            linear_memory.append((abs(growth - 1) <= 0.10, f"{kind} {growth:.3f} x twice"))
    over_bare, memory = [], []
    for r in results:
        label = f"{r['kind']} {r['megapixels']:g} MP"
        if r["megapixels"] >= 1:
            over_bare.append((r["print_over_bare"]["median"] <= 1.05,
                              f"{label} {interval_text(r['print_over_bare'])}"))
        pixels = r["width"] * r["height"]
        plugin = statistics.median(r["fresh_process"]["print"]["peak_bytes"])
        allowed = (statistics.median(r["fresh_process"]["bare"]["peak_bytes"]) + pixels * 5
                   + DOCUMENT_FIXED_ROOM)
        memory.append((plugin <= allowed,
                       f"{label} {plugin / pixels:.1f} <= {allowed / pixels:.1f} B/px"))
    return [
        target("print-picture at least 1.6x as fast as convert at 12 MP (user level)",
               faster_user),
        target("Print at least 1.6x as fast as convert at 12 MP (Print level)", faster_print),
        target("Print / bare cairo <= 1.05 (median) at every size from 1 MP up", over_bare),
        target("Print's time at 24 MP within 10% of twice 12 MP's", linear_time),
        target("Print's peak memory <= bare cairo's + the document room, every size", memory),
        target("Print's peak memory at 24 MP within 10% of twice 12 MP's", linear_memory),
    ]


# ---------------------------------------------------------------- tables


def median_of(values):
    return statistics.median(values) if values else None


def cell(value, form, width):
    return (form % value).rjust(width) if value is not None else "-".rjust(width)


def plugin_share_ms(record):
    """The plugin's own share: the median over the pairs of Print - bare."""
    pairs = zip(record["print"]["seconds"], record["bare"]["seconds"])
    return 1e3 * statistics.median(p - b for p, b in pairs)


def print_tables(run, out):
    machine = run["machine"]
    out.write(f"machine: {machine['cpu']}, {machine['cores']} cores; cairo {machine['cairo']} "
              f"({machine['cairo_library']}), its deflate: {machine['deflate']}\n"
              f"  load average at start {machine['load_at_start']:.1f}, "
              f"at end {machine['load_at_end']:.1f}\n")
    for note in machine["tool_notes"]:
        out.write(f"  {note}\n")
    out.write("Print = printer.Print(pixels, w, h, \"discard.device\", 0) in the host's Lua state;"
              " bare = byte-order conversion + the same cairo calls, document discarded;\n"
              "+ms = the plugin's own share, median of (Print - bare) over the pairs;\n"
              "tools and print-picture = the whole process, PNG in, PDF out (print-picture:"
              " kestovar examples/print-picture.lua PNG discard.device 0)\n"
              "ratios: median (95% interval of the median) of pairs run one after the other;"
              " spread = (max - min) / median\n")
    for kind in KINDS:
        rows = [r for r in run["results"] if r["kind"] == kind]
        if not rows:
            continue
        out.write(f"\n{kind} picture: {KIND_TEXT[kind]}\n")
        out.write("Print level        ---- Print ---- - bare -  -------- Print / bare -------"
                  "  -------- tool / Print (median of runs) --------\n")
        out.write("    MP  w x h      median s spread%  median s  median   95% interval pairs"
                  "    +ms  convert  img2pdf: 8k IDAT   64k    one\n")
        for r in rows:
            p, b, ratio = r["print"], r["bare"], r["print_over_bare"]
            tools = r.get("tools", {})
            out.write(f"{r['megapixels']:6g}  {r['width']}x{r['height']:<7}"
                      f"{median_of(p['seconds']):9.3f} {spread(p['seconds'])['spread_percent']:7.1f}"
                      f"{median_of(b['seconds']):10.3f}  {ratio['median']:6.3f}  "
                      f"{ratio['median_95'][0]:.3f}-{ratio['median_95'][1]:.3f} {ratio['count']:5d}"
                      f"{plugin_share_ms(r):7.1f}")
            for name, width in (("convert", 9), ("img2pdf 8k", 14), ("img2pdf 64k", 7),
                                ("img2pdf one", 7)):
                runs = tools.get(name, {}).get("over_print")
                out.write(cell(median_of(runs), "%.2fx", width))
            out.write("\n")
        out.write("User level         -- print-picture --  --- convert ---  convert / print-picture"
                  "     - print-picture's phases, ms -\n")
        out.write("    MP  w x h      median s   peak B/px  median s  B/px  median   95% interval"
                  " pairs decode premul.  Print write\n")
        for r in rows:
            user = r["user"]
            pixels = r["width"] * r["height"]
            ours, theirs = user["print_picture"], user.get("convert")
            ratio = user.get("convert_over_print_picture")
            split = user["split"]
            out.write(f"{r['megapixels']:6g}  {r['width']}x{r['height']:<7}"
                      f"{median_of(ours['seconds']):9.3f}"
                      f"{median_of(ours['peak_bytes']) / pixels:12.1f}"
                      + cell(theirs and median_of(theirs["seconds"]), "%.3f", 10)
                      + cell(theirs and median_of(theirs["peak_bytes"]) / pixels, "%.1f", 6))
            if ratio:
                out.write(f"  {ratio['median']:6.3f}  {ratio['median_95'][0]:.3f}-"
                          f"{ratio['median_95'][1]:.3f} {ratio['count']:5d}")
            else:
                out.write(" " * 30)
            out.write(f"{split['decode_seconds'] * 1e3:6.0f}{split['premultiply_seconds'] * 1e3:8.0f}"
                      f"{split['print_seconds'] * 1e3:7.0f}{split['write_seconds'] * 1e3:6.1f}\n")
        out.write("Memory and size    - peak resident, bytes a pixel -      ----- PDF bytes a pixel"
                  " -----  growth from the size before\n")
        out.write("    MP  w x h      Print   bare  +room convert img2pdf  Print convert img2pdf"
                  "  PNG  (Print time / pixel ratio)\n")
        for r in rows:
            pixels = r["width"] * r["height"]
            fresh = r["fresh_process"]
            tools = r.get("tools", {})
            plugin = median_of(fresh["print"]["peak_bytes"]) / pixels
            bare = median_of(fresh["bare"]["peak_bytes"]) / pixels
            room = bare + 5 + DOCUMENT_FIXED_ROOM / pixels

            def tool_median(name, key):
                values = tools.get(name, {}).get(key)
                return median_of(values) / pixels if values else None

            out.write(f"{r['megapixels']:6g}  {r['width']}x{r['height']:<7}{plugin:7.1f}{bare:7.1f}"
                      f"{room:7.1f}" + cell(tool_median("convert", "peak_bytes"), "%.1f", 8)
                      + cell(tool_median("img2pdf one", "peak_bytes"), "%.1f", 8)
                      + f"{median_of(r['print']['output_bytes']) / pixels:7.3f}"
                      + cell(tool_median("convert", "output_bytes"), "%.3f", 8)
                      + cell(tool_median("img2pdf one", "output_bytes"), "%.3f", 8)
                      + f"{r['png_bytes'] / pixels:5.2f}")
            if "growth" in r:
                out.write(f"  {interval_text(r['growth'])}")
            out.write("\n")
        for r in rows:
            for name, entry in r.get("tools", {}).items():
                if "skipped" in entry:
                    out.write(f"  {name} at {r['megapixels']:g} MP: {entry['skipped']}\n")
            if "rgb24_over_argb32" in r:
                out.write(f"  bare cairo, RGB24 / ARGB32 at {r['megapixels']:g} MP: "
                          f"{interval_text(r['rgb24_over_argb32'])}\n")


def print_targets(targets, out):
    out.write("\ntargets\n")
    for t in targets:
        state = "met" if t["met"] else ("NOT MET" if t["checked"] else "not checked")
        out.write(f"  {state:12} {t['name']}\n")
        if t["detail"]:
            out.write(f"               {t['detail']}\n")


def summary_markdown(run):
    """The targets as a Markdown table, for the README."""
    machine = run["machine"]
    lines = [f"Run of {time.strftime('%Y-%m-%d', time.gmtime())}, `{run['settings']['command']}`,"
             f" {run['wall_seconds'] / 60:.0f} minutes; cairo's deflate: {machine['deflate']};"
             f" load average {machine['load_at_start']:.1f} at the start,"
             f" {machine['load_at_end']:.1f} at the end.", "",
             "| target | | figures: median (95% interval of the median, range, count) |",
             "|---|---|---|"]
    for t in run["targets"]:
        state = "met" if t["met"] else ("**not met**" if t["checked"] else "not checked")
        lines.append(f"| {t['name']} | {state} | {t['detail'].replace('; ', '<br>')} |")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- plot


def draw_plot(run, path):
    """Time per picture against megapixels, one line a tool, a panel a
    picture kind."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    figure, panels = plt.subplots(1, 2, figsize=(11, 4.6), sharey=True)
    for panel, kind in zip(panels, KINDS):
        rows = [r for r in run["results"] if r["kind"] == kind]
        lines = {
            "print-picture (whole process)": [r["user"]["print_picture"]["seconds"] for r in rows],
            "Print": [r["print"]["seconds"] for r in rows],
            "bare cairo": [r["bare"]["seconds"] for r in rows],
            "convert": [r.get("tools", {}).get("convert", {}).get("seconds") for r in rows],
        }
        for key, _, text in PNG_KINDS:
            lines[f"img2pdf, {text}"] = [r.get("tools", {}).get(f"img2pdf {key}", {})
                                         .get("seconds") for r in rows]
        for label, series in lines.items():
            points = [(r["megapixels"], statistics.median(s)) for r, s in zip(rows, series) if s]
            if points:
                style = "--" if label.startswith("img2pdf") else "-"
                panel.plot(*zip(*points), style, marker="o", markersize=3, label=label)
        panel.set_xscale("log")
        panel.set_yscale("log")
        sizes = [r["megapixels"] for r in rows]
        panel.set_xticks(sizes, [f"{mp:g}" for mp in sizes])
        panel.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
        panel.yaxis.set_major_formatter(matplotlib.ticker.FormatStrFormatter("%g"))
        panel.set_title(f"{kind} picture")
        panel.set_xlabel("megapixels")
        panel.grid(True, which="both", alpha=0.3)
    panels[0].set_ylabel("seconds per picture (median)")
    panels[1].legend(fontsize=8)
    figure.suptitle("PNG or pixels in, PDF out: time per picture")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


# ---------------------------------------------------------------- main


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
    add("--json", default=os.path.join(HERE, "results.json"))
    add("--plot", default=os.path.join(HERE, "results.png"))
    add("--no-plot", action="store_true")
    add("--policy-dir", default=os.path.join(HERE, "imagemagick"))
    add("--command", default="bench/bench.py", help="how the run was started, for the record")
    options = parser.parse_args(argv)
    options.sizes = [float(s) for s in options.sizes.split(",")]
    options.pictures = options.pictures.split(",")
    if any(k not in KINDS for k in options.pictures) or options.pairs < 5 \
            or options.pairs_above_12mp < 5 or options.pairs_limit_factor < 1:
        parser.error("pictures are opaque or alpha; at least 5 pairs; a limit factor >= 1")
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
    progress("")
    if sys.stderr.isatty():
        sys.stderr.write("\r")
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
