"""Box.record with a run's setup: calibrations, a trigger, output actions and setup files, through the library."""
from __future__ import annotations

import json

import pytest

import orphy

A0 = 128 * 5 / 255


def steepest_sine(box: orphy.Box):
    """The box's sine nearest its middle (the steepest), and whether it is rising."""
    values = [box.volts(n) for n in range(4)]
    n = min(range(4), key=lambda i: abs(values[i] - 2.5))
    first, second = box.volts(n), box.volts(n)
    return n, second >= first, second


def test_a_step_response_run_with_trigger_calibration_and_volts(start_box, tmp_path):
    sim = start_box()
    with orphy.Box(sim.path) as box:
        n, rising, now = steepest_sine(box)
        level_volts = now + (0.4 if rising else -0.4)
        name = f"A{n}"
        rec = box.record(name, every=0.25, samples=6, keep_volts=True,
                         calibrations={name: orphy.Calibration("x", "cm", points=((0, -5), (1, 5)))},
                         trigger=orphy.Trigger(name, level_volts * 10 - 5, "rising" if rising else "falling", before=2,
                                               timeout=15),
                         actions=[orphy.Action(0.3, output=2.0), orphy.Action(0.8, binary="B3", on=True)])
    assert rec.columns == ["x (cm)", f"{name} (V)"]
    # Up to 2 kept: a busy machine may start the recording when the sine is already near the level.
    kept = rec.notes.index("trigger")
    assert 1 <= kept <= 2 and len(rec) == kept + 6
    assert rec.time == [pytest.approx((i - kept) * 0.25) for i in range(len(rec))]
    assert rec.ticks == list(range(len(rec)))
    for x, volts in zip(rec["x (cm)"], rec[f"{name} (V)"]):
        assert x == pytest.approx(volts * 10 - 5, abs=1e-9)
    assert rec.notes[kept + 2].startswith("output set to 2 V at 0.")
    assert rec.notes[kept + 4].startswith("B3 on at 0.8") or rec.notes[kept + 4].startswith("B3 on at 0.9")
    assert 0.3 <= rec.action_times[0] < 0.5 and 0.8 <= rec.action_times[1] < 1.0
    received = sim.received()
    assert received.count(b"XSA 102\r") == 2 and b"XSBIT 3\r" in received
    path = tmp_path / "step.csv"
    rec.to_csv(path)
    lines = path.read_text(encoding="utf-8").splitlines()
    assert lines[0] == f"elapsed (s),time,x (cm),{name} (V),status"
    assert lines[kept + 1].endswith(",trigger") and lines[1].startswith("-0.")


def test_a_setup_as_a_dict_gives_channels_schedule_and_calibration(box, fixed_box):
    setup = {"channels": [{"channel": "A0", "name": "T", "unit": "°C",
                           "points": [{"reading": 0.52, "value": 0}, {"reading": 1.52, "value": 100}]},
                          {"channel": "B2"}],
             "interval_seconds": 0.4, "samples": 3}
    rec = box.record(setup=setup)
    assert rec.columns == ["T (°C)", "B2"]
    assert len(rec) == 3 and rec.interval == 0.4
    assert rec["T"] == [pytest.approx((A0 - 0.52) * 100, abs=1e-9)] * 3
    assert rec["B2"] == [1.0] * 3
    assert rec.notes == ["", "", ""]


def test_a_setup_file_refused_names_its_field_and_nothing_is_sent(box, fixed_box, tmp_path):
    path = tmp_path / "bad.json"
    path.write_text(json.dumps({"channels": [{"channel": "A0", "points": [{"reading": 1, "value": 0},
                                                                          {"reading": 1, "value": 9}]}]}))
    with pytest.raises(orphy.ArgumentError, match=r"channels\[0\]\.points: the two reference points have the same"):
        box.record(setup=path, every=0.3, samples=2)
    with pytest.raises(orphy.RefusedError, match="beyond the run"):
        box.record("A0", every=0.3, samples=2, actions=[orphy.Action(5, output=1.0)])
    with pytest.raises(orphy.RefusedError, match="same reading"):
        box.record("A0", every=0.3, samples=2, calibrations={"A0": orphy.Calibration("T", "C", points=((1, 0), (1, 5)))})
    with pytest.raises(orphy.RefusedError, match="0 or 1"):
        box.record("B2", every=0.3, samples=2, trigger=orphy.Trigger("B2", 3))
    assert fixed_box.received() == b""


def test_a_trigger_that_never_comes_raises_after_its_time_out(box):
    with pytest.raises(orphy.NoTriggerError, match="no trigger within 0.6 s: A0 never rose through 4 V") as caught:
        box.record("A0", every=0.2, samples=3, trigger=orphy.Trigger("A0", 4.0, timeout=0.6))
    assert len(caught.value.recording) == 0
