"""Installs the package; with ORPHY_LIBRARY set, copies that library into it.

The version is the project's (VERSION at the top of the repository).

The package then finds its library in its own folder, wherever it is
installed, with no setting at run time. A wheel that carries the library is
tagged for the library's platform (py3-none-linux_x86_64, py3-none-win_amd64):
the Python code is the same everywhere, the library is not. Everything else
is in pyproject.toml.
"""
import os
import shutil
import struct
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # setuptools 70.1 and later carry their own
    from setuptools.command.bdist_wheel import bdist_wheel  # type: ignore[no-redef]

HERE = os.path.dirname(os.path.abspath(__file__))


def release() -> str:
    """The project's one VERSION file: beside this file in an sdist, else the repository's."""
    for folder in (HERE, os.path.dirname(HERE)):
        path = os.path.join(folder, "VERSION")
        if os.path.isfile(path):
            with open(path, encoding="ascii") as f:
                return f.readline().strip()
    sys.exit(f"orphy: no VERSION file in {HERE} or its parent")


LIBRARY_NAMES = {".dll": "orphy.dll", ".dylib": "liborphy.dylib"}
# PE Machine values and the wheel platforms that run them.
PE_PLATFORMS = {0x14C: "win32", 0x8664: "win_amd64", 0xAA64: "win_arm64"}


def library_source():
    """The library ORPHY_LIBRARY names, as a full path; None when it names none."""
    source = os.environ.get("ORPHY_LIBRARY", "")
    if not source:
        return None
    if not os.path.isabs(source):
        # pip builds in another folder; the shell's own is still in PWD.
        source = os.path.join(os.environ.get("PWD", os.getcwd()), source)
    return source


def pe_platform(path):
    """The wheel platform of a Windows DLL; None for any other file."""
    try:
        with open(path, "rb") as file:
            head = file.read(64)
            if head[:2] != b"MZ" or len(head) < 64:
                return None
            (offset,) = struct.unpack("<I", head[60:64])
            file.seek(offset)
            pe = file.read(6)
    except OSError:
        return None
    if pe[:4] != b"PE\0\0":
        return None
    return PE_PLATFORMS.get(struct.unpack("<H", pe[4:6])[0])


class build_py_with_library(build_py):
    def run(self) -> None:
        super().run()
        package = os.path.join(self.build_lib, "orphy")
        # A library left by an earlier build must not slip into this one.
        for name in ("liborphy.so", "orphy.dll", "liborphy.dylib"):
            stale = os.path.join(package, name)
            if os.path.exists(stale):
                os.remove(stale)
        source = library_source()
        if source is None:
            return
        if not os.path.isfile(source):
            sys.exit(f"ORPHY_LIBRARY={source}: no such file (give the library's full path; build it first, "
                     "e.g. cmake --build build/native --target liborphy)")
        name = LIBRARY_NAMES.get(os.path.splitext(source)[1].lower(), "liborphy.so")
        shutil.copyfile(os.path.realpath(source), os.path.join(package, name))
        print(f"orphy: {source} copied into the package as {name}")


class bdist_wheel_for_library(bdist_wheel):
    """Pure Python without a library (py3-none-any); with one, for its platform and any Python 3."""

    def finalize_options(self) -> None:
        if library_source() is not None:
            self.root_is_pure = False
            platform = pe_platform(library_source())
            if platform is not None and self.plat_name is None:
                self.plat_name = platform
        super().finalize_options()
        if library_source() is not None:
            self.root_is_pure = False

    def get_tag(self):
        python, abi, platform = super().get_tag()
        if library_source() is None:
            return python, abi, platform
        # ctypes, not the C API of Python: any Python 3 loads the library.
        return "py3", "none", platform


setup(version=release(), cmdclass={"build_py": build_py_with_library, "bdist_wheel": bdist_wheel_for_library})
