"""Box.record: the library's engine from Python, its rows, gaps, stops and refusals."""
from __future__ import annotations

import math
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import orphy
from conftest import assert_on_ticks_from_0, ctrl_c_as_at_a_terminal

A0 = 128 * 5 / 255


def test_rows_follow_the_box_and_the_schedule(box, fixed_box):
    every = 0.7  # a scan of the three takes about 0.31 s
    before = time.time()
    rec = box.record(["A0", "B2", 5], every=every, samples=6)
    rows = len(rec)
    assert rec.columns == ["A0 (V)", "B2", "A5 (V)"]
    # Each of the 6 ticks a row, or skipped and counted when a loaded machine stalled a scan.
    assert_on_ticks_from_0(rec.ticks)
    assert rec.ticks[-1] <= 5 and rows + rec.skipped == 6 and rec.skipped <= 2, (rec.ticks, rec.skipped)
    assert rec.time == [pytest.approx(tick * every, abs=1e-12) for tick in rec.ticks]
    assert rec["A0"] == [pytest.approx(A0, rel=1e-15)] * rows
    assert rec["B2"] == [1.0] * rows
    assert rec["A5 (V)"] == [pytest.approx(64 * 0.1 / 255, rel=1e-15)] * rows
    assert (rec.missing, rec.stopped_early) == (0, False)
    # Rows start on the schedule's deadlines: a row's wall time less its
    # lateness is its deadline, one interval after the last, none drifting,
    # however late a loaded machine let a scan start.
    assert before - 0.5 < rec.wall_seconds[0] < before + 1.0
    due = [wall - late for wall, late in zip(rec.wall_seconds, rec.lateness)]
    for tick, deadline in zip(rec.ticks, due):
        assert deadline - due[0] == pytest.approx(tick * every, abs=0.02)
    assert rec.wall_time[0].tzinfo is not None
    assert all(0 <= late < every for late in rec.lateness)
    received = fixed_box.received()
    assert (received.count(b"XEA 0\r"), received.count(b"XEBIT 2\r"), received.count(b"XEA 5\r")) == (rows,) * 3


def test_duration_counts_the_ticks_before_it(box):
    rec = box.record("A0", every=0.25, duration=1.0)
    assert_on_ticks_from_0(rec.ticks)
    assert rec.ticks[-1] <= 3 and len(rec) + rec.skipped == 4, (rec.ticks, rec.skipped)
    assert rec.time == [pytest.approx(tick * 0.25) for tick in rec.ticks]


@pytest.mark.parametrize("length", [{}, {"duration": math.inf}], ids=["neither", "infinite duration"])
def test_without_samples_or_duration_it_records_until_stopped(box, length):
    seen = []

    def until_seven(sample):
        seen.append(sample.tick)
        return len(seen) == 7

    rec = box.record("A0", every=0.25, on_sample=until_seven, **length)
    assert seen == rec.ticks and len(seen) == 7
    assert_on_ticks_from_0(rec.ticks)
    assert rec.stopped_early and rec.skipped == rec.ticks[-1] + 1 - 7


def test_stop_from_another_thread_ends_a_recording_without_length(box):
    stopper = threading.Timer(1.2, box.stop)
    stopper.start()
    try:
        rec = box.record("A0", every=0.25)
    finally:
        stopper.cancel()
    assert rec.stopped_early and 1 <= len(rec) <= 7
    assert_on_ticks_from_0(rec.ticks)
    assert rec["A0"] == [pytest.approx(A0, rel=1e-15)] * len(rec)
    assert not box.closed and box.volts(0) == pytest.approx(A0, rel=1e-15)
    box.stop()  # nothing running: nothing happens


def test_raw_recording_has_counts_without_unit(box):
    rec = box.record([0, 7], every=0.6, samples=2, raw=True)
    assert rec.columns == ["A0", "A7"]
    assert rec.values == [[128, 255], [128, 255]]


@pytest.mark.parametrize("kwargs, error", [
    (dict(channels="A0", every=0.3, samples=2, duration=1), orphy.ArgumentError),
    (dict(channels="A0", every=0, samples=2), orphy.ArgumentError),
    (dict(channels="A0", every=-1, samples=2), orphy.ArgumentError),
    (dict(channels="A0", every=0.3, samples=0), orphy.ArgumentError),
    (dict(channels=[], every=0.3, samples=2), orphy.ArgumentError),
    (dict(channels="A0,A9", every=0.3, samples=2), orphy.RefusedError),
    (dict(channels=["B6"], every=0.3, samples=2), orphy.RefusedError),
    (dict(channels=list("01234567") * 3, every=30, samples=1), orphy.BoxError),  # more than 16 columns
], ids=["both", "zero interval", "negative interval", "no samples", "no channel", "A9", "B6",
        "24 channels"])
def test_refused_before_anything_is_sent(box, fixed_box, kwargs, error):
    with pytest.raises(error):
        box.record(**kwargs)
    assert fixed_box.received() == b""


def test_interval_too_short_says_the_shortest(box, fixed_box):
    shortest = box.min_interval(["A0", "A1", "B2"])
    assert 0.3 <= shortest < 0.5  # three 0.1 s pauses plus their bytes on the line
    with pytest.raises(orphy.IntervalTooShortError) as caught:
        box.record(["A0", "A1", "B2"], every=0.05, samples=3)
    assert caught.value.status == 13
    assert caught.value.min_interval == pytest.approx(shortest)
    assert f"{shortest:.3f} s" in str(caught.value)
    assert fixed_box.received() == b""


def test_on_sample_sees_each_row_and_can_stop(box):
    seen = []

    def show(sample):
        seen.append(sample)
        return len(seen) == 3

    rec = box.record(["A0", "B2"], every=0.5, samples=50, on_sample=show)
    assert len(rec) == 3 and rec.stopped_early
    assert [s.tick for s in seen] == rec.ticks
    assert_on_ticks_from_0(rec.ticks)
    assert seen[1]["A0"] == pytest.approx(A0) and seen[1]["b2"] == 1 and seen[1][1] == 1
    assert seen[1]["A0 (V)"] == seen[1]["a0"]
    with pytest.raises(KeyError):
        seen[1]["A3"]
    assert seen[2].time == pytest.approx(seen[2].tick * 0.5) and seen[2].errors == (None, None)
    assert rec.sample(2) == seen[2]


def test_error_in_on_sample_stops_and_reaches_the_caller(box):
    def broken(sample):
        if sample.tick >= 1:  # tick 1 itself may be skipped on a loaded machine
            raise ZeroDivisionError("user code")

    with pytest.raises(ZeroDivisionError) as caught:
        box.record("A0", every=0.25, samples=20, on_sample=broken)
    assert len(caught.value.recording) == 2
    # The box is free for the next recording.
    assert len(box.record("A0", every=0.25, samples=2)) == 2


def test_silent_box_gives_empty_cells(start_box):
    silent = start_box("--misbehave", "silent")
    with orphy.Box(silent.path) as box:
        rec = box.record("A0", every=1.5, samples=2)
    assert rec.values == [[None], [None]]
    assert rec.statuses == [[8], [8]]
    assert rec.missing == 2
    assert rec.sample(0).errors == ("box silent",)
    assert math.isnan(rec.to_pandas()["A0 (V)"].iloc[0])


def test_pulled_cable_leaves_a_gap_and_the_recording_resumes(start_box):
    lively = start_box("--analog", "0=128")
    pull, back = threading.Timer(1.0, lively.stop), threading.Timer(2.5, lively.start)
    try:
        with orphy.Box(lively.path) as box:
            pull.start()
            back.start()
            rec = box.record("A0", every=0.25, duration=5.0)
    finally:
        # However the recording ended, no box may be started after the test's own end.
        for timer in (pull, back):
            timer.cancel()
            if timer.is_alive():
                timer.join()
    cells = rec["A0"]
    assert len(cells) >= 16  # a lost port skips no more than the scans that time out
    assert cells[0] == pytest.approx(A0)
    gap = [i for i, v in enumerate(cells) if v is None]
    assert gap, "no empty cell while the box was away"
    assert all(v == pytest.approx(A0) for v in cells[gap[-1] + 1:])
    assert cells[-1] == pytest.approx(A0), "the recording did not resume when the box came back"
    assert rec.missing == len(gap)
    assert all(s in (7, 8) for row in rec.statuses for s in row if s)


def test_closing_the_box_ends_a_recording(box):
    closing = threading.Timer(0.8, box.close)
    closing.start()
    rec = box.record("A0", every=0.25, samples=100)
    closing.join()
    assert 1 <= len(rec) < 100 and rec.stopped_early
    assert box.closed


SCRIPT = """
import sys, orphy
box = orphy.Box(sys.argv[1])
print("recording", flush=True)
rec = box.record(["A0", "B2"], every=0.4, duration=60, on_sample={on_sample})
print("returned", len(rec), rec.stopped_early, rec.time[-1], flush=True)
rec.to_csv(sys.argv[2])
box.close()
"""


@pytest.mark.parametrize("on_sample", ["None", "lambda s: print('row', s.tick, flush=True)"],
                         ids=["waiting", "with on_sample"])
def test_ctrl_c_ends_the_recording_and_returns_its_rows(fixed_box, tmp_path, on_sample):
    csv = tmp_path / "out.csv"
    child = subprocess.Popen([sys.executable, "-c", SCRIPT.format(on_sample=on_sample), fixed_box.path, str(csv)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             preexec_fn=ctrl_c_as_at_a_terminal)
    assert child.stdout.readline().strip() == "recording"
    time.sleep(1.3)
    interrupted = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=20)
    assert time.monotonic() - interrupted < 10, "Ctrl-C waited for the recording's 60 s"
    assert child.returncode == 0, err
    last = out.strip().splitlines()[-1].split()
    assert last[0] == "returned" and last[2] == "True"
    rows = int(last[1])
    assert 2 <= rows <= 6
    # The last row's time is on the grid; a tick a loaded machine skipped puts it later.
    assert float(last[3]) / 0.4 == pytest.approx(round(float(last[3]) / 0.4)) and float(last[3]) >= (rows - 1) * 0.4 - 1e-9
    assert len(csv.read_text().splitlines()) >= rows + 1
    if on_sample != "None":
        assert out.count("row ") == rows
