"""A recording as numpy, pandas, a file like `orphy record`'s, and a plot; and without those packages."""
from __future__ import annotations

import math
import re
import subprocess
import sys

import pytest

import orphy
from conftest import FIXED, ORPHY_COMMAND, SimulatedBox

A0 = 128 * 5 / 255


# The file cases compare whole rows, so they need every tick kept; a tick a
# loaded machine skipped (counted, and said in the next row) is not what
# they test, and the recording is made again.
ATTEMPTS = 3


def record_every_tick(box, *args, **kwargs):
    for _ in range(ATTEMPTS):
        rec = box.record(*args, **kwargs)
        if rec.skipped == 0:
            return rec
    pytest.fail(f"{ATTEMPTS} recordings each skipped a tick")


@pytest.fixture(scope="module")
def recorded(tmp_path_factory):
    """Four rows of A0, B2, A7 from the fixed box, and two silent rows of A0, B2."""
    folder = tmp_path_factory.mktemp("boxes")
    fixed = SimulatedBox(folder, list(FIXED), "fixed")
    silent = SimulatedBox(folder, ["--misbehave", "silent"], "silent")
    try:
        with orphy.Box(fixed.path) as box:
            full = record_every_tick(box, ["A0", "B2", "A7"], every=0.6, samples=4)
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
    assert frame.index.name == "elapsed (s)"
    assert list(frame.index) == full.time
    assert list(frame.columns) == ["A0 (V)", "B2", "A7 (V)"]
    assert (frame.dtypes == float).all()
    assert frame["A0 (V)"].tolist() == pytest.approx([A0] * 4)
    with_wall = full.to_pandas(wall_time=True)
    assert list(with_wall.columns) == ["time", "A0 (V)", "B2", "A7 (V)"]
    assert str(with_wall["time"].dt.tz) == "UTC"
    assert with_wall["time"].iloc[0].timestamp() == pytest.approx(full.wall_seconds[0], abs=1e-6)
    assert empty.to_pandas().isna().all().all()
    assert pd.isna(empty.to_pandas(wall_time=True)["time"]).sum() == 0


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
        pd.testing.assert_frame_equal(back.drop(columns=["time", "status"]).reset_index(drop=True),
                                      expected.drop(columns="time").reset_index(drop=True), check_exact=True)
        # Wall times to the millisecond, as the file writes them.
        assert (back["time"] - expected["time"]).abs().max() <= pd.Timedelta(milliseconds=1)
        assert list(back["status"]) == ([""] * 4 if rec is full else ["A0, B2: box silent"] * 2)
        # A spreadsheet-like reader with the format's two separators sees numbers, not text.
        plain = pd.read_csv(path, sep=separator, decimal=decimal, index_col=0)
        assert plain.index.dtype.kind == "f"
        assert all(plain[c].dtype.kind in "fi" for c in rec.columns)


TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d"


@pytest.mark.parametrize("format, header, full_row, empty_row", [
    ("csv", "elapsed (s),time,A0 (V),B2,A7 (V),status", "1.8,{t},2.5098039215686274,1,2.0,",
     '2.5,{t},,,"A0, B2: box silent"'),
    ("tsv", "elapsed (s)\ttime\tA0 (V)\tB2\tA7 (V)\tstatus", "1.8\t{t}\t2.5098039215686274\t1\t2.0\t",
     "2.5\t{t}\t\t\tA0, B2: box silent"),
    ("csv-semicolon", "elapsed (s);time;A0 (V);B2;A7 (V);status", "1,8;{t};2,5098039215686274;1;2,0;",
     "2,5;{t};;;A0, B2: box silent"),
], ids=["csv", "tsv", "csv-semicolon"])
def test_file_lines(recorded, tmp_path, format, header, full_row, empty_row):
    full, empty = recorded
    full.to_csv(tmp_path / "full", format=format)
    empty.to_csv(tmp_path / "empty", format=format)
    full_lines = (tmp_path / "full").read_text().split("\n")
    empty_lines = (tmp_path / "empty").read_text().split("\n")
    assert full_lines[0] == header and len(full_lines) == 6 and full_lines[-1] == ""
    assert re.fullmatch(re.escape(full_row).replace(re.escape("{t}"), TIME), full_lines[4])
    assert re.fullmatch(re.escape(empty_row).replace(re.escape("{t}"), TIME), empty_lines[2])
    assert "nan" not in (tmp_path / "empty").read_text().lower()


def test_same_file_as_the_orphy_command(fixed_box, tmp_path):
    """Recorded by `orphy record` and by Python from the same box: the same file but for the times."""
    assert ORPHY_COMMAND.exists(), f"no orphy command at {ORPHY_COMMAND}: build it"
    for format in orphy.FORMATS:
        by_command = tmp_path / f"command.{format}"
        for _ in range(ATTEMPTS):
            said = subprocess.run([str(ORPHY_COMMAND), "record", "--port", fixed_box.path, "--channels",
                                   "A0,B2,A5,A3", "--every", "0.8", "--samples", "2", "--format", format,
                                   "-o", str(by_command), "--overwrite"],
                                  check=True, capture_output=True, text=True, timeout=60).stderr
            assert "; ticks skipped: " in said, said
            if "; ticks skipped: 0;" in said:
                break
        else:
            pytest.fail(f"{ATTEMPTS} runs of orphy record each skipped a tick: {said}")
        with orphy.Box(fixed_box.path) as box:
            rec = record_every_tick(box, "A0,B2,A5,A3", every=0.8, samples=2)
        by_python = tmp_path / f"python.{format}"
        rec.to_csv(by_python, format=format)
        times = re.compile(TIME)
        assert times.sub("T", by_python.read_text()) == times.sub("T", by_command.read_text())


def test_status_counts_skipped_ticks_and_names_each_reason():
    a0, a3, b2 = orphy.channel("A0"), orphy.channel("A3"), orphy.channel("B2")
    rec = orphy.Recording([a0, a3, b2], 0.25)
    for tick, values, statuses in [(0, (1.5, 2.0, 1.0), (0, 0, 0)), (3, (None, 2.0, None), (7, 0, 7)),
                                   (4, (None, None, 0.0), (8, 9, 0)), (5, (1e-05, 1e22, 0.0), (0, 0, 0))]:
        rec._add(orphy.Sample(tick, tick * 0.25, 1.8e9 + tick * 0.25, 0.0, rec.channels, values, statuses))
    lines = orphy.csv_format.recording_lines(rec)
    cells = [line.split(",", 2)[2] for line in lines[1:]]
    assert lines[1].startswith("0.00,")
    assert cells == ['1.5,2.0,1,', ',2.0,,"A0, B2: port lost / 2 ticks skipped before this row"',
                     ',,0,A0: box silent / A3: reply not a number', '1e-05,1e+22,0,']


@pytest.mark.parametrize("value, text", [(2.5098039215686274, "2.5098039215686274"), (128.0, "128"), (0.0, "0"),
                                         (0.000392156862745098, "0.000392156862745098"), (1e-05, "1e-05"),
                                         (1.9607843137254903e-05, "1.9607843137254903e-05"), (-2.5, "-2.5"),
                                         (1e16, "1e+16"), (123456.0, "123456"), (0.1, "0.1")])
def test_numbers_in_their_shortest_exact_form(value, text):
    assert orphy.csv_format.shortest(value) == text
    assert float(text) == value


def test_unknown_format(recorded, tmp_path):
    with pytest.raises(ValueError, match="csv-semicolon"):
        recorded[0].to_csv(tmp_path / "x", format="xlsx")


@pytest.mark.parametrize("text, line, why", [
    ("a,b\n", 1, "not a recording of orphy record"),
    ("elapsed (s),time,A0 (V),status\n0.0,t,1.5,\n\n0.5,t,x,\n", 4, "value 'x' of A0 is not a number"),
    ("elapsed (s);time;A0 (V);status\n0,5;t;1.5;\n", 2, "value '1.5' of A0 is not a number"),
])
def test_read_csv_names_the_line_and_why(tmp_path, text, line, why):
    pytest.importorskip("pandas")
    path = tmp_path / "bad.csv"
    path.write_text(text)
    with pytest.raises(ValueError, match=f"line {line}: .*{re.escape(why)}"):
        orphy.read_csv(path)


def test_read_csv_of_a_header_alone_has_the_columns_and_no_row(tmp_path):
    pytest.importorskip("pandas")
    path = tmp_path / "header.csv"
    path.write_text("elapsed (s);time;A0 (V);B2;status\n")
    frame = orphy.read_csv(path)
    assert list(frame.columns) == ["time", "A0 (V)", "B2", "status"] and len(frame) == 0
    assert frame.index.name == "elapsed (s)"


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
    print("volts", box.volts(0), len(rec), rec.skipped)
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
    volts, rows, skipped = lines[0].split()[1:]
    # 2 ticks: rows, or a tick a loaded machine skipped, counted.
    assert volts.startswith("2.5098") and int(rows) >= 1 and int(rows) + int(skipped) == 2, lines[0]
    assert (tmp_path / "r.csv").read_text().count("\n") == 1 + int(rows)
    for line, (method, package) in zip(lines[1:], [("to_numpy", "numpy"), ("to_pandas", "pandas"),
                                                    ("plot", "matplotlib")]):
        assert line.startswith(f"{method} ModuleNotFoundError {package} ")
        assert f"python3-{package}" in line
    assert len(lines) == 4
