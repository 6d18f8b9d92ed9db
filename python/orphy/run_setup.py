"""A recording's run: channels in their own units, a start on a trigger,
output actions at given times, and setup files, all through the library.

The setup file is read by the library alone (``orphy_setup_parse``), so
``orphy record --setup``, Python and the lab page read it the same way.
"""
from __future__ import annotations

import ctypes
import json
import os
from dataclasses import dataclass
from typing import Any, List, Mapping, Optional, Sequence, Tuple, Union

from . import _api
from .channels import Channel, ChannelLike, channel
from .errors import ArgumentError, check


@dataclass(frozen=True)
class Calibration:
    """A channel in its own units: ``value = scale × reading + offset``.

    ``Calibration("T", "°C", points=((0.52, 0), (1.52, 100)))`` takes the line
    through two reference points (reading, value): 0 °C at 0.52 V, 100 °C at
    1.52 V; two points with the same reading are refused (``RefusedError``).
    """

    name: str = ""
    unit: str = ""
    scale: float = 1.0
    offset: float = 0.0
    points: Optional[Tuple[Tuple[float, float], Tuple[float, float]]] = None

    def _c(self) -> Tuple[_api.calibration_t, Tuple[bytes, bytes]]:
        name, unit = self.name.encode("utf-8"), self.unit.encode("utf-8")
        made = _api.calibration_t(name or None, unit or None, float(self.scale), float(self.offset))
        if self.points is not None:
            (r1, v1), (r2, v2) = self.points
            check(_api.c.orphy_calibration_from_points(float(r1), float(v1), float(r2), float(v2), ctypes.byref(made)))
        return made, (name, unit)  # the bytes must outlive the call


@dataclass(frozen=True)
class Trigger:
    """Start when ``channel`` crosses ``level`` (in its unit, after its calibration).

    ``edge``: ``"rising"`` or ``"falling"``; ``before``: scans kept from
    before the crossing (their times are negative, the crossing is time 0);
    ``timeout``: seconds to wait, ``math.inf`` until stopped. No crossing in
    time raises ``orphy.NoTriggerError``.
    """

    channel: ChannelLike
    level: float
    edge: str = "rising"
    before: int = 0
    timeout: float = 60.0


@dataclass(frozen=True)
class Action:
    """Set an output ``at`` seconds into the run (from the trigger, if any), between scans.

    One of: ``output=`` volts 0..5, ``level=`` 0..255, or ``binary="B3"`` with
    ``on=True``/``False``. Its real time is in ``Recording.notes``.
    """

    at: float
    output: Optional[float] = None
    level: Optional[int] = None
    binary: Optional[str] = None
    on: bool = True

    def _c(self) -> _api.action_t:
        given = [self.output is not None, self.level is not None, self.binary is not None]
        if sum(given) != 1:
            raise ArgumentError(_api.ERR_ARGUMENT, f"{self!r}: give one of output=, level= or binary=")
        if self.output is not None:
            return _api.action_t(float(self.at), _api.ACTION_OUTPUT_VOLTS, 0, float(self.output))
        if self.level is not None:
            return _api.action_t(float(self.at), _api.ACTION_OUTPUT_LEVEL, 0, float(self.level))
        name = str(self.binary).upper()
        if len(name) != 2 or name[0] != "B" or not name[1].isdigit():
            raise ArgumentError(_api.ERR_ARGUMENT, f"{self.binary!r} is no binary output: B0..B5")
        return _api.action_t(float(self.at), _api.ACTION_BINARY_OUTPUT, int(name[1]), 1.0 if self.on else 0.0)


SetupLike = Union[str, "os.PathLike[str]", Mapping[str, Any]]


class LoadedSetup:
    """A setup file as the library read it (a path, or a dict in the file's form)."""

    def __init__(self, setup: SetupLike) -> None:
        self.handle: Optional[int] = None
        handle = _api.setup_p()
        if isinstance(setup, Mapping):
            text = json.dumps(setup).encode("utf-8")
            status = _api.c.orphy_setup_parse(text, len(text), ctypes.byref(handle))
        else:
            status = _api.c.orphy_setup_read_file(os.fsencode(setup), ctypes.byref(handle))
        check(status)
        self.handle = handle.value

    def close(self) -> None:
        if self.handle is not None:
            _api.c.orphy_setup_free(self.handle)
            self.handle = None

    def __del__(self) -> None:
        self.close()

    def channels(self) -> List[Channel]:
        from .channels import _from_c
        count = ctypes.c_size_t()
        check(_api.c.orphy_setup_channel_count(self.handle, ctypes.byref(count)))
        found = []
        for i in range(count.value):
            value = _api.channel_t()
            calibration = _api.calibration_t()
            check(_api.c.orphy_setup_channel(self.handle, i, ctypes.byref(value), ctypes.byref(calibration)))
            found.append(_from_c(value))
        return found

    def schedule(self) -> Tuple[float, int, float, bool]:
        """Interval (0: none), samples (0: none), duration (0: none, inf: until stopped), keep_volts."""
        interval, samples = ctypes.c_double(), ctypes.c_ulong()
        duration, keep_volts = ctypes.c_double(), ctypes.c_int()
        check(_api.c.orphy_setup_schedule(self.handle, ctypes.byref(interval), ctypes.byref(samples),
                                          ctypes.byref(duration), ctypes.byref(keep_volts)))
        return interval.value, samples.value, duration.value, bool(keep_volts.value)


def _index_of(wanted: ChannelLike, chosen: Sequence[Channel]) -> int:
    target = wanted if isinstance(wanted, Channel) else channel(wanted)
    for i, c in enumerate(chosen):
        if c.number == target.number and (c.kind == "binary") == (target.kind == "binary"):
            return i
    raise ArgumentError(_api.ERR_REFUSED, f"{target.name} is not among the channels recorded: "
                                          f"{', '.join(c.name for c in chosen)}")


def apply(handle: int, chosen: Sequence[Channel], setup: Optional[LoadedSetup],
          calibrations: Optional[Mapping[ChannelLike, Calibration]], trigger: Optional[Trigger],
          actions: Optional[Sequence[Action]]) -> int:
    """Gives a started recording its setup; returns how many actions it has. Raises on a refusal."""
    count = 0
    if setup is not None:
        check(_api.c.orphy_setup_apply(setup.handle, handle))
        # The file's actions come first in the recording's numbering.
        actions_in_file = ctypes.c_size_t()
        check(_api.c.orphy_setup_action_count(setup.handle, ctypes.byref(actions_in_file)))
        count = actions_in_file.value
    for key, calibration in (calibrations or {}).items():
        made, keep = calibration._c()
        check(_api.c.orphy_record_set_calibration(handle, _index_of(key, chosen), ctypes.byref(made)))
        del keep
    if trigger is not None:
        if trigger.edge not in ("rising", "falling"):
            raise ArgumentError(_api.ERR_ARGUMENT, f"a trigger's edge is 'rising' or 'falling', not {trigger.edge!r}")
        made_trigger = _api.trigger_t(_index_of(trigger.channel, chosen), float(trigger.level),
                                      _api.TRIGGER_RISING if trigger.edge == "rising" else _api.TRIGGER_FALLING,
                                      int(trigger.before), float(trigger.timeout))
        check(_api.c.orphy_record_set_trigger(handle, ctypes.byref(made_trigger)))
    for action in actions or ():
        check(_api.c.orphy_record_add_action(handle, ctypes.byref(action._c())))
        count += 1
    return count


def columns(handle: int, chosen: Sequence[Channel], keep_volts: bool) -> List[Tuple[int, bool, str, str]]:
    """The file's columns: (channel index, its reading before calibration?, name, unit)."""
    found: List[Tuple[int, bool, str, str]] = []
    for i, c in enumerate(chosen):
        name, unit = ctypes.c_char_p(), ctypes.c_char_p()
        check(_api.c.orphy_record_column(handle, i, ctypes.byref(name), ctypes.byref(unit)))
        shown = (name.value or b"").decode("utf-8"), (unit.value or b"").decode("utf-8")
        found.append((i, False, shown[0], shown[1]))
        if keep_volts and shown != (c.name, c.unit) and c.kind != "binary":
            found.append((i, True, c.name, c.unit))
    return found


def action_times(handle: int, count: int) -> List[Optional[float]]:
    """When each action was performed (seconds on the samples' time), None for one that was not."""
    times: List[Optional[float]] = []
    for i in range(count):
        done, at = ctypes.c_int(), ctypes.c_double()
        check(_api.c.orphy_record_action_done(handle, i, ctypes.byref(done), ctypes.byref(at), None))
        times.append(at.value if done.value else None)
    return times


__all__ = ["Calibration", "Trigger", "Action", "LoadedSetup", "apply", "columns", "action_times"]
