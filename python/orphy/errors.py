"""Exceptions: one class per way a box, its port or a request can fail.

Every one carries the library's status (``status``, its number and
``status_text``, its fixed English text) and ``detail``, what the library said
about this failure (the path and the system's reason). ``str(error)`` is the
detail when there is one, else the status text.
"""
from __future__ import annotations

from typing import Dict, Optional, Type

from . import _api


class BoxError(Exception):
    """Base class of every failure reported by liborphy."""

    status: int
    status_text: str
    detail: str

    def __init__(self, status: int, detail: str = "", status_text: Optional[str] = None) -> None:
        self.status = status
        self.status_text = status_text if status_text is not None else _api.status_text(status)
        self.detail = detail
        super().__init__(detail or self.status_text)

    def __repr__(self) -> str:
        return f"{type(self).__name__}(status={self.status} {self.status_text!r}, {self.detail!r})"


class PortError(BoxError):
    """The serial port could not be opened or was lost."""


class PortMissingError(PortError):
    """Nothing at that path, or an unknown ``ComN:``."""


class NotSerialError(PortError):
    """The path is no serial device (a regular file, a folder, a FIFO): nothing was written to it."""


class PortPermissionError(PortError):
    """The user may not open the device (on Linux: not in the ``dialout`` group)."""


class PortBusyError(PortError):
    """Another program holds the port."""


class PortOpenError(PortError):
    """The system refused to open the port for another reason (see ``detail``)."""


class PortLostError(PortError):
    """The port went away while open (adapter or cable pulled); ``Box.reopen()`` tries again."""


class SeveralBoxesError(PortError):
    """``Box("auto")`` found a box on more than one port (``detail`` names them): give the path of one."""


class SilentBoxError(BoxError):
    """The box did not answer within the one-second reply limit."""


class BadReplyError(BoxError):
    """The box answered something that is not a number."""


class RefusedError(BoxError, ValueError):
    """A channel or value out of range: nothing was sent to the box."""


class IntervalTooShortError(RefusedError):
    """A recording interval shorter than one scan of its channels.

    ``min_interval`` is the shortest interval possible for those channels, in
    seconds (None when unknown).
    """

    min_interval: Optional[float] = None


class ArgumentError(BoxError, ValueError):
    """An argument the library cannot take (an empty or over-long path, bad options)."""


class BoxClosedError(BoxError):
    """The box was closed."""


class NoTriggerError(BoxError):
    """A recording's trigger did not come within its time-out; nothing was recorded."""


_CLASSES: Dict[int, Type[BoxError]] = {
    _api.ERR_ARGUMENT: ArgumentError,
    _api.ERR_NO_PORT: PortMissingError,
    _api.ERR_NOT_SERIAL: NotSerialError,
    _api.ERR_PERMISSION: PortPermissionError,
    _api.ERR_BUSY: PortBusyError,
    _api.ERR_OPEN_FAILED: PortOpenError,
    _api.ERR_PORT_LOST: PortLostError,
    _api.ERR_SILENT: SilentBoxError,
    _api.ERR_BAD_REPLY: BadReplyError,
    _api.ERR_REFUSED: RefusedError,
    _api.ERR_CLOSED: BoxClosedError,
    _api.ERR_INTERVAL_TOO_SHORT: IntervalTooShortError,
    _api.ERR_SEVERAL_BOXES: SeveralBoxesError,
    _api.ERR_NO_TRIGGER: NoTriggerError,
}


def error_for(status: int, detail: Optional[str] = None) -> BoxError:
    """The exception for a status; detail defaults to the library's last error of this thread."""
    if detail is None:
        detail = _api.last_error()
    if status == _api.ERR_NO_MEMORY:
        error: BoxError = BoxError(status, detail)
    else:
        error = _CLASSES.get(status, BoxError)(status, detail)
    return error


def check(status: int) -> None:
    """Raises the status's exception unless it is ORPHY_OK."""
    if status != _api.OK:
        raise error_for(status)
