"""Fixtures: the package as installed, and orphy-box on a pseudo-terminal.

ORPHY_BUILD_DIR names the build whose orphy-box the tests start (default
build/native of this checkout); scripts/python-tests installs the package
into a venv there and runs these tests with its interpreter.
"""
from __future__ import annotations

import os
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Iterator, List, Optional

import pytest

import orphy


def ctrl_c_as_at_a_terminal() -> None:
    """For a child that a test interrupts: Python installs its KeyboardInterrupt
    handler only when SIGINT is not ignored at start, and a harness running
    in the background (a shell's `&`) hands its children SIGINT ignored."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def assert_on_ticks_from_0(ticks) -> None:
    """Rows on the schedule from tick 0 (never skipped) on; a later tick a
    loaded machine skipped leaves its gap, counted, and is never made up."""
    assert ticks and ticks[0] == 0 and all(b > a for a, b in zip(ticks, ticks[1:])), ticks


ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("ORPHY_BUILD_DIR", ROOT / "build" / "native")).resolve()
ORPHY_BOX = BUILD / "bin" / "orphy-box"
ORPHY_COMMAND = BUILD / "bin" / "orphy"


def pytest_report_header(config: object) -> List[str]:
    return [f"orphy package: {orphy.__file__}", f"liborphy: {orphy.library_path} ({orphy.library_version()})",
            f"orphy-box: {ORPHY_BOX}"]


@pytest.fixture(scope="session", autouse=True)
def installed_package() -> None:
    # The tests are of the package as a user installs it, never of the source folder.
    source = ROOT / "python" / "orphy"
    assert Path(orphy.__file__).resolve().parent != source.resolve(), \
        f"orphy was imported from the source folder {source}: run the tests with the venv's python"
    assert ORPHY_BOX.exists(), f"no orphy-box at {ORPHY_BOX}: build it or set ORPHY_BUILD_DIR"


class SimulatedBox:
    """One orphy-box process on a link in a temporary folder."""

    def __init__(self, folder: Path, options: List[str], name: str = "box") -> None:
        self.folder = folder
        self.link = folder / name
        self.transcript = folder / f"{name}.transcript"
        self.state = folder / f"{name}.state"
        self.log = folder / f"{name}.log"
        self.options = options
        self.process: Optional[subprocess.Popen] = None
        self.start()

    def start(self) -> None:
        self.log.write_bytes(b"")
        self.process = subprocess.Popen(
            [str(ORPHY_BOX), "--link", str(self.link), "--transcript", str(self.transcript),
             "--state", str(self.state), "--quiet", *self.options],
            stdout=self.log.open("wb"), stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while b"orphy-box: ready" not in self.log.read_bytes():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"orphy-box did not start: {self.log.read_text(errors='replace')}")
            time.sleep(0.02)

    def stop(self) -> None:
        """Ends the box (the cable is pulled): its pseudo-terminal goes away."""
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)
        self.process = None

    @property
    def path(self) -> str:
        return str(self.link)

    def received(self) -> bytes:
        return self.transcript.read_bytes() if self.transcript.exists() else b""

    def state_text(self) -> str:
        return self.state.read_text() if self.state.exists() else ""

    def wait_state(self, fragment: str, timeout: float = 3) -> str:
        """The state file once it holds fragment (a set command gets no reply: the box may lag)."""
        deadline = time.monotonic() + timeout
        while fragment not in self.state_text() and time.monotonic() < deadline:
            time.sleep(0.01)
        return self.state_text()


@pytest.fixture
def start_box(tmp_path: Path) -> Iterator:
    """start_box(*options, name="box"): a SimulatedBox, stopped after the test."""
    boxes: List[SimulatedBox] = []

    def start(*options: str, name: str = "box") -> SimulatedBox:
        box = SimulatedBox(tmp_path, list(options), name)
        boxes.append(box)
        return box

    yield start
    for box in boxes:
        box.stop()


# Fixed answers: input 0 at 128, 5 at 64, 7 at 255, binary input 2 at 1.
FIXED = ("--analog", "0=128", "--analog", "5=64", "--analog", "7=255", "--analog", "3=0", "--binary", "2=1")


@pytest.fixture
def fixed_box(start_box) -> SimulatedBox:
    return start_box(*FIXED)


@pytest.fixture
def box(fixed_box: SimulatedBox) -> Iterator[orphy.Box]:
    with orphy.Box(fixed_box.path) as opened:
        yield opened


def run_python(code: str, env: Optional[dict] = None, timeout: float = 60, **kwargs) -> subprocess.CompletedProcess:
    """Runs code in a fresh interpreter of this venv."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([sys.executable, "-c", code], env=full_env, capture_output=True, text=True,
                          timeout=timeout, **kwargs)
