"""The example notebooks run from top to bottom against the bench host, as a scientist would run them:
a cell that raises (the loop's own checks among them) or does not end fails the test."""

import os
import time
from pathlib import Path

import pytest

from conftest import SOURCE_ROOT

NOTEBOOKS = sorted((SOURCE_ROOT / "examples" / "notebooks").glob("*.ipynb"))
# A cell that has not ended after this many real seconds fails instead of holding the run.
CELL_TIMEOUT = 120


def test_there_are_notebooks_to_run():
    assert NOTEBOOKS, "examples/notebooks holds no notebook"


@pytest.mark.parametrize("path", NOTEBOOKS, ids=[p.stem for p in NOTEBOOKS])
def test_notebook_runs_through(host, path, monkeypatch):
    import nbformat
    from nbclient import NotebookClient

    # The kernel finds the bench host and the package the way the tests do.
    monkeypatch.setenv("ORVX_HOST", str(host))
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(filter(None, [str(SOURCE_ROOT / "python"),
                                                                    os.environ.get("PYTHONPATH")])))
    monkeypatch.setenv("MPLBACKEND", "Agg")
    nb = nbformat.read(str(path), as_version=4)
    started = time.monotonic()
    NotebookClient(nb, timeout=CELL_TIMEOUT, kernel_name="python3",
                   resources={"metadata": {"path": str(path.parent)}}).execute()
    print(f"{path.name}: executed in {time.monotonic() - started:.1f} s")
    errors = [o for c in nb.cells for o in c.get("outputs", []) if o.get("output_type") == "error"]
    assert not errors
