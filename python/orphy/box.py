"""orphy.Box: one open box on one serial port."""
import ctypes
from ctypes import byref, c_double, c_int
import os
import threading
from typing import Any, Callable, Dict, List, Optional, Sequence, Union

from . import _api
from .channels import ANALOG_NAMES, BINARY_NAMES, Channel, ChannelLike, channel, channel_number
from .errors import ArgumentError, BoxClosedError, BoxError, check, error_for
from .ports import PortLike, find_box, port_text
from . import recording as _recording
from .recording import ChannelsLike, Recording, Sample
from .run_setup import Action, Calibration, Trigger
from .stream import Stream

_read_volts = _api.unchecked("orphy_read_volts")
_read_raw = _api.unchecked("orphy_read_raw")
_read_bit = _api.unchecked("orphy_read_bit")
_set_volts = _api.unchecked("orphy_set_volts")
_set_level = _api.unchecked("orphy_set_level")
_set_bit = _api.unchecked("orphy_set_bit")


class Box:
    """An Orphy GTS box on a serial port, open until ``close()``.

    ``port`` is a device path (``"/dev/ttyUSB0"``, ``"COM3"`` on Windows, a
    ``pathlib.Path``) or ``"Com1:"``..``"Com5:"``; when omitted, the
    ``ORPHY_PORT`` environment variable names it. Nothing is sent when the
    port opens. ``"auto"`` looks for the box (see ``orphy.find_box``): only
    then are ports asked anything.

    Use it in a ``with`` block, which closes the port at its end::

        with orphy.Box("/dev/ttyUSB0") as box:
            print(box.volts("A0"))           # analog input 0, in volts
            box.set_volts(2.5)               # the analog output
            rec = box.record(["A0", "B2"], every=0.5, duration=10)

    Channels are numbers (``0``..``7`` analog inputs, ``0``..``5`` binary
    channels) or names (``"A0"``..``"A7"``, ``"B0"``..``"B5"``). Each call waits
    for the box as the one-shot programs do (0.1 s before an analog or
    binary reading, up to 1 s for the reply).

    Failures raise ``orphy.BoxError`` subclasses: ``PortMissingError``,
    ``NotSerialError``, ``PortPermissionError``, ``PortBusyError``,
    ``PortLostError`` (see ``reopen()``), ``SilentBoxError``, ``BadReplyError``,
    ``RefusedError`` (a channel or value out of range: nothing was sent).
    A box may be used from several threads: calls take turns on the line.
    """

    #: The analog input names, ``"A0"``..``"A7"``.
    analog_inputs = ANALOG_NAMES
    #: The binary input names, ``"B0"``..``"B5"``.
    binary_inputs = BINARY_NAMES

    def __init__(self, port: Optional[PortLike] = None) -> None:
        if port is None:
            port = os.environ.get("ORPHY_PORT") or None
            if port is None:
                raise ArgumentError(_api.ERR_ARGUMENT, "no port given: pass one, e.g. Box('/dev/ttyUSB0'), "
                                    "or set ORPHY_PORT")
        self._requested = port_text(port)
        handle = _api.box_p()
        self._handle: Optional[int] = None
        self._c_handle: Optional[ctypes.c_void_p] = None  # the same, ready for the unchecked calls
        self._lock = threading.Lock()
        self._recordings: "set[_recording._Run]" = set()
        path = find_box() if self._requested == "auto" else self._requested
        check(_api.c.orphy_open(path.encode("utf-8"), ctypes.byref(handle)))
        self._handle = handle.value
        self._c_handle = ctypes.c_void_p(handle.value)

    # ---- life ---------------------------------------------------------------

    def close(self) -> None:
        """Closes the port. Calls after this raise ``BoxClosedError``; closing twice does nothing."""
        with self._lock:
            handle, self._handle, self._c_handle = self._handle, None, None
        # A recording still running uses the box: it ends first.
        for run in list(self._recordings):
            run.stop()
            if run.thread is not threading.current_thread():
                run.thread.join()
        if handle is not None:
            check(_api.c.orphy_close(handle))

    def stop(self) -> None:
        """Ends the recordings and streams running on this box, from another thread or a callback.

        Each ends after the row in progress: ``record`` returns what it
        recorded, with ``stopped_early`` set; a ``stream``'s loop ends. The box
        stays open. Nothing running: nothing happens.
        """
        for run in list(self._recordings):
            run.stop()

    def reopen(self) -> None:
        """Opens the port again, e.g. after ``PortLostError`` once the adapter is back."""
        check(_api.c.orphy_reopen(self._live()))

    @property
    def closed(self) -> bool:
        """True once ``close()`` was called."""
        return self._handle is None

    def __enter__(self) -> "Box":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        # A box dropped without close() must not keep the port held.
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<orphy.Box {self._requested!r} {state}>"

    def _error(self, status: int) -> BoxError:
        # A closed box reaches the library as NULL: its status is named here.
        return self._closed() if self._c_handle is None else error_for(status)

    def _closed(self) -> BoxClosedError:
        return BoxClosedError(_api.ERR_CLOSED, f"{self._requested}: the box was closed")

    def _live(self) -> int:
        handle = self._handle
        if handle is None:
            raise self._closed()
        return handle

    @property
    def port(self) -> str:
        """The path that was opened (``"ComN:"`` resolved to its device)."""
        path = ctypes.c_char_p()
        check(_api.c.orphy_port_path(self._live(), ctypes.byref(path)))
        return (path.value or b"").decode("utf-8", "replace")

    # ---- inputs -------------------------------------------------------------
    # The channel calls are what a script makes thousands of times: each goes
    # straight to the library (see _api.unchecked) in as few steps as it can,
    # since each step costs processor time once the caches have gone cold in
    # the box's pause. A closed box is passed as NULL (the library refuses it).

    def volts(self, channel: ChannelLike) -> float:
        """Analog input ``channel`` (0..7 or ``"A0"``..``"A7"``) in volts."""
        if type(channel) is not int or channel >> 31:  # not an int, negative, or beyond C's int
            channel = channel_number(channel, "analog")
        value = c_double()
        status = _read_volts(self._c_handle, channel, byref(value))
        if status:
            raise self._error(status)
        return value.value

    def raw(self, channel: ChannelLike) -> int:
        """Analog input ``channel`` as the box's count, 0..255."""
        if type(channel) is not int or channel >> 31:  # not an int, negative, or beyond C's int
            channel = channel_number(channel, "analog")
        value = c_int()
        status = _read_raw(self._c_handle, channel, byref(value))
        if status:
            raise self._error(status)
        return value.value

    def bit(self, channel: ChannelLike) -> int:
        """Binary input ``channel`` (0..5 or ``"B0"``..``"B5"``): 0 or 1."""
        if type(channel) is not int or channel >> 31:  # not an int, negative, or beyond C's int
            channel = channel_number(channel, "binary")
        value = c_int()
        status = _read_bit(self._c_handle, channel, byref(value))
        if status:
            raise self._error(status)
        return value.value

    def read(self, *channels: Union[ChannelLike, Sequence[ChannelLike]], raw: bool = False) -> List[float]:
        """Several inputs in one call, one value per name, in order: ``a0, a3, b2 = box.read("A0", "A3", "B2")``.

        Analog inputs in volts (counts with ``raw=True``), binary inputs 0 or
        1; numbers are analog inputs. Every name is checked before anything
        is sent; a reading that fails raises as ``volts()`` does.
        """
        if len(channels) == 1 and isinstance(channels[0], (list, tuple)):
            channels = tuple(channels[0])
        if not channels:
            raise ArgumentError(_api.ERR_ARGUMENT, "no channel to read: name at least one, e.g. read('A0')")
        chosen = [channel(which, raw) for which in channels]  # type: ignore[arg-type]
        readers = {"volts": self.volts, "raw": self.raw, "binary": self.bit}
        return [readers[c.kind](c.number) for c in chosen]

    # ---- outputs ------------------------------------------------------------

    def set_volts(self, volts: float) -> int:
        """Sets the analog output to ``volts`` (0..5); returns the level sent (volts × 51, halves to even)."""
        level = c_int()
        status = _set_volts(self._c_handle, c_double(volts), byref(level))
        if status:
            raise self._error(status)
        return level.value

    def set_level(self, level: int) -> None:
        """Sets the analog output by level, 0..255 for 0..5 V."""
        status = _set_level(self._c_handle, _integer(level, "level"))
        if status:
            raise self._error(status)

    def set_bit(self, channel: ChannelLike, on: bool) -> None:
        """Sets binary output ``channel`` (0..5 or ``"B0"``..``"B5"``) on or off."""
        if type(channel) is not int or channel >> 31:  # not an int, negative, or beyond C's int
            channel = channel_number(channel, "binary")
        status = _set_bit(self._c_handle, channel, 1 if on else 0)
        if status:
            raise self._error(status)

    @property
    def output_level(self) -> int:
        """The level last sent to the analog output (the box is not asked)."""
        level = ctypes.c_int()
        check(_api.c.orphy_output_level(self._live(), ctypes.byref(level)))
        return level.value

    def output_bit(self, channel: ChannelLike) -> bool:
        """What was last sent to binary output ``channel`` (the box is not asked)."""
        on = ctypes.c_int()
        check(_api.c.orphy_output_bit(self._live(), channel_number(channel, "binary"), ctypes.byref(on)))
        return bool(on.value)

    # ---- names --------------------------------------------------------------

    @staticmethod
    def channel(which: ChannelLike, raw: bool = False) -> Channel:
        """The ``Channel`` (name, unit, column label) that ``which`` names; see ``orphy.channel``."""
        return channel(which, raw)

    @staticmethod
    def name(which: ChannelLike) -> str:
        """The channel's name: ``name(3)`` is ``"A3"``, ``name("b2")`` is ``"B2"``."""
        return channel(which).name

    @staticmethod
    def unit(which: ChannelLike, raw: bool = False) -> str:
        """The channel's unit: ``"V"`` for an analog input in volts, ``""`` otherwise."""
        return channel(which, raw).unit

    # ---- recording ----------------------------------------------------------

    def record(self, channels: Optional[ChannelsLike] = None, every: Optional[float] = None,
               samples: Optional[int] = None, duration: Optional[float] = None,
               on_sample: Optional[Callable[[Sample], Optional[bool]]] = None, raw: bool = False, *,
               setup: Any = None, calibrations: Optional[Dict[Any, Calibration]] = None,
               trigger: Optional[Trigger] = None, actions: Optional[Sequence[Action]] = None,
               keep_volts: bool = False) -> Recording:
        """Records ``channels`` every ``every`` seconds, for ``samples`` rows or ``duration`` seconds.

        The library keeps the schedule: sample k starts at t0 + k × every on
        the monotonic clock, a tick that cannot be kept (the previous scan
        overran) is skipped and counted, and a reading that fails leaves its
        cell empty (None; NaN in numpy and pandas). A pulled cable gives empty
        cells until the port is back. Give at most one of ``samples`` and
        ``duration``; with neither, it records until ``on_sample`` returns
        True, ``stop()`` (from another thread) or Ctrl-C.

        ``channels``: ``"A0"``, ``["A0", "A3", "B2"]``, ``[0, 3]`` (numbers are
        analog inputs), or a comma-separated text ``"A0,A3,B2"``. ``raw=True``
        records analog inputs as counts.

        ``on_sample(sample)`` is called with each ``orphy.Sample`` as it comes
        (in the calling thread); returning True ends the recording. An
        exception it raises ends the recording too and reaches the caller,
        the rows taken so far in its ``recording`` attribute.

        Ctrl-C (KeyboardInterrupt, also a notebook's interrupt) ends the
        recording after the row in progress and returns what was recorded,
        with ``stopped_early`` set; a second Ctrl-C gives up the row in
        progress and raises KeyboardInterrupt.

        Raises ``IntervalTooShortError`` (with ``min_interval``) or
        ``RefusedError`` before anything is sent.

        The run's setup, checked by the library before anything is sent:
        ``setup``: a setup file's path, or a dict in its form (channels with
        names, units and calibrations; optionally interval, length, trigger,
        actions; docs/recording.md); what the call leaves out, the file
        gives. ``calibrations={"A0": orphy.Calibration("T", "°C", points=((0.52, 0), (1.52, 100)))}``
        gives values in °C (column ``"T (°C)"``); ``keep_volts=True`` adds the
        volts beside. ``trigger=orphy.Trigger("A0", 2.5, "rising", before=10)``
        starts on a crossing (earlier rows have negative times;
        ``NoTriggerError`` after its time-out). ``actions=[orphy.Action(2, output=3.0),
        orphy.Action(5, binary="B3", on=True)]`` set outputs between scans;
        ``Recording.notes`` and ``Recording.action_times`` say when.
        """
        return _recording.record(self, self._live(), channels, every, samples, duration, on_sample, raw,
                                 setup, calibrations, trigger, actions, keep_volts)

    def stream(self, channels: ChannelsLike, every: float, samples: Optional[int] = None,
               duration: Optional[float] = None, raw: bool = False) -> Stream:
        """Samples as they are taken, for live work: ``with box.stream("A0", every=0.5) as s: for sample in s: ...``.

        The same engine and schedule as ``record``; it runs until the loop
        ends (``break``), an exception leaves the ``with`` block, Ctrl-C, or
        ``samples`` rows or ``duration`` seconds when given. Leaving the
        block stops it and waits for the row in progress; Ctrl-C and
        exceptions then go on to the caller. Nothing is kept: each
        ``orphy.Sample`` is the caller's to keep or drop. ``s.skipped`` and
        ``s.stopped_early`` tell how it went once it has ended.
        """
        return Stream(self, self._live(), channels, every, samples, duration, raw)

    def min_interval(self, channels: ChannelsLike, raw: bool = False) -> float:
        """The shortest recording interval for ``channels``: each reading's pauses and bytes on the line."""
        return _recording.min_interval(channels, raw)


def _integer(value: object, what: str) -> int:
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError(f"the {what} is a whole number, not {value!r}")
    number = value.__index__()  # type: ignore[attr-defined]
    # Beyond C's int the library could not even be asked: refused as it would be.
    if not -2**31 <= number < 2**31:
        from .errors import RefusedError
        raise RefusedError(_api.ERR_REFUSED, f"{what} {number} refused: 0 to 255")
    return number

