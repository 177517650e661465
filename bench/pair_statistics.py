"""Medians of ratios of pairs and how well they are known."""

import math
import statistics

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


def columns(measurements):
    names = sorted({name for m in measurements for name in m})
    return {name: [m.get(name, 0.0) for m in measurements] for name in names}
