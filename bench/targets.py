"""The targets the figures are judged by."""

import statistics

from pair_statistics import spread
from picture_kinds import DOCUMENT_FIXED_ROOM, KINDS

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
