"""A recording as numpy, pandas, a file like `orphy record`'s, and a plot; and without those packages."""
from __future__ import annotations

import math
import subprocess
import sys

import pytest

import orphy
from conftest import FIXED, SimulatedBox

A0 = 128 * 5 / 255


@pytest.fixture(scope="module")
def recorded(tmp_path_factory):
    """Four rows of A0, B2, A7 from the fixed box, and two silent rows of A0, B2."""
    folder = tmp_path_factory.mktemp("boxes")
    fixed = SimulatedBox(folder, list(FIXED), "fixed")
    silent = SimulatedBox(folder, ["--misbehave", "silent"], "silent")
    try:
        with orphy.Box(fixed.path) as box:
            full = box.record(["A0", "B2", "A7"], every=0.4, samples=4)
        with orphy.Box(silent.path) as box:
            empty = box.record(["A0", "B2"], every=2.5, samples=2)
    finally:
        fixed.stop()
        silent.stop()
    return full, empty


def test_to_numpy(recorded):
    np = pytest.importorskip("numpy")
    full, empty = recorded
    array = full.to_numpy()
    assert array.shape == (4, 4) and array.dtype == float
    t, a0, b2, a7 = array.T
    assert list(t) == full.time
    assert np.allclose(a0, A0) and list(b2) == [1.0] * 4 and np.allclose(a7, 2.0)
    assert np.isnan(empty.to_numpy()[:, 1:]).all()


def test_to_pandas(recorded):
    pd = pytest.importorskip("pandas")
    full, empty = recorded
    frame = full.to_pandas()
    assert frame.index.name == "time (s)"
    assert list(frame.index) == full.time
    assert list(frame.columns) == ["A0 (V)", "B2", "A7 (V)"]
    assert (frame.dtypes == float).all()
    assert frame["A0 (V)"].tolist() == pytest.approx([A0] * 4)
    with_wall = full.to_pandas(wall_time=True)
    assert list(with_wall.columns) == ["wall time", "A0 (V)", "B2", "A7 (V)"]
    assert str(with_wall["wall time"].dt.tz) == "UTC"
    assert with_wall["wall time"].iloc[0].timestamp() == pytest.approx(full.wall_seconds[0], abs=1e-6)
    assert empty.to_pandas().isna().all().all()
    assert pd.isna(empty.to_pandas(wall_time=True)["wall time"]).sum() == 0


@pytest.mark.parametrize("format, separator, decimal", [("csv", ",", "."), ("tsv", "\t", "."),
                                                        ("csv-semicolon", ";", ",")])
def test_csv_round_trip(recorded, tmp_path, format, separator, decimal):
    pd = pytest.importorskip("pandas")
    full, empty = recorded
    for rec, name in ((full, "full"), (empty, "empty")):
        path = tmp_path / f"{name}.{format}"
        rec.to_csv(path, format=format)
        back = orphy.read_csv(path)
        expected = rec.to_pandas(wall_time=True)
        assert list(back.index) == pytest.approx(list(expected.index), abs=5e-4)  # the file's time: to the ms
        assert back.index.name == expected.index.name
        pd.testing.assert_frame_equal(back.drop(columns="wall time").reset_index(drop=True),
                                      expected.drop(columns="wall time").reset_index(drop=True), check_exact=True)
        # Wall times to the millisecond, as the file writes them.
        assert (back["wall time"] - expected["wall time"]).abs().max() <= pd.Timedelta(milliseconds=1)
        # A spreadsheet-like reader with the format's two separators sees numbers, not text.
        plain = pd.read_csv(path, sep=separator, decimal=decimal, comment="#", index_col=0)
        assert all(dtype.kind == "f" or dtype.kind == "i" for c, dtype in plain.dtypes.items() if c != "wall time")


def test_failed_reading_is_an_empty_cell(recorded, tmp_path):
    _, empty = recorded
    path = tmp_path / "gaps.csv"
    empty.to_csv(path)
    rows = [line for line in path.read_text().splitlines() if line and not line.startswith("#")]
    assert rows[1].split(",")[-2:] == ["", ""]
    assert "nan" not in path.read_text().lower()
    semicolon = tmp_path / "gaps.txt"
    empty.to_csv(semicolon, format="csv-semicolon")
    assert ";;" in semicolon.read_text() or semicolon.read_text().splitlines()[1].endswith(";")


def test_unknown_format(recorded, tmp_path):
    with pytest.raises(ValueError, match="csv-semicolon"):
        recorded[0].to_csv(tmp_path / "x", format="xlsx")


def test_plot(recorded, tmp_path):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    full, empty = recorded
    path = tmp_path / "plot.png"
    ax = full.plot(path=path, title="fixed box")
    assert path.stat().st_size > 1000 and path.read_bytes()[:4] == b"\x89PNG"
    assert [line.get_label() for line in ax.get_lines()] == full.columns
    assert list(ax.get_lines()[0].get_xdata()) == full.time
    assert ax.get_xlabel() == "time (s)" and ax.get_ylabel() == "V"
    gaps = empty.plot()
    assert all(math.isnan(y) for y in gaps.get_lines()[0].get_ydata())


WITHOUT = """
import sys
for name in ("numpy", "pandas", "matplotlib", "matplotlib.pyplot"):
    sys.modules[name] = None  # import of these fails, as when they are not installed
import orphy
with orphy.Box(sys.argv[1]) as box:
    rec = box.record("A0", every=0.3, samples=2)
    print("volts", box.volts(0), len(rec))
rec.to_csv(sys.argv[2])
for method in ("to_numpy", "to_pandas", "plot"):
    try:
        getattr(rec, method)()
    except ImportError as error:
        print(method, type(error).__name__, error.name, error)
"""


def test_without_numpy_pandas_matplotlib(fixed_box, tmp_path):
    result = subprocess.run([sys.executable, "-c", WITHOUT, fixed_box.path, str(tmp_path / "r.csv")],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0].startswith("volts 2.5098") and lines[0].endswith(" 2")
    assert (tmp_path / "r.csv").read_text().count("\n") >= 3
    for line, (method, package) in zip(lines[1:], [("to_numpy", "numpy"), ("to_pandas", "pandas"),
                                                    ("plot", "matplotlib")]):
        assert line.startswith(f"{method} ModuleNotFoundError {package} ")
        assert f"python3-{package}" in line
    assert len(lines) == 4
