"""One version: the installed package and the library it loads carry the repository's VERSION."""
from __future__ import annotations

import orphy
from conftest import ROOT


def test_package_and_library_carry_the_projects_version():
    release = (ROOT / "VERSION").read_text().split()[0]
    assert orphy.__version__ == release
    assert orphy.library_version() == release
