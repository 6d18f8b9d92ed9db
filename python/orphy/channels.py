"""Channels: ``A0``..``A7`` (analog inputs) and ``B0``..``B5`` (binary inputs).

A channel may be given as its name (case ignored) or as its number; a number
means an analog input where both kinds are possible (``Box.record``).
"""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import Union

from . import _api
from .errors import RefusedError, check, error_for

ANALOG_NAMES = tuple(f"A{n}" for n in range(_api.ANALOG_INPUTS))
BINARY_NAMES = tuple(f"B{n}" for n in range(_api.BINARY_INPUTS))


@dataclass(frozen=True)
class Channel:
    """One input of the box, as the library names it.

    ``kind`` is ``"volts"``, ``"raw"`` (an analog input read as the box's
    count) or ``"binary"``; ``name`` is ``"A0"``..``"A7"`` or ``"B0"``..``"B5"``;
    ``unit`` is ``"V"`` for volts and ``""`` otherwise; ``label`` is the column
    heading of a recording, ``"A0 (V)"`` or ``"B2"``.
    """

    kind: str
    number: int
    name: str
    unit: str

    @property
    def label(self) -> str:
        return f"{self.name} ({self.unit})" if self.unit else self.name

    @property
    def is_analog(self) -> bool:
        return self.kind != "binary"

    def _c(self) -> _api.channel_t:
        return _api.channel_t(_KIND_CODES[self.kind], self.number)

    def __str__(self) -> str:
        return self.name


#: A channel as the methods take it: a number, a name ("A0", "B2") or a Channel.
ChannelLike = Union[int, str, Channel]

_KIND_CODES = {"volts": _api.ANALOG_VOLTS, "raw": _api.ANALOG_RAW, "binary": _api.BINARY_INPUT}
_KIND_NAMES = {code: name for name, code in _KIND_CODES.items()}


def _from_c(value: _api.channel_t) -> Channel:
    name = ctypes.c_char_p()
    unit = ctypes.c_char_p()
    check(_api.c.orphy_channel_name(value, ctypes.byref(name), ctypes.byref(unit)))
    return Channel(_KIND_NAMES[value.kind], value.number, (name.value or b"").decode(), (unit.value or b"").decode())


def _refused(text: str) -> RefusedError:
    return RefusedError(_api.ERR_REFUSED, text)  # type: ignore[return-value]


def channel(which: ChannelLike, raw: bool = False) -> Channel:
    """The channel that ``which`` names: ``"A3"``, ``"b2"``, or a number (an analog input).

    ``raw=True`` makes an analog input read as the box's count (no unit).
    Raises RefusedError for anything else.
    """
    if isinstance(which, Channel):
        if raw and which.kind == "volts":
            return _from_c(_api.channel_t(_api.ANALOG_RAW, which.number))
        return which
    if isinstance(which, bool) or not isinstance(which, (int, str)):
        raise TypeError(f"a channel is a number or a name such as 'A0' or 'B2', not {type(which).__name__}")
    if isinstance(which, int):
        if not 0 <= which < _api.ANALOG_INPUTS:
            raise _refused(f"analog input {which} refused: the box has inputs 0 to {_api.ANALOG_INPUTS - 1}")
        return _from_c(_api.channel_t(_api.ANALOG_RAW if raw else _api.ANALOG_VOLTS, which))
    parsed = _api.channel_t()
    status = _api.c.orphy_parse_channel(which.encode("utf-8", "replace"), 1 if raw else 0, ctypes.byref(parsed))
    if status != _api.OK:
        raise error_for(status, f"channel {which!r} refused: the box has A0 to A7 and B0 to B5")
    return _from_c(parsed)


def channel_number(which: ChannelLike, kind: str) -> int:
    """The number of an analog (``kind="analog"``) or binary channel given by number or name.

    Numbers are passed on as they are (the library refuses those out of
    range); a name of the other kind is refused here.
    """
    if isinstance(which, bool) or not isinstance(which, (int, str, Channel)):
        raise TypeError(f"a channel is a number or a name such as 'A0' or 'B2', not {type(which).__name__}")
    if isinstance(which, int):
        # ctypes would cut a number beyond C's int to its low bits: refuse it as the library would.
        if not -2**31 <= which < 2**31:
            raise _refused(f"channel {which} refused")
        return which
    found = which if isinstance(which, Channel) else channel(which)
    if found.is_analog != (kind == "analog"):
        wanted = "an analog input (A0..A7)" if kind == "analog" else "a binary channel (B0..B5)"
        raise _refused(f"channel {found.name} refused: this needs {wanted}")
    return found.number
