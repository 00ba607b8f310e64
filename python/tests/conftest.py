"""Shared fixtures: the source tree's example files and small files written the way the option writes
them (CR LF line ends)."""

from pathlib import Path

import pytest

SOURCE_ROOT = Path(__file__).resolve().parent.parent.parent
EXAMPLE_DATA = SOURCE_ROOT / "examples" / "data"


def crlf(*lines: str) -> bytes:
    """Whole lines as the option writes them."""
    return "".join(l + "\r\n" for l in lines).encode("utf-8")


@pytest.fixture
def write_file(tmp_path):
    """Writes bytes to a file in the test's folder and returns its path."""

    def write(name: str, content: bytes) -> Path:
        path = tmp_path / name
        path.write_bytes(content)
        return path

    return write


@pytest.fixture(scope="session")
def host():
    """The bench host to drive: $ORVX_HOST (which must then exist: CI names the one it built), else
    the source tree's build/bin/orvx-host; the bench tests are skipped only when neither is asked for
    nor there."""
    import os

    named = os.environ.get("ORVX_HOST")
    path = Path(named) if named else SOURCE_ROOT / "build" / "bin" / "orvx-host"
    if not path.is_file():
        if named:
            pytest.fail(f"ORVX_HOST names {path}, which does not exist")
        pytest.skip(f"no bench host at {path} (build orvx-host or set ORVX_HOST)")
    return path
