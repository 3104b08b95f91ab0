#!/usr/bin/env python3
"""Turns the raw results of scripts/bench.sh into one Markdown table per area,
each figure beside its peer from the same run. Usage: bench_summary.py <results dir>"""
import json
import os
import re
import sys

out = sys.argv[1]


def load(name):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def gbench(name):
    """name -> entry, taking the median of repeated benchmarks."""
    data = load(name + ".json")
    result = {}
    if not data:
        return result
    for b in data["benchmarks"]:
        # "BM_X/repeats:9" and "BM_X/real_time" are both BM_X here.
        key = re.sub(r"/(repeats:\d+|real_time)", "", b.get("run_name", b["name"]))
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                result[key] = b
        else:
            result.setdefault(key, b)
    return result


def ns(b, key="cpu_time"):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b[key] * scale


def fmt_time(v_ns):
    if v_ns < 1e3:
        return "%.2f ns" % v_ns
    if v_ns < 1e6:
        return "%.1f µs" % (v_ns / 1e3)
    if v_ns < 1e9:
        return "%.2f ms" % (v_ns / 1e6)
    return "%.2f s" % (v_ns / 1e9)


lines = []


def table(title, header, rows):
    lines.append("### " + title)
    lines.append("")
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "---|" * len(header))
    for r in rows:
        lines.append("| " + " | ".join(r) + " |")
    lines.append("")


# Logger against spdlog.
log = gbench("logging")
if log:
    rows = []
    pairs = [("Suppressed call", "BM_Hvx_Suppressed", "BM_Spdlog_Suppressed", "cpu_time"),
             ("Accepted submit (median)", "BM_Hvx_Submit", "BM_Spdlog_Submit", "cpu_time")]
    for label, ours, peer, key in pairs:
        if ours in log and peer in log:
            a, b = ns(log[ours], key), ns(log[peer], key)
            rows.append([label, fmt_time(a), fmt_time(b), "%.2f×" % (b / a)])
    for peer in ("BM_Spdlog_FileSinkFlushEveryLine", "BM_Spdlog_AsyncToFile"):
        ours = "BM_Hvx_DrainToFile"
        if ours in log and peer in log:
            a, b = log[ours]["items_per_second"], log[peer]["items_per_second"]
            rows.append(["Drain to file vs " + peer.replace("BM_Spdlog_", "spdlog "),
                         "%.0f lines/s" % a, "%.0f lines/s" % b, "%.2f×" % (a / b)])
    busy = gbench("logging-busy")
    if "BM_Hvx_Submit" in busy and "BM_Spdlog_Submit" in busy:
        a, b = ns(busy["BM_Hvx_Submit"]), ns(busy["BM_Spdlog_Submit"])
        rows.append(["Accepted submit (median), two busy loops added", fmt_time(a), fmt_time(b), "%.2f×" % (b / a)])
    for suffix, label in (("", "as found"), ("-busy", "two busy loops added")):
        path = os.path.join(out, "logging-load%s.txt" % suffix)
        if os.path.exists(path):
            rows.append(["Load when measured, " + label,
                         open(path).read().strip().split("load average:")[-1].strip(), "", ""])
    table("Logger vs spdlog", ["Figure", "hvxlog", "spdlog", "Ratio (above 1: hvxlog ahead)"], rows)

# Evaluate: embedded against 100× database.
ev = gbench("compat")
if ev:
    rows = []
    for name in ("BM_EvaluateEmbedded", "BM_EvaluateEmbeddedIncludingLoad", "BM_EvaluateLarge"):
        if name in ev:
            rows.append([name.replace("BM_", ""), fmt_time(ns(ev[name], "real_time")),
                         "%.0f" % ev[name].get("entries", 0) if "entries" in ev[name] else ""])
    if "BM_EvaluateEmbedded" in ev and "BM_EvaluateLarge" in ev:
        ratio = ns(ev["BM_EvaluateLarge"], "real_time") / ns(ev["BM_EvaluateEmbedded"], "real_time")
        rows.append(["Large / Embedded", "%.1f×" % ratio, ""])
    table("Evaluate (median of 5)", ["Benchmark", "Time", "Database entries"], rows)

# Probes and the command-line checker against inxi and lshw.
pr = gbench("probes")
tools = load("tools.json")
rows = []
for name in ("BM_DescribeMachine", "BM_DeviceId"):
    if name in pr:
        rows.append([name.replace("BM_", "") + " (median of 10)", fmt_time(ns(pr[name], "real_time")), ""])
if tools:
    res = tools["results"]
    ours = res[0]
    for r in res:
        words = r["command"].split()
        command = " ".join([os.path.basename(words[0])] + words[1:])
        rows.append(["`%s`, process start to end (mean ± sd)" % command,
                     "%.2f ± %.2f ms" % (r["mean"] * 1e3, r["stddev"] * 1e3),
                     "" if r is ours else "%.1f× slower than rigscout" % (r["mean"] / ours["mean"])])
table("Linux probes and rigscout vs inxi / lshw", ["Figure", "Time", "Ratio"], rows)

# The window.
rows = []
st = load("gui-start.json")
if st:
    start, bare = st["results"][0], st["results"][1]
    rows.append(["Process start to splash page painted (mean of %d)" % len(start["times"]),
                 "%.1f ms" % (start["mean"] * 1e3), "%.2f× a bare start" % (start["mean"] / bare["mean"])])
    rows.append(["Bare start: `rigscoutgui --version` (Qt loaded, no window)", "%.1f ms" % (bare["mean"] * 1e3), ""])
path = os.path.join(out, "gui-unattended.txt")
if os.path.exists(path):
    runs = [l.split() for l in open(path) if l.strip()]
    walls = [float(w) for w, _ in runs]
    peaks = [int(m) / 1024 for _, m in runs]
    rows.append(["Unattended mock run, wall (worst of %d)" % len(runs), "%.2f s" % max(walls),
                 "%.3f× the 8 s animation" % (max(walls) / 8.0)])
    rows.append(["Unattended mock run, peak memory (worst of %d)" % len(runs), "%.1f MB" % max(peaks), ""])
table("Window", ["Figure", "Value", "Ratio"], rows)

# Many machines at once: rigscout --fleet beside cat, a Python loop and rigscout --compare-db
# over the same files.
for suffix, label in (("", "as found"), ("-busy", "with two busy loops added")):
    fl = load("fleet%s.json" % suffix)
    if not fl:
        continue
    res = {r["command"]: r for r in fl["results"]}
    ours = fl["results"][0]
    cat = next(r for r in fl["results"] if r["command"].startswith("cat"))
    rows = []
    for r in fl["results"]:
        rows.append([r["command"], "%.3f ± %.3f s" % (r["mean"], r["stddev"]),
                     "1×" if r is ours else "%.2f× rigscout's time" % (r["mean"] / ours["mean"])])
    rows.append(["rigscout / cat", "%.2f×" % (ours["mean"] / cat["mean"]), "target ≤ 2×"])
    compare = next((r for r in fl["results"] if "--compare-db" in r["command"]), None)
    if compare:
        rows.append(["rigscout --compare-db / rigscout --fleet", "%.2f×" % (compare["mean"] / ours["mean"]),
                     "target ≤ 2×"])
    for name, figure in (("fleet", "Peak memory, 1,000 / 10,000 files"),
                         ("compare", "--compare-db peak memory, 1,000 / 10,000 files")):
        path = os.path.join(out, "%s-memory%s.txt" % (name, suffix))
        if not os.path.exists(path):
            continue
        peaks = {}
        for line in open(path):
            words = line.split()
            if len(words) == 2:
                peaks[words[0]] = max(peaks.get(words[0], 0), int(words[1]))
        if "1k" in peaks and "10k" in peaks:
            per = (peaks["10k"] - peaks["1k"]) * 1024 / 9000
            rows.append([figure, "%.1f / %.1f MB" % (peaks["1k"] / 1024, peaks["10k"] / 1024),
                         "%.0f bytes a machine%s" % (per, " (target ≈ 2 KB or less)" if name == "fleet" else "")])
    loadpath = os.path.join(out, "fleet-load%s.txt" % suffix)
    if os.path.exists(loadpath):
        rows.append(["Load when measured", open(loadpath).read().strip().split("load average:")[-1].strip(), ""])
    table("rigscout --fleet over 10,000 results files (%s)" % label, ["Figure", "Time", "Ratio"], rows)

print("\n".join(lines))
