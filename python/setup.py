"""Installs the package; with ORPHY_LIBRARY set, copies that library into it.

The version is the project's (VERSION at the top of the repository).

The package then finds its library in its own folder, wherever it is
installed, with no setting at run time. Everything else is in pyproject.toml.
"""
import os
import shutil
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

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


class build_py_with_library(build_py):
    def run(self) -> None:
        super().run()
        package = os.path.join(self.build_lib, "orphy")
        # A library left by an earlier build must not slip into this one.
        for name in ("liborphy.so", "orphy.dll", "liborphy.dylib"):
            stale = os.path.join(package, name)
            if os.path.exists(stale):
                os.remove(stale)
        source = os.environ.get("ORPHY_LIBRARY", "")
        if not source:
            return
        if not os.path.isabs(source):
            # pip builds in another folder; the shell's own is still in PWD.
            source = os.path.join(os.environ.get("PWD", os.getcwd()), source)
        if not os.path.isfile(source):
            sys.exit(f"ORPHY_LIBRARY={source}: no such file (give the library's full path; build it first, "
                     "e.g. cmake --build build/native --target liborphy)")
        name = LIBRARY_NAMES.get(os.path.splitext(source)[1].lower(), "liborphy.so")
        shutil.copyfile(os.path.realpath(source), os.path.join(package, name))
        print(f"orphy: {source} copied into the package as {name}")


setup(version=release(), cmdclass={"build_py": build_py_with_library})
