"""The figures drawn: time per picture against megapixels."""

import statistics

from png_rechunk import PNG_KINDS
from picture_kinds import KINDS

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
        # JPEG in (opaque only): the same picture as a JPEG of quality 90.
        jpeg = [r.get("jpeg", {}) for r in rows]
        lines["print-picture, JPEG in"] = [j.get("print_picture", {}).get("seconds") for j in jpeg]
        for tool in ("convert", "img2pdf"):
            lines[f"{tool}, JPEG in"] = [j.get("tools", {}).get(tool, {}).get("seconds")
                                         for j in jpeg]
        for label, series in lines.items():
            points = [(r["megapixels"], statistics.median(s)) for r, s in zip(rows, series) if s]
            if points:
                style = (":" if label.endswith("JPEG in")
                         else "--" if label.startswith("img2pdf") else "-")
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
    panels[0].legend(fontsize=7)
    figure.suptitle("PNG, JPEG or pixels in, PDF out: time per picture")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)
