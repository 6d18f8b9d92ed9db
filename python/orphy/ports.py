"""The serial ports of this machine (nothing is opened)."""
from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import List, Optional

from . import _api
from .errors import check, error_for


@dataclass(frozen=True)
class PortInfo:
    """A serial port: its device path, udev's ``/dev/serial/by-id/`` name ("" when none),
    the USB maker and product ("" when unknown), and ``com`` ("Com2:") when a ComN: name leads here."""

    path: str
    by_id: str
    manufacturer: str
    product: str
    com_number: int

    @property
    def com(self) -> Optional[str]:
        return f"Com{self.com_number}:" if self.com_number else None


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", "replace")


def list_ports() -> List[PortInfo]:
    """The serial ports present, as ``orphy ports`` lists them."""
    capacity = 16
    while True:
        entries = (_api.port_info_t * capacity)()
        count = ctypes.c_size_t()
        status = _api.c.orphy_list_ports(entries, capacity, ctypes.byref(count))
        if status == _api.ERR_TOO_SMALL and count.value > capacity:
            capacity = count.value
            continue
        if status != _api.OK:
            raise error_for(status)
        return [PortInfo(_text(e.path), _text(e.by_id), _text(e.manufacturer), _text(e.product), e.com_number)
                for e in entries[:count.value]]


def probe(port: str) -> bool:
    """Opens ``port``, asks binary input 0 and closes it: True when a box answered.

    This writes to the device: call it only for a port that may hold a box.
    """
    answers = ctypes.c_int()
    check(_api.c.orphy_probe(port.encode("utf-8"), ctypes.byref(answers)))
    return bool(answers.value)
