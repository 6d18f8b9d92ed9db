"""The file format of ``orphy record``: writing a Recording, reading a file back."""
from __future__ import annotations

import math
import os
from datetime import datetime, timezone
from typing import TYPE_CHECKING, Any, List, Optional, Tuple

from ._optional import need

if TYPE_CHECKING:
    from .recording import Recording

# format: (field separator, decimal separator)
FORMATS = {"csv": (",", "."), "tsv": ("\t", "."), "csv-semicolon": (";", ",")}


def _dialect(format: str) -> Tuple[str, str]:
    try:
        return FORMATS[format]
    except KeyError:
        raise ValueError(f"unknown format {format!r}: one of {', '.join(FORMATS)}") from None


def _guard(cell: str) -> str:
    # A heading a spreadsheet would run as a formula is kept as text.
    return "'" + cell if cell[:1] in ("=", "+", "-", "@") else cell


def _number(value: float, decimal: str) -> str:
    text = repr(float(value))
    if text.endswith(".0"):
        text = text[:-2]
    return text.replace(".", decimal)


def _wall(seconds: float) -> str:
    moment = datetime.fromtimestamp(seconds, tz=timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def _elapsed(seconds: float, decimal: str) -> str:
    return f"{seconds:.3f}".replace(".", decimal)


def write_recording(recording: "Recording", path: Any, format: str = "csv") -> None:
    separator, decimal = _dialect(format)
    lines: List[str] = [separator.join(_guard(h) for h in ["time (s)", "wall time"] + recording.columns)]
    for row in range(len(recording)):
        cells = [_elapsed(recording.time[row], decimal), _wall(recording.wall_seconds[row])]
        cells += ["" if v is None or math.isnan(v) else _number(v, decimal) for v in recording.values[row]]
        lines.append(separator.join(cells))
    with open(os.fspath(path), "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(lines) + "\n")


def read_csv(path: Any, format: Optional[str] = None) -> Any:
    """Reads a file written by ``orphy record`` or ``Recording.to_csv`` into a DataFrame.

    Indexed by elapsed time (``"time (s)"``), with the ``"wall time"`` column
    as UTC timestamps and one float column per channel (NaN for an empty
    cell). ``format`` is guessed from the heading line when not given.
    """
    pd = need("pandas", "orphy.read_csv()")
    with open(os.fspath(path), encoding="utf-8") as f:
        heading = f.readline()
    if format is None:
        format = "tsv" if "\t" in heading else "csv-semicolon" if ";" in heading else "csv"
    separator, decimal = _dialect(format)
    frame = pd.read_csv(path, sep=separator, decimal=decimal, index_col=0, comment="#")
    if "wall time" in frame.columns:
        frame["wall time"] = pd.to_datetime(frame["wall time"], utc=True)
    return frame.astype({c: float for c in frame.columns if c != "wall time"})
