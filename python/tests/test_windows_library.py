"""Choosing orphy.dll on Windows, with the real DLLs of the win32 and win64 builds.

No Windows Python runs here: the platform and the interpreter's word size are
set by the test, and the system's loader is replaced by one that records
what it was given (a Linux loader cannot load a DLL). What is tested is the
choice of file and the check of its PE header, which decide what Windows
would load.
"""
from __future__ import annotations

import os
import shutil
import sys
from pathlib import Path
from typing import Dict, List

import pytest

from orphy import _library
from conftest import ROOT

DLLS = {
    32: Path(os.environ.get("ORPHY_WIN32_DLL", ROOT / "build" / "win32" / "bin" / "orphy.dll")),
    64: Path(os.environ.get("ORPHY_WIN64_DLL", ROOT / "build" / "win64" / "bin" / "orphy.dll")),
}


@pytest.fixture(scope="module")
def dlls() -> Dict[int, Path]:
    missing = [str(path) for path in DLLS.values() if not path.is_file()]
    if missing:
        pytest.skip(f"no Windows build's orphy.dll at {', '.join(missing)}: build the win32 and win64 presets")
    return DLLS


class RecordingLoader:
    """Stands in for ctypes.CDLL: remembers each path and answers as liborphy 1.x."""

    def __init__(self) -> None:
        self.loaded: List[str] = []

    def __call__(self, path: str):
        self.loaded.append(path)
        loader = self

        class Library:
            def __init__(self) -> None:
                self.orphy_version = lambda: b"1.0.0"
                self.orphy_status_text = self.orphy_last_error = self.orphy_open = object()

            def __repr__(self) -> str:
                return f"Library({loader.loaded[-1]})"

        return Library()


@pytest.fixture
def windows(monkeypatch, tmp_path):
    """The package folder of a Windows install, and a setter of the interpreter's word size."""
    folder = tmp_path / "orphy"
    folder.mkdir()
    loader = RecordingLoader()
    monkeypatch.setattr(sys, "platform", "win32")
    monkeypatch.setattr(_library, "__file__", str(folder / "_library.py"))
    monkeypatch.setattr(_library.ctypes, "CDLL", loader)
    monkeypatch.setattr(_library.ctypes.util, "find_library", lambda name: None)
    monkeypatch.delenv("ORPHY_LIBRARY", raising=False)

    def word_size(bits: int) -> None:
        monkeypatch.setattr(_library, "interpreter_bits", lambda: bits)

    return folder, loader, word_size


def place(folder: Path, dlls: Dict[int, Path], layout: Dict[str, int]) -> None:
    for name, bits in layout.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(dlls[bits], folder / name)


# (interpreter bits, files in the package folder with the word size of the DLL put there, file loaded)
CHOICES = [
    (64, {"x64/orphy.dll": 64, "x86/orphy.dll": 32}, "x64/orphy.dll"),
    (32, {"x64/orphy.dll": 64, "x86/orphy.dll": 32}, "x86/orphy.dll"),
    (64, {"orphy.dll": 64}, "orphy.dll"),
    (32, {"orphy.dll": 32}, "orphy.dll"),
    # A DLL of the other size in the wrong subfolder is passed over.
    (64, {"x64/orphy.dll": 32, "orphy.dll": 64}, "orphy.dll"),
]


@pytest.mark.parametrize("bits, layout, chosen", CHOICES,
                         ids=["64-bit, both", "32-bit, both", "win_amd64 wheel", "win32 wheel", "misplaced"])
def test_loads_the_dll_of_its_word_size(windows, dlls, bits, layout, chosen):
    folder, loader, word_size = windows
    word_size(bits)
    place(folder, dlls, layout)
    _, path = _library.load()
    assert Path(path) == folder / chosen
    assert loader.loaded == [path]


@pytest.mark.parametrize("bits, other, wheel", [(64, 32, "win_amd64"), (32, 64, "win32")])
def test_a_dll_of_the_other_word_size_is_named_with_the_wheel_to_install(windows, dlls, bits, other, wheel):
    folder, loader, word_size = windows
    word_size(bits)
    place(folder, dlls, {"orphy.dll": other})
    with pytest.raises(ImportError) as raised:
        _library.load()
    message = str(raised.value)
    machine = "x86 (i386)" if other == 32 else "x86-64"
    assert (f"the package folder: {folder / 'orphy.dll'}: it is a {other}-bit {machine} PE file, "
            f"and this Python ({sys.executable}) is {bits}-bit; install the {wheel} wheel of orphy") in message
    assert loader.loaded == [], "a DLL of the other word size must never reach the loader"


def test_an_empty_package_folder_names_the_file_a_wheel_carries(windows):
    folder, loader, word_size = windows
    word_size(64)
    with pytest.raises(ImportError) as raised:
        _library.load()
    assert f"the package folder: {folder / 'orphy.dll'}: no such file" in str(raised.value)
    assert loader.loaded == []
