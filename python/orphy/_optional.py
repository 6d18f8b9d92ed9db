"""numpy, pandas and matplotlib are optional: imported only by the methods that use them."""
from __future__ import annotations

import importlib
from types import ModuleType

# module: (what to install on Debian, with pip)
_PACKAGES = {
    "numpy": ("python3-numpy", "numpy"),
    "pandas": ("python3-pandas", "pandas"),
    "matplotlib": ("python3-matplotlib", "matplotlib"),
}


def need(module: str, for_what: str) -> ModuleType:
    """Imports ``module``, or raises ModuleNotFoundError naming the package to install."""
    top = module.split(".", 1)[0]
    try:
        return importlib.import_module(module)
    except ImportError as error:
        debian, pip = _PACKAGES[top]
        raise ModuleNotFoundError(
            f"{for_what} needs {top}, which is not installed ({error}): "
            f"on Debian 'apt install {debian}' (in a venv made with --system-site-packages), "
            f"or 'pip install {pip}'",
            name=top) from error
