"""orphy: the Orphy GTS data-acquisition box from Python, over liborphy.

    import orphy

    with orphy.Box("/dev/ttyUSB0") as box:       # or Box() with ORPHY_PORT set
        print(box.volts("A0"))                   # analog input 0, in volts
        rec = box.record(["A0", "B2"], every=0.5, duration=10)
        a0, b2 = box.read("A0", "B2")            # several inputs at once
        with box.stream("A0", every=0.5) as s:   # live: each sample as it comes
            for sample in s:
                if sample["A0"] > 4.5:
                    break
    rec.to_pandas()                              # DataFrame indexed by elapsed time
    rec.to_csv("run.csv")                        # the same file as `orphy record`
    rec.plot()                                   # matplotlib

Errors are ``orphy.BoxError`` subclasses carrying the library's status and
text. ``orphy.list_ports()`` lists the serial ports. The library is looked for
in ``ORPHY_LIBRARY``, the package folder, then the system;
``orphy.library_path`` says which file was loaded.
"""
from __future__ import annotations

from . import _api
from .box import Box
from .channels import ANALOG_NAMES, BINARY_NAMES, Channel, channel
from .csv_format import FORMATS, read_csv
from .errors import (ArgumentError, BadReplyError, BoxClosedError, BoxError, IntervalTooShortError, NotSerialError,
                     PortBusyError, PortError, PortLostError, PortMissingError, PortOpenError, PortPermissionError,
                     NoTriggerError, RefusedError, SeveralBoxesError, SilentBoxError)
from .ports import PortInfo, find_box, list_ports, probe
from .recording import Recording, Sample
from .run_setup import Action, Calibration, Trigger
from .stream import Stream


def _release() -> str:
    # Written once, in the repository's VERSION; pip records it in the metadata.
    from importlib.metadata import PackageNotFoundError, version
    try:
        return version("orphy")
    except PackageNotFoundError:
        return "unknown"


__version__ = _release()

#: The file of liborphy that was loaded.
library_path: str = _api.library_path


def library_version() -> str:
    """The loaded liborphy's version, e.g. ``"1.0.0"``."""
    return _api.version()


__all__ = [
    "Box", "Recording", "Sample", "Stream", "Calibration", "Trigger", "Action", "NoTriggerError", "Channel", "PortInfo", "channel", "list_ports", "probe", "find_box",
    "read_csv",
    "library_path", "library_version", "ANALOG_NAMES", "BINARY_NAMES", "FORMATS",
    "BoxError", "PortError", "PortMissingError", "NotSerialError", "PortPermissionError", "PortBusyError",
    "PortOpenError", "PortLostError", "SilentBoxError", "BadReplyError", "RefusedError",
    "IntervalTooShortError", "ArgumentError", "BoxClosedError", "SeveralBoxesError",
]
