"""The figures as text tables, and the targets as Markdown."""

import statistics
import time

from pair_statistics import spread
from picture_kinds import DOCUMENT_FIXED_ROOM, KIND_TEXT, KINDS
from targets import interval_text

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
        print_jpeg_rows([r for r in rows if "jpeg" in r], out)
        for r in rows:
            for name, entry in r.get("tools", {}).items():
                if "skipped" in entry:
                    out.write(f"  {name} at {r['megapixels']:g} MP: {entry['skipped']}\n")
            if "rgb24_over_argb32" in r:
                out.write(f"  bare cairo, RGB24 / ARGB32 at {r['megapixels']:g} MP: "
                          f"{interval_text(r['rgb24_over_argb32'])}\n")


def print_jpeg_rows(rows, out):
    """The picture as a JPEG (quality 90) into a PDF, whole processes."""
    if not rows:
        return
    out.write("JPEG in (quality 90) - median s, whole process -  - tool / print-picture -"
              "  ------- PDF bytes a pixel -------\n")
    out.write("    MP  JPEG B/px  print-picture convert img2pdf   convert      img2pdf"
              "      print-picture convert img2pdf\n")
    for r in rows:
        jpeg = r["jpeg"]
        if "skipped" in jpeg:
            out.write(f"{r['megapixels']:6g}  {jpeg['skipped']}\n")
            continue
        pixels = r["width"] * r["height"]
        tools = jpeg["tools"]

        def seconds(name):
            return median_of(tools.get(name, {}).get("seconds"))

        def ratio(name):
            record = tools.get(name, {}).get("over_print_picture")
            return f"{record['median']:6.3f} ({record['count']})" if record else "-"

        def pdf(name):
            size = jpeg["pdf_bytes"].get(name)
            return size / pixels if size is not None else None

        out.write(f"{r['megapixels']:6g}  {jpeg['jpeg_bytes'] / pixels:9.3f}"
                  f"{median_of(jpeg['print_picture']['seconds']):15.3f}"
                  + cell(seconds("convert"), "%.3f", 8) + cell(seconds("img2pdf"), "%.3f", 8)
                  + ratio("convert").rjust(12) + ratio("img2pdf").rjust(13)
                  + cell(pdf("print-picture"), "%.3f", 19) + cell(pdf("convert"), "%.3f", 8)
                  + cell(pdf("img2pdf"), "%.3f", 8) + "\n")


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
