"""Box.stream, Box.read of several channels, path-like ports and Box("auto"), against orphy-box."""
from __future__ import annotations

import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import orphy
from conftest import FIXED, assert_on_ticks_from_0, ctrl_c_as_at_a_terminal

VOLTS_128 = 128 * 5 / 255  # A0 of FIXED; A5 reads 64 at 0.1 V full scale, A7 255 at 2 V
VOLTS_A5 = 64 * 0.1 / 255


def reads_sent(box) -> int:
    return box.received().count(b"XE")


def assert_recording_stopped(simulated, opened: orphy.Box) -> None:
    """Nothing runs on the box any more: no worker left, and the box hears nothing more."""
    assert not opened._recordings
    before = reads_sent(simulated)
    time.sleep(0.6)
    assert reads_sent(simulated) == before


# ---- stream ------------------------------------------------------------------

def test_a_break_ends_the_stream_and_its_recording(fixed_box, box):
    seen = []
    with box.stream(["A0", "B2"], every=0.4) as s:
        for sample in s:
            seen.append(sample)
            if len(seen) == 3:
                break
    assert_on_ticks_from_0([x.tick for x in seen])
    assert all(x["A0"] == pytest.approx(VOLTS_128) and x["B2"] == 1 for x in seen)
    assert s.stopped_early
    assert_recording_stopped(fixed_box, box)
    assert box.volts("A0") == pytest.approx(VOLTS_128)  # the box is free again


def test_an_exception_in_the_loop_ends_the_stream_and_reaches_the_caller(fixed_box, box):
    with pytest.raises(ZeroDivisionError):
        with box.stream("A0", every=0.2) as s:
            for sample in s:
                if sample.tick >= 1:  # tick 1 itself may be skipped on a loaded machine
                    1 / 0
    assert_recording_stopped(fixed_box, box)


def test_a_stream_with_samples_ends_by_itself(box):
    with box.stream("A0", every=0.2, samples=4) as s:
        ticks = [sample.tick for sample in s]
    assert_on_ticks_from_0(ticks)
    assert ticks[-1] <= 3 and len(ticks) + s.skipped == 4, (ticks, s.skipped)
    assert not s.stopped_early
    assert list(s) == []  # ended: iterating again gives nothing


def test_closing_the_box_ends_the_stream(fixed_box, box):
    ticks = []
    with box.stream("A0", every=0.2) as s:
        for sample in s:
            ticks.append(sample.tick)
            if len(ticks) == 2:
                box.close()
    assert_on_ticks_from_0(ticks)
    assert len(ticks) <= 3  # at most the row in progress at the close
    assert box.closed


@pytest.mark.parametrize("every, error", [(0.01, orphy.IntervalTooShortError), (0, orphy.ArgumentError),
                                          (float("inf"), orphy.ArgumentError)])
def test_a_refused_stream_sends_nothing(fixed_box, box, every, error):
    with pytest.raises(error):
        with box.stream("A0", every=every):
            pass
    assert fixed_box.received() == b""


STREAM_SCRIPT = """
import sys, time, orphy
box = orphy.Box(sys.argv[1])
try:
    with box.stream("A0", every=0.3) as s:
        print("streaming", flush=True)
        for sample in s:
            print("row", sample.tick, flush=True)
except KeyboardInterrupt:
    print("interrupted", len(box._recordings), s.stopped_early, flush=True)
print("volts", round(box.volts("A0"), 3), flush=True)
box.close()
"""


def test_ctrl_c_ends_the_stream_cleanly_and_goes_on_to_the_caller(fixed_box):
    child = subprocess.Popen([sys.executable, "-c", STREAM_SCRIPT, fixed_box.path],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             preexec_fn=ctrl_c_as_at_a_terminal)
    assert child.stdout.readline().strip() == "streaming"
    assert child.stdout.readline().strip() == "row 0"
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=20)
    assert child.returncode == 0, err
    lines = out.strip().splitlines()
    assert lines[-2] == "interrupted 0 True", out
    assert lines[-1] == f"volts {round(VOLTS_128, 3)}"
    sent = reads_sent(fixed_box)
    time.sleep(0.6)
    assert reads_sent(fixed_box) == sent


# ---- read ----------------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs, expected", [
    (("A0", "A7", "B2"), {}, [VOLTS_128, 2.0, 1]),
    ((["a5", "B2", "A0"],), {}, [VOLTS_A5, 1, VOLTS_128]),
    ((0, 7), {}, [VOLTS_128, 2.0]),
    (("A0", "A5"), {"raw": True}, [128, 64]),
    (("B2",), {}, [1]),
])
def test_read_gives_one_value_per_channel_in_order(box, args, kwargs, expected):
    assert box.read(*args, **kwargs) == pytest.approx(expected)


@pytest.mark.parametrize("args, error", [((), orphy.ArgumentError), (("A0", "Z9"), orphy.RefusedError),
                                         (("A0", 8), orphy.RefusedError), (("A0", 1.5), TypeError)])
def test_read_refuses_before_anything_is_sent(fixed_box, box, args, error):
    with pytest.raises(error):
        box.read(*args)
    assert fixed_box.received() == b""


# ---- path-like ports ---------------------------------------------------------------

def test_box_and_probe_take_path_like_objects(fixed_box):
    link = Path(fixed_box.path)
    assert orphy.probe(link) is True
    with orphy.Box(link) as opened:
        assert opened.port == str(link)
    for wrong in (b"/dev/ttyUSB0", 5):
        with pytest.raises(TypeError):
            orphy.probe(wrong)
        with pytest.raises(TypeError):
            orphy.Box(wrong)


# ---- Box("auto") -----------------------------------------------------------------------

@pytest.fixture
def com_ports(monkeypatch):
    """com_ports(box_or_None, ...): ComN: leads to each box in turn, nowhere for the rest."""
    if any(port.usb_vendor_id for port in orphy.list_ports()):
        pytest.skip("a USB serial adapter is plugged in: it would be probed")

    def lead(*boxes):
        for number in range(1, 6):
            box = boxes[number - 1] if number <= len(boxes) else None
            monkeypatch.setenv(f"ORPHY_COM{number}", box.path if box else f"/nonexistent/orphy-com{number}")
    return lead


def test_auto_opens_the_one_port_where_a_box_answers(start_box, com_ports):
    silent = start_box("--misbehave", "silent", name="silent")
    answering = start_box(*FIXED, name="answering")
    com_ports(None, silent, answering)
    with orphy.Box("auto") as opened:
        assert opened.port == answering.path
        assert opened.volts("A0") == pytest.approx(VOLTS_128)
    assert orphy.find_box() == answering.path
    entry = [port for port in orphy.list_ports() if port.path == answering.path]
    assert len(entry) == 1 and entry[0].com == "Com3:"
    assert (entry[0].usb_vendor_id, entry[0].usb_product_id, entry[0].serial_number) == (0, 0, "")


@pytest.mark.parametrize("boxes, error, words", [
    ([FIXED, FIXED], orphy.SeveralBoxesError, ["2 boxes answer", "{0} (Com1:): a box answers", "{1} (Com2:)"]),
    ([("--misbehave", "silent")], orphy.PortMissingError, ["no box answers", "{0} (Com1:): silent"]),
    ([], orphy.PortMissingError, ["no likely port"]),
])
def test_auto_without_exactly_one_box_names_what_each_port_answered(start_box, com_ports, boxes, error, words):
    started = [start_box(*options, name=f"box{i}") for i, options in enumerate(boxes)]
    com_ports(*started)
    with pytest.raises(error) as raised:
        orphy.Box("auto")
    for text in words:
        for i, box in enumerate(started):
            text = text.replace("{%d}" % i, box.path)
        assert text in str(raised.value)
