"""Box.stream: the recording engine's rows handed out one by one as they come.

The worker thread is the one of Box.record (recording._Run): it only copies
each row between calls of orphy_record_next, so the schedule never waits for
the loop's body; the caller's thread waits on the row queue in short slices,
where Ctrl-C reaches it.
"""
from __future__ import annotations

import ctypes
import math
import queue
from typing import TYPE_CHECKING, Optional, Tuple

from . import _api
from .channels import Channel
from .errors import ArgumentError, BoxError, IntervalTooShortError, error_for
from .recording import _WAIT_SLICE, ChannelsLike, Sample, _c_channels, _channels, _Run, min_interval

if TYPE_CHECKING:
    from .box import Box

# Until stopped: more ticks than any run lasts (584 million years at 1 ms on
# 64-bit; 13 years at 0.1 s where C's long is 32 bits).
_UNTIL_STOPPED = ctypes.c_ulong(-1).value


class Stream:
    """A running recording whose samples are iterated as they are taken; see ``Box.stream``."""

    def __init__(self, box: "Box", handle: int, channels: ChannelsLike, every: float, samples: Optional[int],
                 duration: Optional[float], raw: bool) -> None:
        self.channels: Tuple[Channel, ...] = _channels(channels, raw)
        if samples is not None and duration is not None:
            raise ArgumentError(_api.ERR_ARGUMENT, "give at most one of samples and duration")
        if samples is not None and (isinstance(samples, bool) or not isinstance(samples, int)
                                    or not 1 <= samples <= _UNTIL_STOPPED):
            raise ArgumentError(_api.ERR_ARGUMENT, f"samples must be a whole number from 1, not {samples!r}")
        if duration is not None and not float(duration) > 0:
            raise ArgumentError(_api.ERR_ARGUMENT, f"duration must be more than 0 s, not {duration!r}")
        self.interval = float(every)
        if not self.interval > 0 or math.isinf(self.interval):
            raise ArgumentError(_api.ERR_ARGUMENT, f"the interval must be more than 0 s, not {every!r}")
        self._box = box
        self._handle = handle
        self._samples = samples if samples is not None else (0 if duration is not None else _UNTIL_STOPPED)
        self._duration = float(duration or 0.0)
        self._run: Optional[_Run] = None
        self._ended = False
        #: Ticks skipped because a scan overran, once the stream has ended.
        self.skipped = 0
        #: True when it was stopped before its course (always, for a stream without samples or duration).
        self.stopped_early = False

    # ---- life -----------------------------------------------------------------

    def _start(self) -> None:
        if self._run is not None or self._ended:
            return
        options = _api.record_options_t(_c_channels(self.channels), len(self.channels), self.interval,
                                        self._samples, self._duration)
        recording = _api.recording_p()
        status = _api.c.orphy_record_start(self._handle, ctypes.byref(options), ctypes.byref(recording))
        if status != _api.OK:
            error = error_for(status)
            if isinstance(error, IntervalTooShortError):
                try:
                    error.min_interval = min_interval(self.channels)
                except BoxError:
                    pass
            raise error
        self._run = _Run(recording.value, self.channels, self._box._recordings)
        self._run.thread.start()

    def close(self) -> None:
        """Stops the stream and waits for the row in progress; closing twice does nothing."""
        run, self._run = self._run, None
        self._ended = True
        if run is None:
            return
        run.stop()
        run.thread.join()
        self.skipped = run.summary.skipped
        self.stopped_early = bool(run.summary.stopped_early)

    def __enter__(self) -> "Stream":
        self._start()
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    # ---- rows -------------------------------------------------------------------

    def __iter__(self) -> "Stream":
        self._start()
        return self

    def __next__(self) -> Sample:
        run = self._run
        if run is None:
            raise StopIteration
        try:
            while True:
                try:
                    item = run.rows.get(timeout=_WAIT_SLICE)
                    break
                except queue.Empty:
                    continue
        except BaseException:
            # Ctrl-C while waiting: the recording ends before the interrupt goes on.
            self.close()
            raise
        if item is _Run._END or isinstance(item, BoxError):
            self.close()
            if isinstance(item, BoxError):
                raise item
            raise StopIteration
        tick, elapsed, wall, lateness, values, statuses = item[:6]
        return Sample(tick, elapsed, wall, lateness, self.channels,
                      tuple(v if s == _api.OK else None for v, s in zip(values, statuses)), tuple(statuses))

    def __repr__(self) -> str:
        state = "running" if self._run is not None else ("ended" if self._ended else "not started")
        names = ", ".join(c.label for c in self.channels)
        return f"<orphy.Stream of {names} every {self.interval:g} s, {state}>"
