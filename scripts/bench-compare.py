#!/usr/bin/env python3
"""Side-by-side table of two Google Benchmark JSON reports of lumetra_bench.

    bench-compare.py BASELINE.json CURRENT.json [BASELINE_NAME CURRENT_NAME]

One row per benchmark present in both runs; for each figure both values and the ratio
current / baseline (below 1: the current build takes less time or memory). Figures that are
sizes of the scene rather than costs (squares, queries, objects, walls) are left out.
"""
import json
import sys

# The figures compared: the cost of each scene (time per pass, chunk, hand-over, query or
# square, memory); per-square times and CPU times that only restate them are left out.
MAIN_FIGURES = {"ms_per_pass", "replay_ms", "pass_ms", "border_ms", "us_per_chunk",
                "us_per_handover", "ns_per_query", "engine_ns_per_square", "ratio_shadow",
                "ratio_basic", "state_MB", "levels_MB", "world_MB", "lighting_MB",
                "peak_rss_MB", "world_bytes_per_square", "floor_ratio", "queries_per_s"}

# Counters that describe the scene, not its cost.
SCENE_COUNTERS = {"squares", "queries", "objects", "walls", "blocked_squares",
                  "agree_shadow_pct", "agree_basic_pct"}


def load(path):
    with open(path) as f:
        report = json.load(f)
    runs = {}
    for b in report.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration":
            continue
        figures = {}
        for key, value in b.items():
            if key in SCENE_COUNTERS or not isinstance(value, (int, float)):
                continue
            if key in ("cpu_time", "real_time"):
                figures[key + "_" + b.get("time_unit", "ns")] = value
            elif key not in ("iterations", "repetitions", "repetition_index", "threads",
                             "family_index", "per_family_instance_index"):
                figures[key] = value
        runs[b["name"]] = figures
    return runs


def fmt(v):
    a = abs(v)
    if a >= 100:
        return "%.0f" % v
    if a >= 10:
        return "%.1f" % v
    if a >= 1:
        return "%.2f" % v
    return "%.3g" % v


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    base, cur = load(sys.argv[1]), load(sys.argv[2])
    bname = sys.argv[3] if len(sys.argv) > 3 else "baseline"
    cname = sys.argv[4] if len(sys.argv) > 4 else "current"
    print("## %s against %s\n" % (cname, bname))
    print("Ratio = %s / %s: below 1 the current build spends less.\n" % (cname, bname))
    print("| benchmark | figure | %s | %s | ratio |" % (bname, cname))
    print("|---|---|---:|---:|---:|")
    for name, figures in cur.items():
        if name not in base:
            continue
        old = base[name]
        shown = name.replace("/manual_time", "").replace("/real_time", "")
        keys = [k for k in sorted(figures) if k in old and k in MAIN_FIGURES]
        if not keys:  # a benchmark without counters: its time
            keys = [k for k in sorted(figures) if k in old and k.startswith("cpu_time")]
        for key in keys:
            a, b = old[key], figures[key]
            ratio = fmt(b / a) if a else "-"
            print("| %s | %s | %s | %s | %s |" % (shown, key, fmt(a), fmt(b), ratio))
    new_only = [n for n in cur if n not in base]
    if new_only:
        print("\nOnly in %s: %s" % (cname, ", ".join(new_only)))


if __name__ == "__main__":
    main()
