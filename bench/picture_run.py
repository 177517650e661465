"""Everything measured of one picture at one size."""

import math
import os
import shutil
import statistics
import subprocess

from pair_statistics import columns, ratio_record, settled
from png_rechunk import PNG_KINDS, rechunk_png
from processes import BenchError, Session, in_turn, progress, run_measure, run_timed

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

def label(record):
    return f"{record['kind']} {record['megapixels']:g} MP"


def mb(count):
    return f"{count / 1e6:.1f} MB"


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
        plugin, bare = in_turn(pair, lambda: session.ask("plugin"), lambda: session.ask("bare"))
        ratios.append(plugin["seconds"] / bare["seconds"])
        progress(f"{label(record)}: pair {pair + 1}: Print {plugin['seconds']:.3f} s, bare"
                 f" {bare['seconds']:.3f} s, Print / bare {ratios[-1]:.3f}")
        prints.append(plugin)
        bares.append(bare)
    record["print"] = columns(prints)
    record["bare"] = columns(bares)
    record["print_over_bare"] = ratio_record(ratios)


def measure_rgb24_gain(options, session, record):
    """For an opaque picture: the bare path as RGB24 against ARGB32."""
    ratios = []
    for pair in range(options.rgb24_pairs):
        rgb, argb = in_turn(pair, lambda: session.ask("bare"), lambda: session.ask("bare-argb32"))
        ratios.append(rgb["seconds"] / argb["seconds"])
        progress(f"{label(record)}: bare RGB24 / ARGB32 pair {pair + 1}: {ratios[-1]:.3f}")
    record["rgb24_over_argb32"] = ratio_record(ratios)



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
            pdf, errors = os.path.join(work, "tool.pdf"), os.path.join(work, "tool.err")
            printed, measured = in_turn(run, lambda: session.ask("plugin"),
                                        lambda: tool.run(png, pdf, errors))
            for key in ("seconds", "peak_bytes", "output_bytes"):
                entry[key].append(measured[key])
            entry["over_print"].append(measured["seconds"] / printed["seconds"])
            progress(f"{label(record)}: {name} run {run + 1}: {measured['seconds']:.3f} s,"
                     f" {name} / Print {entry['over_print'][-1]:.2f}x,"
                     f" PDF {measured['output_bytes']} bytes")


def measure_growth(options, session, smaller, record):
    """Print at this size against Print at the size before, in turn, over
    the pixel ratio."""
    small_w, small_h = smaller
    pixel_ratio = record["width"] * record["height"] / (small_w * small_h)
    ratios = []
    with Session(options, record["kind"], smaller) as small:
        for pair in range(pairs_for(options, record["megapixels"])):
            large, little = in_turn(pair, lambda: session.ask("plugin"),
                                    lambda: small.ask("plugin"))
            ratios.append(large["seconds"] / little["seconds"] / pixel_ratio)
            progress(f"{label(record)}: growth pair {pair + 1}: {ratios[-1]:.3f}")
    record["growth"] = ratio_record(ratios)
    record["growth"]["from"] = [small_w, small_h]


def measure_fresh(options, record):
    """Print and bare cairo each in a fresh process, for peak memory, which
    a process that printed before would blur."""
    size = [record["kind"], str(record["width"]), str(record["height"])]
    prints, bares = [], []
    for pair in range(options.fresh_pairs):
        plugin, bare = in_turn(
            pair,
            lambda: run_measure(options, ["--measure", "plugin"] + size + [options.plugin],
                                "the fresh Print"),
            lambda: run_measure(options, ["--measure", "bare"] + size + [options.plugin],
                                "the fresh bare cairo"))
        prints.append(plugin)
        bares.append(bare)
        progress(f"{label(record)}: fresh pair {pair + 1}: peak Print {mb(plugin['peak_bytes'])},"
                 f" bare {mb(bare['peak_bytes'])}")
    record["fresh_process"] = {"print": columns(prints), "bare": columns(bares)}


PRINT_PICTURE = os.path.join(TOP, "examples", "print-picture.lua")


def print_picture_run(options, image, work, device="discard.device", env=None):
    """A function that runs print-picture on `image` as a whole process and
    gives its seconds and peak resident bytes."""
    argv = [options.kestovar, "--plugin", options.plugin, PRINT_PICTURE, image, device, "0"]
    errors = os.path.join(work, "print-picture.err")

    def run():
        seconds, peak, code = run_timed(argv, env=env, stderr_file=errors)
        if code != 0:
            with open(errors) as file:
                raise BenchError(f"print-picture exited with {code}: {file.read(300)}")
        return {"seconds": seconds, "peak_bytes": peak}

    return run


def user_pairs_for(options, record):
    return options.user_pairs_above_12mp if record["megapixels"] > 12 else options.user_pairs


def measure_user_level(options, convert, png, record, work):
    """print-picture (whole process) and convert in turn; then print-picture's
    phases in fresh processes."""
    print_picture = print_picture_run(options, png, work)
    errors = os.path.join(work, "user.err")
    pairs = user_pairs_for(options, record)
    most = pairs * options.pairs_limit_factor
    ours, theirs, ratios = [], [], []
    for pair in range(most):
        if convert is None and pair >= pairs:
            break
        if pair >= pairs and settled(ratios, options.user_precision, relative=True):
            break
        if convert is None:
            ours.append(print_picture())
            progress(f"{label(record)}: print-picture run {pair + 1}: {ours[-1]['seconds']:.3f} s")
            continue
        pdf = os.path.join(work, "convert.pdf")
        mine, other = in_turn(pair, print_picture, lambda: convert.run(png, pdf, errors))
        ours.append(mine)
        theirs.append(other)
        ratios.append(other["seconds"] / mine["seconds"])
        progress(f"{label(record)}: user pair {pair + 1}: print-picture {mine['seconds']:.3f} s,"
                 f" convert {other['seconds']:.3f} s, convert / print-picture {ratios[-1]:.3f}")
    user = {"print_picture": columns(ours)}
    if convert is not None:
        user["convert"] = columns(theirs)
        user["convert_over_print_picture"] = ratio_record(ratios)
    runs = []
    for run in range(options.split_runs):
        runs.append(run_measure(options, ["--user-split", png, options.plugin],
                                "print-picture's phases"))
        progress(f"{label(record)}: print-picture's phases, run {run + 1}: load"
                 f" {runs[-1].get('load_seconds', 0) * 1e3:.0f} ms, Print"
                 f" {runs[-1].get('print_seconds', 0) * 1e3:.0f} ms")
    split = {name: statistics.median(values) for name, values in columns(runs).items()}
    split["decode_seconds"] = split["load_seconds"] - split["premultiply_seconds"]
    split["runs"] = len(runs)
    user["split"] = split
    record["user"] = user


def write_jpeg(png, jpeg):
    """The picture as a JPEG of quality 90, as a camera or an editor saves
    one; False when Pillow is not there to write it."""
    try:
        from PIL import Image
    except ImportError:
        return False
    with Image.open(png) as picture:
        picture.convert("RGB").save(jpeg, quality=90)
    return True


def spooled_document_bytes(options, image, work):
    """The size of the document print-picture makes of `image`, from one
    run to spool.device in a folder of the benchmark's own."""
    spool = os.path.join(work, "spool")
    shutil.rmtree(spool, ignore_errors=True)
    print_picture_run(options, image, work, "spool.device",
                      dict(os.environ, KESTOVAR_SPOOL=spool))()
    folder = os.path.join(spool, "unit0")
    documents = [os.path.join(folder, name) for name in os.listdir(folder)
                 if name.endswith(".pdf")]
    if len(documents) != 1:
        raise BenchError(f"print-picture spooled {len(documents)} documents, not one")
    size = os.path.getsize(documents[0])
    shutil.rmtree(spool)
    return size


def measure_jpeg_in(options, tools, png, record, work):
    """The same picture as a JPEG into a PDF: print-picture (which decodes
    it and renders its pixels losslessly) in turn with convert and with
    img2pdf, whole processes; and the three documents' sizes."""
    jpeg = os.path.join(work, "picture.jpg")
    if not write_jpeg(png, jpeg):
        record["jpeg"] = {"skipped": "not run: Pillow (python3-pil) is not installed"}
        return
    entry = {"jpeg_bytes": os.path.getsize(jpeg),
             "pdf_bytes": {"print-picture": spooled_document_bytes(options, jpeg, work)},
             "tools": {}}
    print_picture = print_picture_run(options, jpeg, work)
    ours = []
    pdf, errors = os.path.join(work, "jpeg.pdf"), os.path.join(work, "jpeg.err")
    for tool in tools:
        theirs, ratios = [], []
        for pair in range(user_pairs_for(options, record)):
            mine, other = in_turn(pair, print_picture, lambda: tool.run(jpeg, pdf, errors))
            ours.append(mine)
            theirs.append(other)
            ratios.append(other["seconds"] / mine["seconds"])
            progress(f"{label(record)}: JPEG in, pair {pair + 1}: print-picture"
                     f" {mine['seconds']:.3f} s, {tool.name} {other['seconds']:.3f} s,"
                     f" {tool.name} / print-picture {ratios[-1]:.3f}")
        entry["tools"][tool.name] = dict(columns(theirs),
                                         over_print_picture=ratio_record(ratios))
        entry["pdf_bytes"][tool.name] = theirs[-1]["output_bytes"]
    if not tools:
        for run in range(user_pairs_for(options, record)):
            ours.append(print_picture())
            progress(f"{label(record)}: JPEG in, print-picture run {run + 1}:"
                     f" {ours[-1]['seconds']:.3f} s")
    entry["print_picture"] = columns(ours)
    progress(f"{label(record)}: JPEG in: JPEG {entry['jpeg_bytes']} bytes, PDF bytes "
             + ", ".join(f"{name} {size}" for name, size in entry["pdf_bytes"].items()))
    os.remove(jpeg)
    record["jpeg"] = entry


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
    if kind == "opaque":  # a JPEG holds no alpha
        measure_jpeg_in(options, tools, pngs["8k"], record, work)
    for path in pngs.values():
        os.remove(path)
    return record
