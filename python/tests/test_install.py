"""Installing as docs/python.md shows: a venv over Debian's Python, pip, the library copied in."""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

from conftest import BUILD, ROOT


def pip_install(venv: Path, cwd: Path, library) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if k != "ORPHY_LIBRARY"}
    env["PWD"] = str(cwd)
    if library is not None:
        env["ORPHY_LIBRARY"] = str(library)
    try:
        return subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                               "--no-deps", "--disable-pip-version-check", str(ROOT / "python")],
                              cwd=cwd, env=env, capture_output=True, text=True, timeout=300)
    finally:
        shutil.rmtree(ROOT / "python" / "build", ignore_errors=True)
        shutil.rmtree(ROOT / "python" / "orphy.egg-info", ignore_errors=True)


def test_library_copied_in_from_a_relative_orphy_library(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=120)
    relative = os.path.relpath(BUILD / "lib" / "liborphy.so", BUILD.parent)
    installed = pip_install(venv, BUILD.parent, relative)
    assert installed.returncode == 0, installed.stderr
    show = [str(venv / "bin" / "python"), "-c", "import orphy; print(orphy.library_path)"]
    env = {k: v for k, v in os.environ.items() if k != "ORPHY_LIBRARY"}
    where = subprocess.run(show, cwd=tmp_path, env=env, capture_output=True, text=True, timeout=60)
    assert where.stdout.strip() == str(venv / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}"
                                       / "site-packages" / "orphy" / "liborphy.so"), where.stderr
    # Installed again without ORPHY_LIBRARY: no library is left behind from the first build.
    again = pip_install(venv, BUILD.parent, None)
    assert again.returncode == 0, again.stderr
    gone = subprocess.run(show, cwd=tmp_path, env=env, capture_output=True, text=True, timeout=60)
    assert "liborphy could not be loaded" in gone.stderr or str(venv) not in gone.stdout
    assert not (Path(where.stdout.strip())).exists()


def test_missing_orphy_library_fails_the_install(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=120)
    failed = pip_install(venv, tmp_path, tmp_path / "no" / "liborphy.so")
    assert failed.returncode != 0
    assert "no such file" in failed.stdout + failed.stderr


def windows_dll(path: Path, machine: int) -> Path:
    """A file with the headers of a PE DLL for `machine`, enough for the wheel's tag."""
    head = bytearray(64)
    head[:2] = b"MZ"
    head[60:64] = (64).to_bytes(4, "little")
    path.write_bytes(bytes(head) + b"PE\0\0" + machine.to_bytes(2, "little") + bytes(32))
    return path


@pytest.mark.parametrize("library, tag", [
    ("native", "py3-none-" + sysconfig.get_platform().replace("-", "_").replace(".", "_")),
    (0x8664, "py3-none-win_amd64"),
    (0x14C, "py3-none-win32"),
    (None, "py3-none-any"),
], ids=["native", "win64", "win32", "no library"])
def test_a_wheel_that_carries_the_library_is_tagged_for_its_platform(tmp_path, library, tag):
    env = {k: v for k, v in os.environ.items() if k != "ORPHY_LIBRARY"}
    if library == "native":
        env["ORPHY_LIBRARY"] = str(BUILD / "lib" / "liborphy.so")
    elif library is not None:
        env["ORPHY_LIBRARY"] = str(windows_dll(tmp_path / "orphy.dll", library))
    try:
        built = subprocess.run(["/usr/bin/python3", "-m", "pip", "wheel", "--no-build-isolation", "--no-index",
                                "--no-deps", "--disable-pip-version-check", "-w", str(tmp_path / "wheels"),
                                str(ROOT / "python")], env=env, capture_output=True, text=True, timeout=300)
    finally:
        shutil.rmtree(ROOT / "python" / "build", ignore_errors=True)
        shutil.rmtree(ROOT / "python" / "orphy.egg-info", ignore_errors=True)
    assert built.returncode == 0, built.stdout + built.stderr
    wheels = [path.name for path in (tmp_path / "wheels").glob("*.whl")]
    release = (ROOT / "VERSION").read_text().split()[0]
    assert wheels == [f"orphy-{release}-{tag}.whl"]
