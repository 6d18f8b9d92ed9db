"""Figures of the Python package against orphy-box, as key=value lines for bench/run.

- box.volts(0): processor time per call, beside the same call made by a C
  program through the library (orphy-bench-library-cpu) and the bare ctypes
  call with its arguments made beforehand (the least a ctypes caller pays);
  they take turns against one box that answers at once.
- box.record("A0", every=shortest): each sample's lateness after its
  deadline against a box paced at 9600 baud, and the process's processor
  time per wall time over the recording.

    python python_bench.py BUILD_DIR [--calls N] [--seconds S]

Run it with the interpreter of a venv where the package is installed.
"""
from __future__ import annotations

import argparse
import ctypes
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import List, Tuple

import orphy


def percentile(values: List[float], fraction: float) -> float:
    ordered = sorted(values)
    rank = max(1, min(len(ordered), int(-(-fraction * len(ordered) // 1))))  # nearest rank
    return ordered[rank - 1]


class SimulatedBox:
    def __init__(self, build: Path, folder: Path, *options: str) -> None:
        self.link = folder / "box"
        log = folder / "box.log"
        self.process = subprocess.Popen([str(build / "bin" / "orphy-box"), "--link", str(self.link), "--quiet",
                                         *options], stdout=log.open("wb"), stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while b"orphy-box: ready" not in log.read_bytes():
            if self.process.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"python_bench: orphy-box did not start: {log.read_text(errors='replace')}")
            time.sleep(0.02)

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait(10)


def python_reads(port: str, calls: int) -> Tuple[List[float], List[float]]:
    """box.volts(0), and in turns the bare ctypes call it makes (arguments made beforehand):
    what any ctypes caller pays, this machine's floor for the package."""
    cpu: List[float] = []
    bare: List[float] = []
    with orphy.Box(port) as box:
        read_volts = orphy.box._read_volts
        handle = box._c_handle
        value = ctypes.c_double()
        pointer = ctypes.byref(value)
        for _ in range(calls):
            before = time.process_time_ns()
            box.volts(0)
            cpu.append((time.process_time_ns() - before) / 1000)
            before = time.process_time_ns()
            read_volts(handle, 0, pointer)
            bare.append((time.process_time_ns() - before) / 1000)
    return cpu, bare


def python_clock_cost() -> float:
    """Reading the processor clock twice, after a 0.1 s sleep as a call starts: not the call's time."""
    cost: List[float] = []
    for _ in range(10):
        time.sleep(0.1)
        before = time.process_time_ns()
        cost.append((time.process_time_ns() - before) / 1000)
    return statistics.median(cost)


def c_reads(build: Path, port: str, calls: int) -> Tuple[List[float], float]:
    """Each call's processor time, and the C clock's own cost."""
    output = subprocess.run([str(build / "bin" / "orphy-bench-library-cpu"), port, str(calls)],
                            capture_output=True, text=True, check=True).stdout
    fields = [line.split()[0].split("=") for line in output.splitlines()]
    return ([float(v) for k, v in fields if k == "cpu_us"],
            statistics.median(float(v) for k, v in fields if k == "clock_cpu_us"))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--calls", type=int, default=80)
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    build = args.build.resolve()
    print(f"library={orphy.library_path}")

    with tempfile.TemporaryDirectory(prefix="orphy-python-bench-") as folder:
        box = SimulatedBox(build, Path(folder), "--analog", "0=128")
        try:
            python_cpu: List[float] = []
            bare_cpu: List[float] = []
            c_cpu: List[float] = []
            c_clock: List[float] = []
            python_clock: List[float] = []
            rounds = 10
            for _ in range(rounds):  # turns, so that both meet the same machine
                cpu, clock = c_reads(build, str(box.link), args.calls // rounds)
                c_cpu += cpu
                c_clock.append(clock)
                cpu, bare = python_reads(str(box.link), args.calls // rounds)
                python_cpu += cpu
                bare_cpu += bare
                python_clock.append(python_clock_cost())
        finally:
            box.stop()
        python_us = statistics.median(python_cpu) - statistics.median(python_clock)
        c_us = statistics.median(c_cpu) - statistics.median(c_clock)
        bare_us = statistics.median(bare_cpu) - statistics.median(python_clock)
        print(f"volts_python_cpu_us={python_us:.1f} volts_c_cpu_us={c_us:.1f} volts_overhead_us={python_us - c_us:.1f}")
        print(f"volts_bare_ctypes_cpu_us={bare_us:.1f} volts_bare_overhead_us={bare_us - c_us:.1f}")
        print(f"volts_calls={len(python_cpu)} volts_python_clock_us={statistics.median(python_clock):.1f} "
              f"volts_c_clock_us={statistics.median(c_clock):.1f}")

    with tempfile.TemporaryDirectory(prefix="orphy-python-bench-") as folder:
        box = SimulatedBox(build, Path(folder), "--analog", "0=128", "--pace", "9600")
        try:
            with orphy.Box(str(box.link)) as opened:
                every = opened.min_interval("A0")
                usage = resource.getrusage(resource.RUSAGE_SELF)
                started = time.monotonic()
                rec = opened.record("A0", every=every, duration=args.seconds)
                wall = time.monotonic() - started
                after = resource.getrusage(resource.RUSAGE_SELF)
        finally:
            box.stop()
        late_ms = [late * 1000 for late in rec.lateness]
        cpu = (after.ru_utime - usage.ru_utime) + (after.ru_stime - usage.ru_stime)
        print(f"record_interval_ms={every * 1000:.3f}")
        print(f"record_samples={len(rec)} record_skipped={rec.skipped} record_missing={rec.missing}")
        print(f"record_lateness_ms_median={statistics.median(late_ms):.3f} "
              f"record_lateness_ms_p99={percentile(late_ms, 0.99):.3f} record_lateness_ms_last={late_ms[-1]:.3f}")
        print(f"record_cpu_pct={100 * cpu / wall:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
