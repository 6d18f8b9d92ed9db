"""The documented example and the script in examples/python, run as a user runs them."""
from __future__ import annotations

import os
import subprocess
import sys

from conftest import ROOT

EXAMPLES = ROOT / "examples" / "python"


def run(tmp_path, fixed_box, *arguments):
    env = dict(os.environ, ORPHY_PORT=fixed_box.path, MPLBACKEND="Agg")
    return subprocess.run([sys.executable, *map(str, arguments)], cwd=tmp_path, env=env, capture_output=True,
                          text=True, timeout=120)


def test_five_line_example(tmp_path, fixed_box):
    result = run(tmp_path, fixed_box, EXAMPLES / "five_lines.py")
    assert result.returncode == 0, result.stderr
    assert "A0 (V)" in result.stdout and "2.509804" in result.stdout and "4.5" in result.stdout
    assert len((tmp_path / "run.csv").read_text().splitlines()) >= 11
    assert (tmp_path / "run.png").read_bytes()[:4] == b"\x89PNG"


def test_record_and_plot_script(tmp_path, fixed_box):
    result = run(tmp_path, fixed_box, EXAMPLES / "record_and_plot.py", "--channels", "A0,B2", "--every", "0.4",
                 "--for", "1.6", "--format", "csv-semicolon", "-o", "out")
    assert result.returncode == 0, result.stderr
    assert "recording A0 (V), B2 every 0.4 s" in result.stdout
    assert "    1.20 s  2.510  1.000" in result.stdout
    assert (tmp_path / "out.csv").read_text().splitlines()[1].count(";") >= 3
    assert (tmp_path / "out.png").exists()


def test_record_and_plot_script_reports_a_missing_port(tmp_path, fixed_box):
    result = run(tmp_path, fixed_box, EXAMPLES / "record_and_plot.py", "--port", tmp_path / "nothing")
    assert result.returncode == 1
    assert result.stderr.startswith("error: ") and "nothing" in result.stderr
