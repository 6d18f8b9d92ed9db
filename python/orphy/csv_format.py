"""The file format of ``orphy record``: writing a Recording, reading a file back.

    elapsed (s),time,A0 (V),B2,status
    0.000,2026-12-15T10:20:01.000+01:00,2.5098039215686274,1,
    0.112,2026-12-15T10:20:01.112+01:00,,,"A0, B2: port lost"

The elapsed time with the digits that show every multiple of the interval,
the wall-clock time (local, with its offset, milliseconds rounded down), each
value in its shortest exact form, an empty cell for a failed reading, and a
status column that says why and how many ticks were skipped before the row.
"""
from __future__ import annotations

import math
import os
import time
from decimal import Decimal
from typing import TYPE_CHECKING, Any, List, Optional, Sequence, Tuple

from . import _api
from ._optional import need

if TYPE_CHECKING:
    from .channels import Channel
    from .recording import Recording

# format: (field separator, decimal separator)
FORMATS = {"csv": (",", "."), "tsv": ("\t", "."), "csv-semicolon": (";", ",")}
ELAPSED, TIME, STATUS = "elapsed (s)", "time", "status"


def _dialect(format: str) -> Tuple[str, str]:
    try:
        return FORMATS[format]
    except KeyError:
        raise ValueError(f"unknown format {format!r}: one of {', '.join(FORMATS)}") from None


def shortest(value: float) -> str:
    """The shortest text that reads back as value: fixed or scientific, whichever is shorter (fixed on a tie)."""
    if math.isnan(value) or math.isinf(value):
        return repr(value)
    sign, digit_tuple, exponent = Decimal(repr(value)).normalize().as_tuple()
    digits = "".join(map(str, digit_tuple))
    assert isinstance(exponent, int)
    n = len(digits)
    power = exponent + n - 1
    scientific = digits[0] + ("." + digits[1:] if n > 1 else "") + f"e{'-' if power < 0 else '+'}{abs(power):02d}"
    if exponent >= 0:
        fixed = digits + "0" * exponent
    elif -exponent < n:
        fixed = digits[:n + exponent] + "." + digits[n + exponent:]
    else:
        fixed = "0." + "0" * (-exponent - n) + digits
    return ("-" if sign else "") + (fixed if len(fixed) <= len(scientific) else scientific)


def decimals_for(interval: float) -> int:
    """Digits after the point that show every multiple of the interval exactly (0.5: 1, 0.112: 3), at most 6."""
    for decimals in range(6):
        scaled = interval * 10.0 ** decimals
        if abs(scaled - math.floor(scaled + 0.5)) < 1e-9 * max(1.0, scaled):
            return decimals
    return 6


def iso_time(seconds: float) -> str:
    """Local time with milliseconds (rounded down) and the offset: 2026-12-15T10:20:01.112+01:00."""
    whole = math.floor(seconds)
    milliseconds = min(999, int((seconds - whole) * 1000.0))
    local = time.localtime(whole)
    offset = (local.tm_gmtoff or 0) // 60
    return (time.strftime("%Y-%m-%dT%H:%M:%S", local) + f".{milliseconds:03d}"
            + f"{'-' if offset < 0 else '+'}{abs(offset) // 60:02d}:{abs(offset) % 60:02d}")


def _text(cell: str, separator: str) -> str:
    # A cell a spreadsheet would run as a formula is kept as text; one holding
    # the separator, a quote or a line end is quoted.
    formula = cell[:1] in ("=", "+", "-", "@", "\t", "\r") and cell != ""
    quoted = any(c in cell for c in (separator, '"', "\n", "\r"))
    body = ("'" if formula else "") + cell.replace('"', '""')
    return f'"{body}"' if quoted else body


def row_status(channels: Sequence["Channel"], statuses: Sequence[int], skipped_before: int) -> str:
    """ "A0, B2: port lost / A3: box silent / 2 ticks skipped before this row", or "" for a full row."""
    parts: List[str] = []
    for i, reason in enumerate(statuses):
        if reason == _api.OK or reason in statuses[:i]:
            continue
        names = ", ".join(c.name for c, s in zip(channels, statuses) if s == reason)
        parts.append(f"{names}: {_api.status_text(reason)}")
    if skipped_before > 0:
        parts.append(f"{skipped_before} tick{'' if skipped_before == 1 else 's'} skipped before this row")
    return " / ".join(parts)


def _cell(value: float, channel: "Channel") -> str:
    text = shortest(value)
    # A whole number of volts keeps its point ("2.0"), so the column reads as decimals throughout.
    if channel.unit and "." not in text and "e" not in text:
        text += ".0"
    return text


def recording_lines(recording: "Recording", format: str = "csv") -> List[str]:
    separator, decimal = _dialect(format)
    decimals = decimals_for(recording.interval)

    def number(text: str) -> str:
        return text.replace(".", decimal)

    lines = [separator.join(_text(h, separator) for h in [ELAPSED, TIME, *recording.columns, STATUS])]
    previous_tick = -1
    for row in range(len(recording)):
        tick = recording.ticks[row]
        cells = [number(f"{recording.time[row]:.{decimals}f}"), iso_time(recording.wall_seconds[row])]
        for channel, value, status in zip(recording.channels, recording.values[row], recording.statuses[row]):
            cells.append("" if status != _api.OK or value is None else number(_cell(value, channel)))
        status = row_status(recording.channels, recording.statuses[row], tick - previous_tick - 1)
        note = recording.notes[row] if row < len(recording.notes) else ""
        if note:
            status = f"{status} / {note}" if status else note
        cells.append(_text(status, separator))
        previous_tick = tick
        lines.append(separator.join(cells))
    return lines


def write_recording(recording: "Recording", path: Any, format: str = "csv") -> None:
    text = "".join(line + "\n" for line in recording_lines(recording, format))
    with open(os.fspath(path), "w", encoding="utf-8", newline="") as f:
        f.write(text)


def read_csv(path: Any, format: Optional[str] = None) -> Any:
    """Reads a file written by ``orphy record`` or ``Recording.to_csv`` into a DataFrame.

    Indexed by elapsed time (``"elapsed (s)"``), with the ``"time"`` column
    as UTC timestamps, one float column per channel (NaN for an empty cell)
    and the ``"status"`` column. ``format`` is guessed from the heading line
    when not given.
    """
    pd = need("pandas", "orphy.read_csv()")
    with open(os.fspath(path), encoding="utf-8") as f:
        heading = f.readline()
    if format is None:
        format = "tsv" if "\t" in heading else "csv-semicolon" if ";" in heading else "csv"
    separator, decimal = _dialect(format)
    frame = pd.read_csv(path, sep=separator, decimal=decimal, index_col=0, keep_default_na=False,
                        na_values={c: [""] for c in heading.rstrip("\r\n").split(separator)[2:-1]})
    if TIME in frame.columns:
        frame[TIME] = pd.to_datetime(frame[TIME], utc=True)
    channels = [c for c in frame.columns if c not in (TIME, STATUS)]
    return frame.astype({c: float for c in channels})
