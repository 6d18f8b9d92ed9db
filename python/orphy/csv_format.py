"""The file format of ``orphy record``: writing a Recording, reading a file back.

    elapsed (s),time,A0 (V),B2,status
    0.000,2026-12-15T10:20:01.000+01:00,2.5098039215686274,1,
    0.112,2026-12-15T10:20:01.112+01:00,,,"A0, B2: port lost"

The library writes and reads it (its Recording files calls), so a file from
Python holds the bytes ``orphy record`` writes for the same rows.
"""
from __future__ import annotations

import ctypes
import math
import os
from typing import TYPE_CHECKING, Any, Iterator, List, Optional

from . import _api
from ._optional import need
from .errors import check

if TYPE_CHECKING:
    from .recording import Recording

# format: (field separator, decimal separator)
FORMATS = {"csv": (",", "."), "tsv": ("\t", "."), "csv-semicolon": (";", ",")}
ELAPSED, TIME, STATUS = "elapsed (s)", "time", "status"


def _format_number(format: str) -> int:
    number = ctypes.c_int()
    if format not in FORMATS or _api.c.orphy_parse_file_format(format.encode(), ctypes.byref(number)) != _api.OK:
        raise ValueError(f"unknown format {format!r}: one of {', '.join(FORMATS)}")
    return number.value


def shortest(value: float) -> str:
    """The shortest text that reads back as value: fixed or scientific, whichever is shorter (fixed on a tie)."""
    if math.isnan(value) or math.isinf(value):
        return repr(value)
    text = ctypes.create_string_buffer(_api.FILE_NUMBER_SIZE)
    check(_api.c.orphy_format_file_number(_api.FILE_CSV, value, 0, text, len(text)))
    return text.value.decode("ascii")


def _taken(text: ctypes.c_void_p, length: ctypes.c_size_t) -> bytes:
    return ctypes.string_at(text.value, length.value) if length.value else b""


def _file_lines(recording: "Recording", format: str) -> Iterator[bytes]:
    """The file's lines, each with its LF, as the library's writer makes them."""
    number = _format_number(format)
    count = len(recording.channels)
    names = [(name.encode(), unit.encode()) for name, unit in recording._names_and_units()]
    columns = (_api.file_column_t * count)(*(_api.file_column_t(n, u) for n, u in names))
    writer = _api.file_writer_p()
    check(_api.c.orphy_file_writer_new(number, columns, count, recording.interval, ctypes.byref(writer)))
    try:
        text, length = ctypes.c_void_p(), ctypes.c_size_t()
        check(_api.c.orphy_file_writer_header(writer, ctypes.byref(text), ctypes.byref(length)))
        yield _taken(text, length)
        values = (ctypes.c_double * count)()
        statuses = (_api.status_t * count)()
        row = _api.file_row_t(values=values, statuses=statuses)
        previous_tick = -1
        for r in range(len(recording)):
            tick = recording.ticks[r]
            for i, (value, status) in enumerate(zip(recording.values[r], recording.statuses[r])):
                values[i] = math.nan if value is None else value
                statuses[i] = status
            row.elapsed_seconds = recording.time[r]
            row.wall_seconds = recording.wall_seconds[r]
            row.skipped_before = max(0, tick - previous_tick - 1)
            note = recording.notes[r].encode("utf-8") if r < len(recording.notes) else b""
            row.note = note or None
            previous_tick = tick
            check(_api.c.orphy_file_writer_row(writer, ctypes.byref(row), ctypes.sizeof(row), ctypes.byref(text),
                                               ctypes.byref(length)))
            yield _taken(text, length)
    finally:
        _api.c.orphy_file_writer_free(writer)


def recording_lines(recording: "Recording", format: str = "csv") -> List[str]:
    """The lines of the file, without their line ends."""
    return [line.decode("utf-8")[:-1] for line in _file_lines(recording, format)]


def write_recording(recording: "Recording", path: Any, format: str = "csv") -> None:
    text = b"".join(_file_lines(recording, format))
    with open(os.fspath(path), "wb") as f:
        f.write(text)


def read_csv(path: Any, format: Optional[str] = None) -> Any:
    """Reads a file written by ``orphy record`` or ``Recording.to_csv`` into a DataFrame.

    Indexed by elapsed time (``"elapsed (s)"``), with the ``"time"`` column
    as UTC timestamps, one float column per channel (NaN for an empty cell)
    and the ``"status"`` column. The heading line tells the format apart;
    ``format``, when given, must be one of ``FORMATS``. A file that is not
    such a recording raises ValueError naming the line and why.
    """
    pd = need("pandas", "orphy.read_csv()")
    if format is not None:
        _format_number(format)
    with open(os.fspath(path), "rb") as f:
        data = f.read()
    table = _api.file_table_p()
    line = ctypes.c_size_t()
    if _api.c.orphy_file_read(data, len(data), ctypes.byref(table), ctypes.byref(line)) != _api.OK:
        raise ValueError(f"{os.fspath(path)}, line {line.value}: {_api.last_error()}")
    try:
        columns, rows = ctypes.c_size_t(), ctypes.c_size_t()
        check(_api.c.orphy_file_table_size(table, ctypes.byref(columns), ctypes.byref(rows)))
        n = rows.value
        elapsed = ctypes.POINTER(ctypes.c_double)()
        check(_api.c.orphy_file_table_elapsed(table, ctypes.byref(elapsed)))
        times: List[str] = []
        statuses: List[str] = []
        time, status = ctypes.c_char_p(), ctypes.c_char_p()
        for r in range(n):
            check(_api.c.orphy_file_table_row_texts(table, r, ctypes.byref(time), ctypes.byref(status)))
            times.append((time.value or b"").decode("utf-8", "replace"))
            statuses.append((status.value or b"").decode("utf-8", "replace"))
        data_columns: dict = {TIME: pd.to_datetime(times, utc=True)}
        column = _api.file_column_t()
        values = ctypes.POINTER(ctypes.c_double)()
        for c in range(columns.value):
            check(_api.c.orphy_file_table_column(table, c, ctypes.byref(column)))
            check(_api.c.orphy_file_table_values(table, c, ctypes.byref(values)))
            name = (column.name or b"").decode("utf-8", "replace")
            unit = (column.unit or b"").decode("utf-8", "replace")
            data_columns[f"{name} ({unit})" if unit else name] = [float(values[r]) for r in range(n)]
        data_columns[STATUS] = statuses
        index = pd.Index([float(elapsed[r]) for r in range(n)], name=ELAPSED, dtype=float)
        return pd.DataFrame(data_columns, index=index)
    finally:
        _api.c.orphy_file_table_free(table)
