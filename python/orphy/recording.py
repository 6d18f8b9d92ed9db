"""Recordings: the library's recording engine, driven from a worker thread.

orphy_record_next blocks until the next deadline and the scan after it. A
blocking foreign call keeps Python's signal handlers from running, so the
engine runs in a worker thread and the calling thread waits on a queue,
where Ctrl-C reaches it at once; it then calls orphy_record_stop (thread-safe)
and collects the row in progress. The schedule stays in the library: the
worker calls orphy_record_next again as soon as it has copied a row.
"""
from __future__ import annotations

import ctypes
import math
import queue
import threading
from dataclasses import dataclass
from datetime import datetime, timezone
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

from . import _api
from ._optional import need
from .channels import Channel, ChannelLike, channel
from .errors import ArgumentError, BoxError, IntervalTooShortError, check, error_for
from . import run_setup as _run_setup

if TYPE_CHECKING:
    from .box import Box

_WAIT_SLICE = 0.25  # seconds the caller blocks at a time; Windows only delivers Ctrl-C between waits
_record_next = _api.unchecked("orphy_record_next")
_record_sample_volts = _api.unchecked("orphy_record_sample_volts")
_record_row_note = _api.unchecked("orphy_record_row_note")


@dataclass(frozen=True)
class Sample:
    """One row of a recording, as it is taken.

    ``time`` is the schedule's time (tick × interval, seconds since the start),
    ``wall_time`` when the scan started (UTC), ``lateness`` how late it started
    after its deadline (seconds). ``values[i]`` is None when the reading of
    channel i failed; ``statuses[i]`` is then the library's status (an
    ``orphy.BoxError`` status number) and ``errors[i]`` its text.
    """

    tick: int
    time: float
    wall_seconds: float
    lateness: float
    channels: Tuple[Channel, ...]
    values: Tuple[Optional[float], ...]
    statuses: Tuple[int, ...]
    note: str = ""  # "trigger", "output set to 3 V at 2.013 s"

    @property
    def wall_time(self) -> datetime:
        return datetime.fromtimestamp(self.wall_seconds, tz=timezone.utc)

    @property
    def errors(self) -> Tuple[Optional[str], ...]:
        return tuple(None if s == _api.OK else _api.status_text(s) for s in self.statuses)

    def __getitem__(self, key: Union[int, str]) -> Optional[float]:
        """The value of a channel by position or name (``sample["A0"]``)."""
        if isinstance(key, str):
            found = [i for i, c in enumerate(self.channels) if key.upper() in (c.name, c.label.upper())]
            if not found:
                raise KeyError(f"no channel {key!r} in this sample: {', '.join(c.label for c in self.channels)}")
            key = found[0]
        return self.values[key]


class Recording:
    """What ``Box.record`` recorded: one row per sample, one column per channel.

    - ``time``: elapsed seconds of each row on the schedule (tick × interval);
    - ``wall_time``: when each row's scan started, as UTC datetimes
      (``wall_seconds``: the same as seconds since 1970);
    - ``columns``: the column headings, names with units (``"A0 (V)"``, ``"B2"``);
    - ``values``: the rows, each a list with None where a reading failed;
      ``rec["A0"]`` or ``rec[0]`` is one column;
    - ``skipped``: ticks skipped because a scan overran, ``missing``: rows with
      a reading missing, ``stopped_early``: ended by Ctrl-C, ``on_sample`` or
      ``Box.close()`` before its course; ``interval``: seconds between ticks.

    ``to_numpy()``, ``to_pandas()``, ``to_csv(path)`` and ``plot()`` turn it
    into an array, a DataFrame, a file like ``orphy record``'s, and a figure.
    """

    def __init__(self, channels: Sequence[Channel], interval: float) -> None:
        self.channels: Tuple[Channel, ...] = tuple(channels)
        self.interval = interval
        self.ticks: List[int] = []
        self.time: List[float] = []
        self.wall_seconds: List[float] = []
        self.lateness: List[float] = []
        self.values: List[List[Optional[float]]] = []
        self.statuses: List[List[int]] = []
        self.skipped = 0
        self.missing = 0
        self.stopped_early = False
        self._named: Optional[List[Tuple[str, str]]] = None  # (name, unit) of each column, once calibrated
        #: What happened with each row: "trigger", "output set to 3 V at 2.013 s"; "" mostly.
        self.notes: List[str] = []
        #: When each output action was performed (seconds), None for one that was not.
        self.action_times: List[Optional[float]] = []

    # ---- rows ---------------------------------------------------------------

    def _add(self, sample: Sample) -> None:
        self.ticks.append(sample.tick)
        self.time.append(sample.time)
        self.wall_seconds.append(sample.wall_seconds)
        self.lateness.append(sample.lateness)
        self.values.append(list(sample.values))
        self.statuses.append(list(sample.statuses))
        self.notes.append(sample.note)

    @property
    def columns(self) -> List[str]:
        """Column headings: ``"A0 (V)"``, ``"A3 (V)"``, ``"B2"``; ``"T (°C)"`` for a calibrated channel."""
        return [f"{name} ({unit})" if unit else name for name, unit in self._names_and_units()]

    def _names_and_units(self) -> List[Tuple[str, str]]:
        return list(self._named) if self._named is not None else [(c.name, c.unit) for c in self.channels]

    @property
    def wall_time(self) -> List[datetime]:
        return [datetime.fromtimestamp(s, tz=timezone.utc) for s in self.wall_seconds]

    def __len__(self) -> int:
        return len(self.time)

    def _column_index(self, key: Union[int, str, Channel]) -> int:
        if isinstance(key, int) and not isinstance(key, bool):
            return key
        if isinstance(key, str) and self._named is not None:
            # A calibrated column by its heading "T (°C)" or its name "T".
            for i, (label, (name, _)) in enumerate(zip(self.columns, self._named)):
                if key in (label, name):
                    return i
        for i, c in enumerate(self.channels):
            if key == c or (isinstance(key, str) and key.upper() in (c.name, c.label.upper())):
                return i
        raise KeyError(f"no column {key!r}: the columns are {', '.join(self.columns)}")

    def __getitem__(self, key: Union[int, str, Channel]) -> List[Optional[float]]:
        """One column: ``rec["A0"]``, ``rec["A0 (V)"]`` or ``rec[0]``; None where a reading failed."""
        index = self._column_index(key)
        return [row[index] for row in self.values]

    def sample(self, row: int) -> Sample:
        """Row ``row`` as a Sample."""
        return Sample(self.ticks[row], self.time[row], self.wall_seconds[row], self.lateness[row],
                      self.channels, tuple(self.values[row]), tuple(self.statuses[row]), self.notes[row])

    def __repr__(self) -> str:
        return (f"<orphy.Recording {len(self)} samples of {', '.join(self.columns)} every {self.interval:g} s, "
                f"{self.skipped} skipped, {self.missing} with a reading missing"
                f"{', stopped early' if self.stopped_early else ''}>")

    # ---- conversions ----------------------------------------------------------

    def to_numpy(self) -> Any:
        """A float array of shape (samples, 1 + channels): the elapsed time, then each column.

        A failed reading is NaN. ``t, a0, b2 = rec.to_numpy().T``.
        """
        np = need("numpy", "Recording.to_numpy()")
        array = np.empty((len(self), 1 + len(self.channels)), dtype=float)
        array[:, 0] = self.time
        if len(self):
            array[:, 1:] = [[math.nan if v is None else v for v in row] for row in self.values]
        return array

    def to_pandas(self, wall_time: bool = False) -> Any:
        """A DataFrame indexed by elapsed time (``"elapsed (s)"``), one float column per channel.

        A failed reading is NaN. ``wall_time=True`` adds a first column
        ``"time"``: when each row's scan started (UTC timestamps).
        The names are those of the file ``to_csv`` writes.
        """
        pd = need("pandas", "Recording.to_pandas()")
        data: Dict[str, Any] = {}
        if wall_time:
            data["time"] = pd.to_datetime(self.wall_seconds, unit="s", utc=True)
        for i, label in enumerate(self.columns):
            data[label] = [math.nan if row[i] is None else float(row[i]) for row in self.values]
        frame = pd.DataFrame(data, index=pd.Index(self.time, name="elapsed (s)", dtype=float))
        if not wall_time:
            frame = frame.reindex(columns=self.columns)
        return frame

    def to_csv(self, path: Any, format: str = "csv") -> None:
        """Writes the file ``orphy record -o PATH --format FORMAT`` would write.

        ``format``: ``"csv"`` (``,`` and a decimal point), ``"tsv"`` (tabs), or
        ``"csv-semicolon"`` (``;`` and a decimal comma, for spreadsheets set
        to French and other comma locales). Columns: ``elapsed (s)``, ``time``
        (local, ISO 8601 with milliseconds), one per channel, and ``status``
        (why a cell is empty, ticks skipped before the row). A failed reading
        is an empty cell. ``orphy.read_csv`` reads it back.
        """
        from .csv_format import write_recording
        write_recording(self, path, format)

    def plot(self, ax: Any = None, path: Any = None, title: Optional[str] = None) -> Any:
        """Draws each channel against elapsed time with matplotlib; returns the Axes.

        Failed readings show as breaks in the line; binary channels are drawn
        as steps. ``ax``: draw into these Axes; ``path``: also save the
        figure there (``.png``, ``.svg``, ``.pdf``).
        """
        plt = need("matplotlib.pyplot", "Recording.plot()")
        if ax is None:
            _, ax = plt.subplots(figsize=(8, 4.5))
        for i, c in enumerate(self.channels):
            ys = [math.nan if row[i] is None else row[i] for row in self.values]
            ax.plot(self.time, ys, label=c.label, drawstyle="default" if c.is_analog else "steps-post",
                    marker="." if len(self) <= 60 else None)
        ax.set_xlabel("time (s)")
        units = sorted({c.unit for c in self.channels if c.unit})
        ax.set_ylabel(", ".join(units) if units else "value")
        ax.grid(True, alpha=0.3)
        ax.legend()
        if title:
            ax.set_title(title)
        if path is not None:
            ax.figure.savefig(path)
        return ax


# ---- running the engine -------------------------------------------------------

ChannelsLike = Union[ChannelLike, Sequence[ChannelLike]]


def _channels(channels: ChannelsLike, raw: bool) -> Tuple[Channel, ...]:
    if isinstance(channels, str):
        named: List[ChannelLike] = [part.strip() for part in channels.split(",") if part.strip()]
    elif isinstance(channels, (int, Channel)):
        named = [channels]
    else:
        named = list(channels)
    if not named:
        raise ArgumentError(_api.ERR_ARGUMENT, "no channel to record: name at least one, e.g. ['A0']")
    return tuple(channel(s, raw) for s in named)


def _c_channels(chosen: Sequence[Channel]) -> Any:
    return (_api.channel_t * len(chosen))(*(c._c() for c in chosen))


def min_interval(channels: ChannelsLike, raw: bool = False) -> float:
    """The shortest recording interval for these channels, in seconds."""
    chosen = _channels(channels, raw)
    seconds = ctypes.c_double()
    check(_api.c.orphy_record_min_interval(_c_channels(chosen), len(chosen), ctypes.byref(seconds)))
    return seconds.value


class _Run:
    """One running recording: its worker thread and the rows it hands over."""

    _END = object()

    def __init__(self, handle: int, chosen: Tuple[Channel, ...], registry: "set[_Run]",
                 extras: bool = False, actions: int = 0) -> None:
        self.handle: Optional[int] = handle
        # With a setup, each row also brings its readings before calibration and its note.
        self.extras = extras
        self.actions = actions
        self.action_times: List[Optional[float]] = []
        # The box's running recordings: close() stops and awaits them before it frees the box.
        self.registry = registry
        registry.add(self)
        self.chosen = chosen
        # A C queue: putting a row costs the worker no Python-level locking.
        self.rows: "queue.SimpleQueue[Any]" = queue.SimpleQueue()
        self.summary = _api.record_summary_t()
        self._guard = threading.Lock()  # between stop() and the worker's free
        self.thread = threading.Thread(target=self._work, name="orphy-record", daemon=True)

    def _work(self) -> None:
        # Between two calls of orphy_record_next the worker only copies the
        # row: the scan that follows must not wait for Python, or its tick
        # would pass and be skipped. Rows become Samples in the caller's thread.
        sample = _api.sample_t()
        row = ctypes.byref(sample)
        handle = ctypes.c_void_p(self.handle)
        kept = ctypes.POINTER(ctypes.c_double)()
        note_text = ctypes.c_char_p()
        put = self.rows.put
        failure: Optional[BoxError] = None
        try:
            while True:
                status = _record_next(handle, row)
                if status:
                    if status != _api.ERR_STOPPED:
                        failure = error_for(status)
                    break
                n = sample.channel_count
                readings: Any = None
                note = ""
                if self.extras:
                    _record_sample_volts(handle, ctypes.byref(kept))
                    readings = kept[:n]
                    _record_row_note(handle, ctypes.byref(note_text))
                    note = (note_text.value or b"").decode("utf-8", "replace")
                put((sample.tick, sample.elapsed_seconds, sample.wall_seconds, sample.lateness_seconds,
                     sample.values[:n], sample.statuses[:n], readings, note))
        finally:
            with self._guard:
                _api.c.orphy_record_get_summary(self.handle, ctypes.byref(self.summary))
                if self.actions:
                    self.action_times = _run_setup.action_times(self.handle, self.actions)
                _api.c.orphy_record_free(self.handle)
                self.handle = None
            self.registry.discard(self)
            put(failure if failure is not None else self._END)

    def stop(self) -> None:
        with self._guard:
            if self.handle is not None:
                _api.c.orphy_record_stop(self.handle)


def record(box: "Box", handle: int, channels: Optional[ChannelsLike], every: Optional[float], samples: Optional[int],
           duration: Optional[float], on_sample: Optional[Callable[[Sample], Optional[bool]]],
           raw: bool, setup: Optional[_run_setup.SetupLike] = None,
           calibrations: Optional[Dict[ChannelLike, "_run_setup.Calibration"]] = None,
           trigger: Optional["_run_setup.Trigger"] = None,
           actions: Optional[Sequence["_run_setup.Action"]] = None, keep_volts: bool = False) -> Recording:
    loaded = _run_setup.LoadedSetup(setup) if setup is not None else None
    if loaded is not None:
        # What the call leaves out, the file gives.
        file_interval, file_samples, file_duration, file_keep_volts = loaded.schedule()
        if channels is None:
            channels = loaded.channels()
        if every is None and file_interval > 0:
            every = file_interval
        if samples is None and duration is None:
            samples = file_samples or None
            duration = None if file_duration == 0 or math.isinf(file_duration) else file_duration
        keep_volts = keep_volts or file_keep_volts
    if channels is None:
        raise ArgumentError(_api.ERR_ARGUMENT, "no channel to record: give channels, or a setup that lists them")
    if every is None:
        raise ArgumentError(_api.ERR_ARGUMENT, "no interval: give every, or a setup with interval_seconds")
    chosen = _channels(channels, raw)
    if samples is not None and duration is not None:
        raise ArgumentError(_api.ERR_ARGUMENT, "give at most one of samples and duration")
    if samples is not None and (isinstance(samples, bool) or not isinstance(samples, int)
                                or not 1 <= samples <= ctypes.c_ulong(-1).value):
        raise ArgumentError(_api.ERR_ARGUMENT, f"samples must be a whole number from 1, not {samples!r}")
    if duration is not None and not float(duration) > 0:
        raise ArgumentError(_api.ERR_ARGUMENT, f"duration must be more than 0 s, not {duration!r}")
    every = float(every)
    if not every > 0 or math.isinf(every):
        raise ArgumentError(_api.ERR_ARGUMENT, f"the interval must be more than 0 s, not {every!r}")

    c_channels = _c_channels(chosen)
    # Neither: an infinite duration, which the library records until stopped.
    until = math.inf if samples is None and duration is None else float(duration or 0.0)
    options = _api.record_options_t(c_channels, len(chosen), every, samples or 0, until)
    recording_handle = _api.recording_p()
    status = _api.c.orphy_record_start(handle, ctypes.byref(options), ctypes.byref(recording_handle))
    if status != _api.OK:
        error = error_for(status)
        names = ", ".join(c.name for c in chosen)
        if isinstance(error, IntervalTooShortError):
            try:
                error.min_interval = min_interval(chosen)
            except BoxError:
                pass
            if not error.detail and error.min_interval is not None:
                error.detail = (f"every {every:g} s is shorter than one scan of {names}: "
                                f"the shortest interval for them is {error.min_interval:.3f} s")
                error.args = (error.detail,)
        elif not error.detail and isinstance(error, ArgumentError):
            error.detail = f"recording of {names} refused: 1 to 16 channels, an interval over 0"
            error.args = (error.detail,)
        raise error

    extras = loaded is not None or bool(calibrations) or trigger is not None or bool(actions) or keep_volts
    layout = [(i, False) for i in range(len(chosen))]
    named: Optional[List[Tuple[str, str]]] = None
    action_count = 0
    if extras:
        try:
            action_count = _run_setup.apply(recording_handle.value, chosen, loaded, calibrations, trigger, actions)
            found = _run_setup.columns(recording_handle.value, chosen, keep_volts)
        except BaseException:
            _api.c.orphy_record_free(recording_handle.value)
            raise
        finally:
            if loaded is not None:
                loaded.close()
        layout = [(i, reading) for i, reading, _, _ in found]
        named = [(name, unit) for _, _, name, unit in found]
    columns = tuple(chosen[i] for i, _ in layout)

    result = Recording(columns, every)
    result._named = named
    run = _Run(recording_handle.value, chosen, box._recordings, extras, action_count)
    run.thread.start()
    failure: Optional[BaseException] = None
    ended = False

    def take(item: Any) -> Optional[Sample]:
        """Keeps a row and returns it as a Sample; None at the end of the rows."""
        nonlocal failure, ended
        if item is _Run._END or isinstance(item, BoxError):
            if isinstance(item, BoxError) and failure is None:
                failure = item
            ended = True
            return None
        tick, elapsed, wall, lateness, values, statuses, readings, note = item
        if extras:
            values = [(readings if reading else values)[i] for i, reading in layout]
            statuses = [statuses[i] for i, _ in layout]
        row = Sample(tick, elapsed, wall, lateness, columns,
                     tuple(v if s == _api.OK else None for v, s in zip(values, statuses)), tuple(statuses), note)
        result._add(row)
        return row

    interrupted = False
    while not ended:
        try:
            try:
                item = run.rows.get(timeout=_WAIT_SLICE)
            except queue.Empty:
                continue
            row = take(item)
            if row is None:
                break
            # Rows that finish after a stop reach on_sample too, unless it failed.
            if on_sample is not None and failure is None and on_sample(row):
                run.stop()
        except KeyboardInterrupt:
            if interrupted:
                raise  # a second Ctrl-C: the caller gives up on the row in progress
            interrupted = True
            run.stop()
        except BaseException as error:  # from on_sample: stop, and hand it to the caller
            if failure is None:
                failure = error
            run.stop()
    run.thread.join()
    result.skipped = run.summary.skipped
    result.missing = sum(1 for row in result.statuses if any(s != _api.OK for s in row))
    result.stopped_early = bool(run.summary.stopped_early)
    result.action_times = run.action_times
    if failure is not None:
        failure.recording = result  # type: ignore[attr-defined]
        raise failure
    return result
