"""orphy.Box against orphy-box: readings, outputs, names, refusals, life."""
from __future__ import annotations

import math

import pytest

import orphy

# channel: (count the box answers, volts per count)
SCALES = {0: (128, 5 / 255), 5: (64, 0.1 / 255), 7: (255, 2 / 255), 3: (0, 5 / 255)}


@pytest.mark.parametrize("channel, name", [(0, "A0"), (5, "a5"), (7, "A7"), (3, "A3")])
def test_volts_and_raw_read_the_box(box, fixed_box, channel, name):
    count, scale = SCALES[channel]
    assert box.volts(channel) == pytest.approx(count * scale, rel=1e-15, abs=0)
    assert box.volts(name) == box.volts(channel)
    assert box.raw(channel) == count
    assert box.raw(name) == count
    assert f"XEA {channel}\r".encode() in fixed_box.received()


def test_bit_reads_the_binary_input(box):
    assert box.bit(2) == 1
    assert box.bit("B2") == 1
    assert box.bit("b0") == 0


def test_live_values_stay_in_range(start_box):
    live = start_box()  # the box's default: a slow sine on 0-3, a ramp on 4-7
    with orphy.Box(live.path) as box:
        assert 0 <= box.volts(1) <= 5
        assert 0 <= box.raw(6) <= 255


def test_outputs_reach_the_box_and_are_remembered(box, fixed_box):
    assert box.set_volts(2.5) == 128  # 2.5 x 51 = 127.5, halves to even
    assert box.output_level == 128
    assert "level=128" in fixed_box.wait_state("level=128")
    box.set_level(37)
    assert box.output_level == 37
    assert "level=37" in fixed_box.wait_state("level=37")
    assert box.set_volts(0.5) == 26  # 25.5: to even
    box.set_bit(3, True)
    box.set_bit("B5", 1)
    assert box.output_bit(3) is True and box.output_bit("B5") is True and box.output_bit(0) is False
    assert "bits=000101" in fixed_box.wait_state("bits=000101")
    assert box.bit(3) == 1  # the box answers the bit last set on that output
    box.set_bit(3, False)
    assert box.output_bit(3) is False
    assert "bits=000001" in fixed_box.wait_state("bits=000001")
    received = fixed_box.received()
    for command in (b"XSA 128\r", b"XSA 37\r", b"XSBIT 3\r", b"XSBIT 5\r", b"XRBIT 3\r"):
        assert command in received


@pytest.mark.parametrize("call", [
    lambda b: b.volts(8), lambda b: b.volts(-1), lambda b: b.raw(8), lambda b: b.volts("A8"),
    lambda b: b.volts("B2"), lambda b: b.bit("A0"), lambda b: b.bit(6), lambda b: b.bit("C1"),
    lambda b: b.volts(2**32), lambda b: b.set_level(256), lambda b: b.set_level(-1), lambda b: b.set_level(2**40),
    lambda b: b.set_volts(5.01), lambda b: b.set_volts(-0.1), lambda b: b.set_volts(math.nan),
    lambda b: b.set_bit(6, True), lambda b: b.set_bit(-1, False), lambda b: b.set_bit("A1", True),
], ids=["volts 8", "volts -1", "raw 8", "A8", "volts B2", "bit A0", "bit 6", "C1", "2**32", "level 256",
        "level -1", "level 2**40", "5.01 V", "-0.1 V", "NaN V", "set bit 6", "set bit -1", "set bit A1"])
def test_refused_channels_and_values_send_nothing(box, fixed_box, call):
    before = fixed_box.received()
    with pytest.raises(orphy.RefusedError) as caught:
        call(box)
    assert caught.value.status == 10
    assert caught.value.status_text
    assert isinstance(caught.value, ValueError)
    assert fixed_box.received() == before


@pytest.mark.parametrize("call", [lambda b: b.volts(1.0), lambda b: b.volts(True), lambda b: b.set_level(2.0),
                                  lambda b: b.bit(None)])
def test_wrong_types_are_type_errors(box, call):
    with pytest.raises(TypeError):
        call(box)


def test_channel_names_and_units():
    assert orphy.channel(3) == orphy.channel("a3")
    a3 = orphy.channel("A3")
    assert (a3.name, a3.unit, a3.label, a3.kind, a3.number) == ("A3", "V", "A3 (V)", "volts", 3)
    raw = orphy.channel("A3", raw=True)
    assert (raw.name, raw.unit, raw.label, raw.kind) == ("A3", "", "A3", "raw")
    b2 = orphy.channel("b2")
    assert (b2.name, b2.unit, b2.label, b2.kind) == ("B2", "", "B2", "binary")
    assert orphy.Box.name(6) == "A6" and orphy.Box.unit("A6") == "V" and orphy.Box.unit("B1") == ""
    assert orphy.Box.analog_inputs == tuple(f"A{n}" for n in range(8))
    assert orphy.Box.binary_inputs == tuple(f"B{n}" for n in range(6))
    for bad in ("A8", "B6", "X1", "", "A", "A01", 8, -1):
        with pytest.raises(orphy.RefusedError):
            orphy.channel(bad)


def test_with_block_closes_the_port(fixed_box):
    with orphy.Box(fixed_box.path) as box:
        assert not box.closed
        assert box.port == fixed_box.path
    assert box.closed
    with pytest.raises(orphy.BoxClosedError):
        box.volts(0)
    box.close()  # twice: nothing happens
    with orphy.Box(fixed_box.path) as again:  # the port is free again
        assert again.raw(0) == 128


def test_port_from_orphy_port(fixed_box, monkeypatch):
    monkeypatch.setenv("ORPHY_PORT", fixed_box.path)
    with orphy.Box() as box:
        assert box.port == fixed_box.path
        assert box.raw(0) == 128
    monkeypatch.delenv("ORPHY_PORT")
    with pytest.raises(orphy.ArgumentError, match="ORPHY_PORT"):
        orphy.Box()


def test_com_name_follows_orphy_comn(fixed_box, monkeypatch):
    monkeypatch.setenv("ORPHY_COM4", fixed_box.path)
    with orphy.Box("Com4:") as box:
        assert box.port == fixed_box.path
        assert box.raw(0) == 128


def test_path_like_port(fixed_box):
    from pathlib import Path
    with orphy.Box(Path(fixed_box.path)) as box:
        assert box.raw(0) == 128


def test_two_boxes_at_once(start_box):
    first = start_box("--analog", "0=10", name="first")
    second = start_box("--analog", "0=20", name="second")
    with orphy.Box(first.path) as a, orphy.Box(second.path) as b:
        assert (a.raw(0), b.raw(0)) == (10, 20)


def test_one_box_from_several_threads(box, fixed_box):
    # Calls take turns on the line: every answer belongs to its own question.
    from concurrent.futures import ThreadPoolExecutor
    calls = [lambda: box.raw(0), lambda: box.raw(5), lambda: box.bit(2), lambda: box.raw(7)] * 3
    with ThreadPoolExecutor(4) as pool:
        answers = list(pool.map(lambda call: call(), calls))
    assert answers == [128, 64, 1, 255] * 3
