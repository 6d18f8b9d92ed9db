"""Finding and loading liborphy.

Looked for in this order, the first that loads wins:

1. ``ORPHY_LIBRARY``: the full path of the library file;
2. the package's own folder (``liborphy.so``, ``orphy.dll``, ``liborphy.dylib``),
   where ``pip install`` copies it when ``ORPHY_LIBRARY`` is set at install time;
   on Windows first its ``x64`` or ``x86`` subfolder, the one of this
   interpreter's word size (a folder that holds both DLLs, as the Windows
   package's does);
3. the system's search (``ctypes.util.find_library("orphy")``).

When none loads, the ImportError lists every place and why it failed. A file
built for another word size or processor is named as such: the loader's own
message ("wrong ELF class") says little to a user.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import struct
import sys
import warnings
from typing import List, Optional, Tuple

# The Windows package's subfolders and the wheel platforms, per word size.
WINDOWS_FOLDERS = {64: "x64", 32: "x86"}
WINDOWS_WHEELS = {64: "win_amd64", 32: "win32"}


def interpreter_bits() -> int:
    return struct.calcsize("P") * 8


def package_file_names() -> Tuple[str, ...]:
    """Names the library has in the package folder, on this system, most fitting first."""
    if sys.platform == "win32":
        own = WINDOWS_FOLDERS.get(interpreter_bits(), "x64")
        return (os.path.join(own, "orphy.dll"), "orphy.dll", "liborphy.dll")
    if sys.platform == "darwin":
        return ("liborphy.dylib", "liborphy.1.dylib")
    return ("liborphy.so", "liborphy.so.1")


PACKAGE_FILE_NAMES = package_file_names()

SUPPORTED_MAJOR = 1

# ELF e_machine and PE Machine values worth naming.
_ELF_MACHINES = {3: "x86 (i386)", 40: "ARM", 62: "x86-64", 183: "AArch64", 243: "RISC-V"}
_PE_MACHINES = {0x14C: "x86 (i386)", 0x8664: "x86-64", 0x1C4: "ARM", 0xAA64: "ARM64"}


class BinaryKind:
    """What a library file was built for, read from its header."""

    def __init__(self, file_format: str, bits: int, machine: int, machine_name: str) -> None:
        self.file_format = file_format
        self.bits = bits
        self.machine = machine
        self.machine_name = machine_name

    def __str__(self) -> str:
        return f"a {self.bits}-bit {self.machine_name} {self.file_format} file"


def binary_kind(path: str) -> Optional[BinaryKind]:
    """Reads an ELF or PE header; None for any other file."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if head[:4] == b"\x7fELF" and len(head) >= 20:
                bits = {1: 32, 2: 64}.get(head[4], 0)
                order = "<" if head[5] == 1 else ">"
                (machine,) = struct.unpack(order + "H", head[18:20])
                return BinaryKind("ELF", bits, machine, _ELF_MACHINES.get(machine, f"machine {machine}"))
            if head[:2] == b"MZ" and len(head) >= 64:
                (pe_offset,) = struct.unpack("<I", head[60:64])
                f.seek(pe_offset)
                pe = f.read(6)
                if pe[:4] != b"PE\0\0":
                    return None
                (machine,) = struct.unpack("<H", pe[4:6])
                bits = 64 if machine in (0x8664, 0xAA64) else 32
                return BinaryKind("PE", bits, machine, _PE_MACHINES.get(machine, f"machine {machine:#x}"))
    except OSError:
        return None
    return None


def _interpreter_kind() -> Optional[BinaryKind]:
    return binary_kind(os.path.realpath(sys.executable)) if sys.executable else None


def mismatch(path: str) -> Optional[str]:
    """Why this Python cannot load the file at path, when its header says so."""
    kind = binary_kind(path)
    if kind is None:
        return None
    bits = interpreter_bits()
    if kind.bits and kind.bits != bits:
        why = f"it is {kind}, and this Python ({sys.executable}) is {bits}-bit"
        if kind.file_format == "PE" and bits in WINDOWS_WHEELS:
            why += (f"; install the {WINDOWS_WHEELS[bits]} wheel of orphy, which carries the {bits}-bit "
                    f"orphy.dll, or a {kind.bits}-bit Python")
        return why
    own = _interpreter_kind()
    if own is not None and own.file_format == kind.file_format and own.machine != kind.machine:
        return f"it is {kind}, and this Python ({sys.executable}) runs on {own.machine_name}"
    return None


class Attempt:
    """One place looked at, and what happened there."""

    def __init__(self, where: str, target: str, reason: str) -> None:
        self.where = where
        self.target = target
        self.reason = reason

    def __str__(self) -> str:
        return f"  - {self.where}: {self.target}: {self.reason}"


def _try_load(target: str, is_path: bool) -> Tuple[Optional[ctypes.CDLL], str]:
    if is_path:
        if not os.path.exists(target):
            return None, "no such file"
        if os.path.isdir(target):
            return None, "is a folder, not the library file"
        why = mismatch(target)
        if why is not None:
            return None, why
    try:
        library = ctypes.CDLL(target)
    except OSError as error:
        return None, f"could not be loaded: {error}"
    for name in ("orphy_version", "orphy_status_text", "orphy_last_error", "orphy_open"):
        if not hasattr(library, name):
            return None, f"is not liborphy, or too old: it has no {name}"
    library.orphy_version.restype = ctypes.c_char_p
    version = (library.orphy_version() or b"").decode("ascii", "replace")
    major = version.split(".", 1)[0]
    if not major.isdigit() or int(major) != SUPPORTED_MAJOR:
        return None, f"is liborphy {version}; this package needs version {SUPPORTED_MAJOR}.x"
    return library, ""


def _places() -> List[Tuple[str, Optional[str], bool]]:
    """(where, what to load or None when nothing was found there, whether it is a path)."""
    places: List[Tuple[str, Optional[str], bool]] = []
    env = os.environ.get("ORPHY_LIBRARY", "")
    if env:
        places.append(("ORPHY_LIBRARY", env, True))
    folder = os.path.dirname(os.path.abspath(__file__))
    names = package_file_names()
    present = [os.path.join(folder, n) for n in names if os.path.exists(os.path.join(folder, n))]
    # Named when none is there: the file a wheel carries.
    for path in present or [os.path.join(folder, "orphy.dll" if sys.platform == "win32" else names[0])]:
        places.append(("the package folder", path, True))
    found = ctypes.util.find_library("orphy")
    places.append(("the system's search (find_library)", found, bool(found) and os.path.isabs(found or "")))
    return places


def load() -> Tuple[ctypes.CDLL, str]:
    """The library and where it came from; ImportError when none loads."""
    attempts: List[Attempt] = []
    for where, target, is_path in _places():
        if target is None:
            attempts.append(Attempt(where, "orphy", "found nothing"))
            continue
        library, reason = _try_load(target, is_path)
        if library is not None:
            for attempt in attempts:
                if attempt.where == "ORPHY_LIBRARY":
                    # A setting that does not work must not pass unnoticed.
                    warnings.warn(f"ORPHY_LIBRARY={attempt.target} {attempt.reason}; using {target}",
                                  RuntimeWarning, stacklevel=4)
            return library, target
        attempts.append(Attempt(where, target, reason))
    hint = ("Build it (cmake --build build/native --target liborphy) and set ORPHY_LIBRARY to the file, "
            "or reinstall this package with ORPHY_LIBRARY set so that the library is copied beside it, "
            "or install it for the system (cmake --install, then ldconfig).")
    message = "liborphy could not be loaded. Looked in:\n" + "\n".join(str(a) for a in attempts) + "\n" + hint
    error = ImportError(message, name="orphy")
    error.attempts = attempts  # type: ignore[attr-defined]
    raise error
