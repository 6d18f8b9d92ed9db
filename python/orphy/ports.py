"""The serial ports of this machine (nothing is opened), and finding the box."""
from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass
from typing import List, Optional, Union

from . import _api
from .errors import ArgumentError, check, error_for

PortLike = Union[str, "os.PathLike[str]"]


@dataclass(frozen=True)
class PortInfo:
    """A serial port: its device path, udev's ``/dev/serial/by-id/`` name ("" when none),
    the USB maker and product ("" when unknown), ``com`` ("Com2:") when a ComN: name leads here,
    and for a USB adapter its ``usb_vendor_id`` and ``usb_product_id`` (0 when none) and
    ``serial_number`` ("" when none), as pyserial's ``vid``, ``pid`` and ``serial_number``."""

    path: str
    by_id: str
    manufacturer: str
    product: str
    com_number: int
    usb_vendor_id: int = 0
    usb_product_id: int = 0
    serial_number: str = ""

    @property
    def com(self) -> Optional[str]:
        return f"Com{self.com_number}:" if self.com_number else None


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", "replace")


def _listed(struct: type, call: "callable") -> list:  # type: ignore[valid-type]
    capacity = 16
    while True:
        entries = (struct * capacity)()
        count = ctypes.c_size_t()
        status = call(entries, capacity, ctypes.byref(count))
        if status == _api.ERR_TOO_SMALL and count.value > capacity:
            capacity = count.value
            continue
        if status != _api.OK:
            raise error_for(status)
        return entries[:count.value]


def list_ports() -> List[PortInfo]:
    """The serial ports present, as ``orphy ports`` lists them."""
    try:
        details = _api.c.orphy_list_port_details
    except _api.MissingFunction:  # a 1.0 library: no USB identities
        entries = _listed(_api.port_info_t, _api.c.orphy_list_ports)
        return [PortInfo(_text(e.path), _text(e.by_id), _text(e.manufacturer), _text(e.product), e.com_number)
                for e in entries]
    size = ctypes.sizeof(_api.port_details_t)
    entries = _listed(_api.port_details_t, lambda array, capacity, count: details(array, size, capacity, count))
    return [PortInfo(_text(e.path), _text(e.by_id), _text(e.manufacturer), _text(e.product), e.com_number,
                     e.usb_vendor_id, e.usb_product_id, _text(e.serial_number)) for e in entries]


def port_text(port: PortLike) -> str:
    """A port given as a str or a path-like object, checked as the library cannot."""
    text = os.fspath(port)
    if not isinstance(text, str):
        raise TypeError(f"the port is a path or a name such as 'Com1:', not {text!r}")
    if "\0" in text:
        # C would see only the part before it: another path than the one given.
        raise ArgumentError(_api.ERR_ARGUMENT, f"{text!r}: a port path holds no NUL character")
    return text


def probe(port: PortLike) -> bool:
    """Opens ``port``, asks binary input 0 and closes it: True when a box answered.

    This writes to the device: call it only for a port that may hold a box.
    """
    answers = ctypes.c_int()
    check(_api.c.orphy_probe(port_text(port).encode("utf-8"), ctypes.byref(answers)))
    return bool(answers.value)


def find_box() -> str:
    """The path of the port where the box answers, among the likely ports only.

    Asks the USB serial adapters and the ports ``Com1:``..``Com5:`` lead to
    (writes to each, as ``probe`` does), never any other port. Raises
    ``PortMissingError`` when no box answers and ``SeveralBoxesError`` when
    more than one does; the message names each port tried and what it said.
    """
    found = ctypes.create_string_buffer(1024)
    check(_api.c.orphy_find_box(found, len(found)))
    return found.value.decode("utf-8", "replace")
