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
