"""What the process benchmarks share: a summary of a list of timings."""

import statistics


def describe(times):
    """Median, 10th and 90th percentile of `times` (seconds) in milliseconds."""
    cuts = statistics.quantiles(times, n=10)
    return "median %7.2f ms   p10 %7.2f ms   p90 %7.2f ms" % (
        statistics.median(times) * 1e3, cuts[0] * 1e3, cuts[-1] * 1e3)
