"""Finding liborphy: ORPHY_LIBRARY, then the package folder, then the system; and why it failed."""
from __future__ import annotations

import ctypes.util
import os
import shutil
import struct
import subprocess
import sys
import _ctypes
from pathlib import Path

import pytest

import orphy
from conftest import ORPHY_COMMAND

SHOW = "import orphy; print(orphy.__file__); print(orphy.library_path)"


def package_copy(folder: Path, with_library: bool) -> Path:
    """A copy of the installed package, with or without its library, importable from folder."""
    installed = Path(orphy.__file__).parent
    copy = folder / "site" / "orphy"
    shutil.copytree(installed, copy, ignore=shutil.ignore_patterns("__pycache__", "liborphy.so*", "*.dll"))
    if with_library:
        shutil.copyfile(orphy.library_path, copy / "liborphy.so")
    return copy


def import_orphy(copy: Path, library=None, code=SHOW) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if k != "ORPHY_LIBRARY"}
    env["PYTHONPATH"] = str(copy.parent)
    if library is not None:
        env["ORPHY_LIBRARY"] = str(library)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)


def test_package_folder(tmp_path):
    copy = package_copy(tmp_path, with_library=True)
    result = import_orphy(copy)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [str(copy / "__init__.py"), str(copy / "liborphy.so")]


def test_orphy_library_comes_first(tmp_path):
    copy = package_copy(tmp_path, with_library=True)
    elsewhere = tmp_path / "elsewhere" / "liborphy.so.1"
    elsewhere.parent.mkdir()
    shutil.copyfile(orphy.library_path, elsewhere)
    result = import_orphy(copy, library=elsewhere)
    assert result.stdout.splitlines()[1] == str(elsewhere)


def test_a_wrong_orphy_library_is_named_when_another_loads(tmp_path):
    copy = package_copy(tmp_path, with_library=True)
    result = import_orphy(copy, library=tmp_path / "gone.so")
    assert result.returncode == 0
    assert result.stdout.splitlines()[1] == str(copy / "liborphy.so")
    assert "RuntimeWarning" in result.stderr and "gone.so no such file" in result.stderr


def elf32_i386() -> bytes:
    header = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9) + struct.pack("<HHI", 3, 3, 1)
    return header + bytes(52 - len(header))


def pe_i386() -> bytes:
    dos = b"MZ" + bytes(58) + struct.pack("<I", 64)
    return dos + b"PE\0\0" + struct.pack("<H", 0x14C) + bytes(18)


@pytest.mark.parametrize("content, expected", [
    (None, "no such file"),
    (elf32_i386(), "it is a 32-bit x86 (i386) ELF file, and this Python"),
    (pe_i386(), "it is a 32-bit x86 (i386) PE file, and this Python"),
    (b"not a library at all\n", "could not be loaded"),
    ("extension", "is not liborphy, or too old: it has no orphy_version"),
], ids=["missing", "32-bit ELF", "32-bit DLL", "text file", "another library"])
def test_nothing_loads_says_where_and_why(tmp_path, content, expected):
    if ctypes.util.find_library("orphy"):
        pytest.skip("a liborphy is installed for the system: it would load")
    assert struct.calcsize("P") == 8, "these cases are written for a 64-bit Python"
    copy = package_copy(tmp_path, with_library=False)
    library = tmp_path / "liborphy.so"
    if content == "extension":
        library = Path(_ctypes.__file__)  # a real shared library, but not ours
    elif content is not None:
        library.write_bytes(content)
    result = import_orphy(copy, library=library)
    assert result.returncode != 0
    message = result.stderr[result.stderr.index("ImportError"):]
    assert "liborphy could not be loaded. Looked in:" in message
    assert f"ORPHY_LIBRARY: {library}: {expected}" in message
    assert f"the package folder: {copy / 'liborphy.so'}: no such file" in message
    assert "the system's search (find_library): orphy: found nothing" in message
    if content not in (None, "extension", b"not a library at all\n"):
        assert "is 64-bit" in message


def test_installed_package_is_typed():
    folder = Path(orphy.__file__).parent
    assert (folder / "py.typed").exists()
    assert orphy.library_version().split(".")[0] == "1"


def test_list_ports_matches_the_command():
    ports = orphy.list_ports()
    for port in ports:
        assert port.path.startswith("/dev/")
        assert port.com is None or port.com == f"Com{port.com_number}:"
    assert ORPHY_COMMAND.exists(), f"no orphy command at {ORPHY_COMMAND}: build it"
    listed = subprocess.run([str(ORPHY_COMMAND), "ports"], capture_output=True, text=True, timeout=30)
    assert listed.returncode == 0, listed.stderr
    assert [line.split()[0] for line in listed.stdout.splitlines() if line.strip()] == [p.path for p in ports]


def test_probe_asks_binary_input_0(start_box, tmp_path):
    answering = start_box(name="answering")
    silent = start_box("--misbehave", "silent", name="silent")
    assert orphy.probe(answering.path) is True
    assert b"XEBIT 0\r" in answering.received()
    assert orphy.probe(silent.path) is False
    with pytest.raises(orphy.PortMissingError):
        orphy.probe(str(tmp_path / "nothing"))
