"""The C API of include/orphy/orphy.h, declared for ctypes.

Functions are declared when first used, so that a library that lacks a later
part of the API (an older build) still serves the parts it has, and the
missing one says so when called.
"""
from __future__ import annotations

import ctypes
from ctypes import POINTER, Structure, c_char, c_char_p, c_double, c_int, c_size_t, c_ulong, c_void_p
from typing import Any, Dict, Tuple

from . import _library

library, library_path = _library.load()

# orphy_status values.
OK = 0
ERR_ARGUMENT = 1
ERR_NO_PORT = 2
ERR_NOT_SERIAL = 3
ERR_PERMISSION = 4
ERR_BUSY = 5
ERR_OPEN_FAILED = 6
ERR_PORT_LOST = 7
ERR_SILENT = 8
ERR_BAD_REPLY = 9
ERR_REFUSED = 10
ERR_CLOSED = 11
ERR_NO_MEMORY = 12
ERR_INTERVAL_TOO_SHORT = 13
ERR_STOPPED = 14
ERR_TOO_SMALL = 15
ERR_SEVERAL_BOXES = 16
ERR_NO_TRIGGER = 17

ANALOG_INPUTS = 8
BINARY_INPUTS = 6
BINARY_OUTPUTS = 6

# orphy_channel_kind values.
ANALOG_VOLTS = 0
ANALOG_RAW = 1
BINARY_INPUT = 2

status_t = c_int
box_p = c_void_p
recording_p = c_void_p


class channel_t(Structure):
    _fields_ = [("kind", c_int), ("number", c_int)]


class port_info_t(Structure):
    _fields_ = [
        ("path", c_char * 256),
        ("by_id", c_char * 256),
        ("manufacturer", c_char * 128),
        ("product", c_char * 128),
        ("com_number", c_int),
    ]


class port_details_t(Structure):
    """orphy_port_details; passed with its size, so a later library that knows more fields still fills these."""
    _fields_ = [
        ("path", c_char * 256),
        ("by_id", c_char * 256),
        ("manufacturer", c_char * 128),
        ("product", c_char * 128),
        ("com_number", c_int),
        ("usb_vendor_id", c_int),
        ("usb_product_id", c_int),
        ("serial_number", c_char * 128),
    ]


class record_options_t(Structure):
    _fields_ = [
        ("channels", POINTER(channel_t)),
        ("channel_count", c_size_t),
        ("interval_seconds", c_double),
        ("samples", c_ulong),
        ("duration_seconds", c_double),
    ]


class sample_t(Structure):
    _fields_ = [
        ("tick", c_ulong),
        ("elapsed_seconds", c_double),
        ("wall_seconds", c_double),
        ("lateness_seconds", c_double),
        ("channel_count", c_size_t),
        ("values", POINTER(c_double)),
        ("statuses", POINTER(status_t)),
    ]


class record_summary_t(Structure):
    _fields_ = [
        ("samples", c_ulong),
        ("skipped", c_ulong),
        ("missing", c_ulong),
        ("stopped_early", c_int),
    ]


class calibration_t(Structure):
    _fields_ = [("name", c_char_p), ("unit", c_char_p), ("scale", c_double), ("offset", c_double)]


class trigger_t(Structure):
    _fields_ = [
        ("channel_index", c_size_t),
        ("level", c_double),
        ("edge", c_int),
        ("samples_before", c_ulong),
        ("timeout_seconds", c_double),
    ]


class action_t(Structure):
    _fields_ = [("at_seconds", c_double), ("kind", c_int), ("output", c_int), ("value", c_double)]


TRIGGER_RISING = 0
TRIGGER_FALLING = 1
ACTION_OUTPUT_VOLTS = 0
ACTION_OUTPUT_LEVEL = 1
ACTION_BINARY_OUTPUT = 2
setup_p = c_void_p


# orphy_file_format values.
FILE_CSV = 0
FILE_TSV = 1
FILE_CSV_SEMICOLON = 2
WALL_TIME_SIZE = 32
FILE_NUMBER_SIZE = 32

file_writer_p = c_void_p
file_table_p = c_void_p


class file_column_t(Structure):
    _fields_ = [("name", c_char_p), ("unit", c_char_p)]


class file_row_t(Structure):
    """orphy_file_row; passed with its size, so a later library that knows more fields counts them absent."""
    _fields_ = [
        ("elapsed_seconds", c_double),
        ("wall_seconds", c_double),
        ("time_text", c_char_p),
        ("values", POINTER(c_double)),
        ("statuses", POINTER(status_t)),
        ("skipped_before", c_ulong),
        ("note", c_char_p),
    ]


# name: (result type, argument types)
_PROTOTYPES: Dict[str, Tuple[Any, Tuple[Any, ...]]] = {
    "orphy_status_text": (c_char_p, (status_t,)),
    "orphy_version": (c_char_p, ()),
    "orphy_last_error": (c_size_t, (c_char_p, c_size_t)),
    "orphy_open": (status_t, (c_char_p, POINTER(box_p))),
    "orphy_close": (status_t, (box_p,)),
    "orphy_reopen": (status_t, (box_p,)),
    "orphy_port_path": (status_t, (box_p, POINTER(c_char_p))),
    "orphy_read_volts": (status_t, (box_p, c_int, POINTER(c_double))),
    "orphy_read_raw": (status_t, (box_p, c_int, POINTER(c_int))),
    "orphy_read_bit": (status_t, (box_p, c_int, POINTER(c_int))),
    "orphy_set_level": (status_t, (box_p, c_int)),
    "orphy_set_volts": (status_t, (box_p, c_double, POINTER(c_int))),
    "orphy_output_level": (status_t, (box_p, POINTER(c_int))),
    "orphy_set_bit": (status_t, (box_p, c_int, c_int)),
    "orphy_output_bit": (status_t, (box_p, c_int, POINTER(c_int))),
    "orphy_parse_channel": (status_t, (c_char_p, c_int, POINTER(channel_t))),
    "orphy_channel_name": (status_t, (channel_t, POINTER(c_char_p), POINTER(c_char_p))),
    "orphy_list_ports": (status_t, (POINTER(port_info_t), c_size_t, POINTER(c_size_t))),
    "orphy_list_port_details": (status_t, (POINTER(port_details_t), c_size_t, c_size_t, POINTER(c_size_t))),
    "orphy_probe": (status_t, (c_char_p, POINTER(c_int))),
    "orphy_find_box": (status_t, (c_char_p, c_size_t)),
    "orphy_record_min_interval": (status_t, (POINTER(channel_t), c_size_t, POINTER(c_double))),
    "orphy_record_start": (status_t, (box_p, POINTER(record_options_t), POINTER(recording_p))),
    "orphy_record_next": (status_t, (recording_p, POINTER(sample_t))),
    "orphy_record_stop": (status_t, (recording_p,)),
    "orphy_record_get_summary": (status_t, (recording_p, POINTER(record_summary_t))),
    "orphy_record_free": (None, (recording_p,)),
    "orphy_calibration_from_points": (status_t, (c_double, c_double, c_double, c_double, POINTER(calibration_t))),
    "orphy_record_set_calibration": (status_t, (recording_p, c_size_t, POINTER(calibration_t))),
    "orphy_record_column": (status_t, (recording_p, c_size_t, POINTER(c_char_p), POINTER(c_char_p))),
    "orphy_record_set_trigger": (status_t, (recording_p, POINTER(trigger_t))),
    "orphy_record_add_action": (status_t, (recording_p, POINTER(action_t))),
    "orphy_record_action_done": (status_t, (recording_p, c_size_t, POINTER(c_int), POINTER(c_double),
                                            POINTER(status_t))),
    "orphy_record_sample_volts": (status_t, (recording_p, POINTER(POINTER(c_double)))),
    "orphy_record_row_note": (status_t, (recording_p, POINTER(c_char_p))),
    "orphy_setup_parse": (status_t, (c_char_p, c_size_t, POINTER(setup_p))),
    "orphy_setup_read_file": (status_t, (c_char_p, POINTER(setup_p))),
    "orphy_setup_free": (None, (setup_p,)),
    "orphy_setup_channel_count": (status_t, (setup_p, POINTER(c_size_t))),
    "orphy_setup_channel": (status_t, (setup_p, c_size_t, POINTER(channel_t), POINTER(calibration_t))),
    "orphy_setup_schedule": (status_t, (setup_p, POINTER(c_double), POINTER(c_ulong), POINTER(c_double),
                                        POINTER(c_int))),
    "orphy_setup_action_count": (status_t, (setup_p, POINTER(c_size_t))),
    "orphy_setup_apply": (status_t, (setup_p, recording_p)),
    "orphy_parse_file_format": (status_t, (c_char_p, POINTER(c_int))),
    "orphy_file_writer_new": (status_t, (c_int, POINTER(file_column_t), c_size_t, c_double, POINTER(file_writer_p))),
    "orphy_file_writer_free": (None, (file_writer_p,)),
    "orphy_file_writer_header": (status_t, (file_writer_p, POINTER(c_void_p), POINTER(c_size_t))),
    "orphy_file_writer_row": (status_t, (file_writer_p, POINTER(file_row_t), c_size_t, POINTER(c_void_p),
                                         POINTER(c_size_t))),
    "orphy_format_file_number": (status_t, (c_int, c_double, c_int, c_char_p, c_size_t)),
    "orphy_file_read": (status_t, (c_char_p, c_size_t, POINTER(file_table_p), POINTER(c_size_t))),
    "orphy_file_table_free": (None, (file_table_p,)),
    "orphy_file_table_size": (status_t, (file_table_p, POINTER(c_size_t), POINTER(c_size_t))),
    "orphy_file_table_column": (status_t, (file_table_p, c_size_t, POINTER(file_column_t))),
    "orphy_file_table_elapsed": (status_t, (file_table_p, POINTER(POINTER(c_double)))),
    "orphy_file_table_values": (status_t, (file_table_p, c_size_t, POINTER(POINTER(c_double)))),
    "orphy_file_table_row_texts": (status_t, (file_table_p, c_size_t, POINTER(c_char_p), POINTER(c_char_p))),
}


class MissingFunction(Exception):
    """The loaded library lacks a function of the API."""


class _Functions:
    """Attribute access to the declared C functions: ``c.orphy_open(...)``."""

    def __getattr__(self, name: str) -> Any:
        restype, argtypes = _PROTOTYPES[name]
        try:
            function = getattr(library, name)
        except AttributeError:
            raise MissingFunction(
                f"{library_path} (liborphy {version()}) has no {name}: rebuild the library") from None
        function.restype = restype
        function.argtypes = argtypes
        setattr(self, name, function)
        return function


c = _Functions()


def unchecked(name: str) -> Any:
    """The function without argtypes, for the calls made most often.

    ctypes' conversion of declared arguments costs tens of microseconds of
    processor time per call once the caches have gone cold during the box's
    0.1 s pause; callers pass exact ctypes values instead: the box as a
    c_void_p, ints already within C's int, c_double, byref(...).
    """
    try:
        function = library[name]  # a function object of its own, apart from c's declared one
    except AttributeError:
        def missing(*args: Any) -> int:
            raise MissingFunction(f"{library_path} (liborphy {version()}) has no {name}: rebuild the library")
        return missing
    function.restype = status_t
    return function


def version() -> str:
    return c.orphy_version().decode("ascii", "replace")


def status_text(status: int) -> str:
    return c.orphy_status_text(status).decode("utf-8", "replace")


def last_error() -> str:
    """What went wrong last in this thread, from the library."""
    size = 512
    while True:
        buffer = ctypes.create_string_buffer(size)
        length = c.orphy_last_error(buffer, size)
        if length < size:
            return buffer.value.decode("utf-8", "replace")
        size = length + 1
